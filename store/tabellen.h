// The record layouts: each a description for the family of operations of
// RecordTable, beside the file record it describes (store/FORMAT.md), and the
// layout class Tabelle<n> built from it. Field offsets are those of the file
// record; fields are listed, and tested by select by example, in file order.
#pragma once

#include <cinttypes>

#include "store/objekte.h"
#include "store/record_layout.h"
#include "store/record_table.h"

// Tabelle1: ID and a 128-character text (132 bytes).
struct Tabelle1Layout {
    using Record = Objekt1;
    // Must equal the header plus the listed fields, which RecordTable asserts: 4 + 128 = 132. It
    // is also the distance between slots, so record 2 starts at byte 132, and a change would shift
    // every later slot of an existing file.
    static constexpr std::size_t kRecordSize = 132;
    using Fields = FieldList<Field<4, &Objekt1::Beschreibung, FieldTest::text>>;
    // With nullptr the if constexpr in RecordTable::select drops the copy at compile time, and
    // nodes keep the nPos of 0 that newElement gave them.
    static constexpr std::nullptr_t kNodePosition = nullptr;
    // The placeholders follow the member list in order, and the last %s takes the table name that
    // select hands to write(). The values are the example's, logged once before the scan; an ID of
    // 0 or an empty text here did not narrow.
    static constexpr RecordLine<&Objekt1::nId, &Objekt1::Beschreibung> kEntryLine{
        "-> select <%ld, [%s]> from %s"};
    // Written once for each record that made it into the list, with the stored values; a record
    // dropped for lack of memory leaves no exit line.
    static constexpr RecordLine<&Objekt1::nId, &Objekt1::Beschreibung> kExitLine{
        "<- selected <%ld, [%s]> from %s"};
    // No members are listed, so the block's address is the one placeholder; 08 is a minimum width,
    // and longer addresses print in full.
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle1::select(Id)}"};
    // The hint is the Beschreibung of the record found, since select passes the result here and
    // not the example.
    static constexpr AllocationLine<&Objekt1::Beschreibung> kAllocationByExample{
        "[malloc] pNew = [%08" PRIxPTR "] {Tabelle1::select(obj) [hint:[%s]]}"};
};
// RecordTable derives from both Tabelle and the record class, so a table object also has record
// fields of its own; selectAll ignores them and starts from a fresh Record. strName is not set
// here, and open() builds the file name from it, so it has to be set before the file is used.
class Tabelle1 : public RecordTable<Tabelle1Layout> {};

// Tabelle2: link of two IDs with a position (14 bytes).
struct Tabelle2Layout {
    using R = Objekt2;
    using Record = R;
    // 4 + 4 + 4 + 2 bytes: Pos takes only bytes 12 and 13. ID 3 starts at (3 - 1) * 14 = 28.
    static constexpr std::size_t kRecordSize = 14;
    using Fields =
        FieldList<Field<4, &R::DVD_Id, FieldTest::number>, Field<8, &R::Obj_Id, FieldTest::number>,
                  Field<12, &R::Pos, FieldTest::none>>;
    // Select by example copies this member of each result into node->nPos, which has 16 bits, in
    // line with the 2 bytes Pos has in the file.
    static constexpr auto kNodePosition = &R::Pos;
    // Pos is missing here but printed by the exit line, so the two texts take three and four
    // values before the table name.
    static constexpr RecordLine<&R::nId, &R::DVD_Id, &R::Obj_Id> kEntryLine{
        "-> select <%ld, %ld, %ld> from %s"};
    static constexpr RecordLine<&R::nId, &R::DVD_Id, &R::Obj_Id, &R::Pos> kExitLine{
        "<- selected <%ld, %ld, %ld, %d> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle2::select(Id)}"};
    static constexpr AllocationLine<> kAllocationByExample{"[malloc] pNew = [%08" PRIxPTR
                                                           "] {Tabelle2::select(obj)}"};
};
class Tabelle2 : public RecordTable<Tabelle2Layout> {};

// Tabelle3: film, person and function with a position (18 bytes).
struct Tabelle3Layout {
    using R = Objekt3;
    using Record = R;
    // 4 + 3 * 4 + 2. Tabelle6, Tabelle7 and Tabelle15 also have 18 bytes, so the size cannot show
    // that a file belongs to another table; strName alone decides which is read.
    static constexpr std::size_t kRecordSize = 18;
    using Fields =
        FieldList<Field<4, &R::FilmId, FieldTest::number>, Field<8, &R::Obj1ID, FieldTest::number>,
                  Field<12, &R::Fkt_Id, FieldTest::number>, Field<16, &R::Pos, FieldTest::none>>;
    static constexpr auto kNodePosition = &R::Pos;
    static constexpr RecordLine<&R::nId, &R::FilmId, &R::Obj1ID, &R::Fkt_Id> kEntryLine{
        "-> select <%ld, %ld, %ld, %ld> from %s"};
    static constexpr RecordLine<&R::nId, &R::FilmId, &R::Obj1ID, &R::Fkt_Id, &R::Pos> kExitLine{
        "<- selected <%ld, %ld, %ld, %ld, %d> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle3::select}"};
    // Both selects write this same text. By ID it stands without an entry or exit line, which only
    // select by example writes.
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle3 : public RecordTable<Tabelle3Layout> {};

// Tabelle4: title of an object (75 bytes).
struct Tabelle4Layout {
    using R = Objekt4;
    using Record = R;
    // 4 + 4 + 1 + 64 + 2: Titel fills bytes 9 to 72 and Pos starts at the odd byte 73. The file
    // record has no padding, so an ordinary C++ struct laid over it would not match.
    static constexpr std::size_t kRecordSize = 75;
    using Fields =
        FieldList<Field<4, &R::Obj_Id, FieldTest::number>, Field<8, &R::Typ, FieldTest::small>,
                  Field<9, &R::Titel, FieldTest::text>, Field<73, &R::Pos, FieldTest::none>>;
    static constexpr auto kNodePosition = &R::Pos;
    static constexpr RecordLine<&R::nId, &R::Obj_Id, &R::Typ, &R::Titel, &R::Pos> kEntryLine{
        "-> select <%ld, %ld, %d, %s, %d> from %s"};
    static constexpr RecordLine<&R::nId, &R::Obj_Id, &R::Typ, &R::Titel, &R::Pos> kExitLine{
        "<- selected <%ld, %ld, %d, %s, %d> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle4::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle4 : public RecordTable<Tabelle4Layout> {};

// Tabelle5: film (9 bytes).
struct Tabelle5Layout {
    using R = Objekt5;
    using Record = R;
    // 4 + 1 + 2 + 2: FSK is the single byte 4, Len covers 5 and 6, Jahr 7 and 8. A file of 20
    // bytes holds two records and 2 trailing bytes.
    static constexpr std::size_t kRecordSize = 9;
    using Fields =
        FieldList<Field<4, &R::FSK, FieldTest::small>, Field<5, &R::Len, FieldTest::small>,
                  Field<7, &R::Jahr, FieldTest::small>>;
    // The result nodes all carry nPos 0, so their order comes from the links alone, which is file
    // order.
    static constexpr std::nullptr_t kNodePosition = nullptr;
    static constexpr RecordLine<&R::nId, &R::FSK, &R::Len, &R::Jahr> kEntryLine{
        "-> select <%ld, %d, %d, %d> from %s"};
    static constexpr RecordLine<&R::nId, &R::FSK, &R::Len, &R::Jahr> kExitLine{
        "<- selected <%ld, %d, %d, %d> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle5::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle5 : public RecordTable<Tabelle5Layout> {};

// Tabelle6: film, language and sound track with a position (18 bytes).
struct Tabelle6Layout {
    using R = Objekt6;
    using Record = R;
    // 4 + 3 * 4 + 2, with Pos at 16. For a file of 40 bytes, 40 / 18 = 2, so ID 3 is refused
    // although 4 bytes of it exist.
    static constexpr std::size_t kRecordSize = 18;
    using Fields =
        FieldList<Field<4, &R::FilmId, FieldTest::number>, Field<8, &R::Spr_Id, FieldTest::number>,
                  Field<12, &R::Ton_Id, FieldTest::number>, Field<16, &R::Pos, FieldTest::none>>;
    // The value is only copied to the node; the list stays in file order and is not sorted by it.
    static constexpr auto kNodePosition = &R::Pos;
    static constexpr RecordLine<&R::nId, &R::FilmId, &R::Spr_Id, &R::Ton_Id, &R::Pos> kEntryLine{
        "-> select <%ld, %ld, %ld, %ld, %d> from %s"};
    static constexpr RecordLine<&R::nId, &R::FilmId, &R::Spr_Id, &R::Ton_Id, &R::Pos> kExitLine{
        "<- selected <%ld, %ld, %ld, %ld, %d> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle6::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle6 : public RecordTable<Tabelle6Layout> {};

// Tabelle7: box, DVD and side with a position (18 bytes).
struct Tabelle7Layout {
    using R = Objekt7;
    using Record = R;
    // 4 + 3 * 4 + 2. The three IDs are equally wide, so swapping two of them in the list would
    // still pass the coverage check but read each value as the other.
    static constexpr std::size_t kRecordSize = 18;
    using Fields =
        FieldList<Field<4, &R::Box_Id, FieldTest::number>, Field<8, &R::DVD_Id, FieldTest::number>,
                  Field<12, &R::Sb_Id, FieldTest::number>, Field<16, &R::Pos, FieldTest::none>>;
    static constexpr auto kNodePosition = &R::Pos;
    static constexpr RecordLine<&R::nId, &R::Box_Id, &R::DVD_Id, &R::Sb_Id, &R::Pos> kEntryLine{
        "-> select <%ld, %ld, %ld, %ld, %d> from %s"};
    static constexpr RecordLine<&R::nId, &R::Box_Id, &R::DVD_Id, &R::Sb_Id, &R::Pos> kExitLine{
        "<- selected <%ld, %ld, %ld, %ld, %d> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle7::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle7 : public RecordTable<Tabelle7Layout> {};

// Tabelle8: person (134 bytes).
struct Tabelle8Layout {
    using R = Objekt8;
    using Record = R;
    // 4 + 2 + 64 + 64: Name runs from byte 6 to 69, Vorname from 70 to 133.
    static constexpr std::size_t kRecordSize = 134;
    using Fields = FieldList<Field<4, &R::I, FieldTest::small>, Field<6, &R::Name, FieldTest::text>,
                             Field<70, &R::Vorname, FieldTest::text>>;
    static constexpr std::nullptr_t kNodePosition = nullptr;
    static constexpr RecordLine<&R::nId, &R::I, &R::Name, &R::Vorname> kEntryLine{
        "-> select <%ld, %d, %s, %s> from %s"};
    static constexpr RecordLine<&R::nId, &R::I, &R::Name, &R::Vorname> kExitLine{
        "<- selected <%ld, %d, %s, %s> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle8::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle8 : public RecordTable<Tabelle8Layout> {};

// Tabelle9: DVD (90 bytes).
struct Tabelle9Layout {
    using R = Objekt9;
    using Record = R;
    // 4 + 2 + 1 + 1 + 64 + 4 + 4 + 2 + 8: the FieldPair at 82 takes the last 8 bytes, 82 to 89,
    // for two members at once.
    static constexpr std::size_t kRecordSize = 90;
    using Fields =
        FieldList<Field<4, &R::Jahr, FieldTest::small>, Field<6, &R::RC, FieldTest::small>,
                  Field<7, &R::OPT, FieldTest::small>, Field<8, &R::LABEL, FieldTest::text>,
                  Field<72, &R::FORMAT, FieldTest::number>, Field<76, &R::SN, FieldTest::nonzero>,
                  Field<80, &R::Len, FieldTest::small>, FieldPair<82, &R::Low, &R::High>>;
    static constexpr std::nullptr_t kNodePosition = nullptr;
    using Values = RecordLine<&R::nId, &R::Jahr, &R::RC, &R::OPT, &R::LABEL, &R::FORMAT, &R::SN,
                              &R::Len, &R::Low, &R::High>;
    // Ten values and the table name. The shared type Values ties both lines to one member list, so
    // a member added there needs its placeholder in both texts. %u keeps a value of 2147483648 or
    // more from showing as negative.
    static constexpr Values kEntryLine{
        "-> select <%ld, %d, %d, %d, %s, %ld, %u, %d, %u, %u> from %s"};
    static constexpr Values kExitLine{
        "<- selected <%ld, %d, %d, %d, %s, %ld, %u, %d, %u, %u> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle9::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle9 : public RecordTable<Tabelle9Layout> {};

// Tabelle10: film to an entry of a list, with a position (14 bytes).
struct Tabelle10Layout {
    using R = Objekt10;
    using Record = R;
    // 4 + 4 + 4 + 2, the same shape as Tabelle2 under other member names, so a mixed-up file name
    // would not be noticed here.
    static constexpr std::size_t kRecordSize = 14;
    using Fields =
        FieldList<Field<4, &R::FilmId, FieldTest::number>, Field<8, &R::ObjID, FieldTest::number>,
                  Field<12, &R::Pos, FieldTest::none>>;
    static constexpr auto kNodePosition = &R::Pos;
    // The example's Pos is left out; the exit line prints the stored one.
    static constexpr RecordLine<&R::nId, &R::FilmId, &R::ObjID> kEntryLine{
        "-> select <%ld, %ld, %ld> from %s"};
    static constexpr RecordLine<&R::nId, &R::FilmId, &R::ObjID, &R::Pos> kExitLine{
        "<- selected <%ld, %ld, %ld, %d> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle10::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle10 : public RecordTable<Tabelle10Layout> {};

// Tabelle11: time stamp, a type byte and a text (133 bytes).
struct Tabelle11Layout {
    using R = Objekt11;
    using Record = R;
    // 4 + 1 + 128: the byte at 4 pushes the text to 5, and it ends at 132.
    static constexpr std::size_t kRecordSize = 133;
    using Fields =
        FieldList<Field<4, &R::T, FieldTest::small>, Field<5, &R::Beschreibung, FieldTest::text>>;
    static constexpr std::nullptr_t kNodePosition = nullptr;
    static constexpr RecordLine<&R::nId, &R::T, &R::Beschreibung> kEntryLine{
        "-> select <%ld, %d, %s> from %s"};
    static constexpr RecordLine<&R::nId, &R::T, &R::Beschreibung> kExitLine{
        "<- selected <%ld, %d, %s> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle11::select(Id)}"};
    // Unlike the line of Tabelle1, this one lists no member and prints the address alone; the exit
    // line that follows has the values.
    static constexpr AllocationLine<> kAllocationByExample{"[malloc] pNew = [%08" PRIxPTR
                                                           "] {Tabelle11::select(obj)}"};
};
class Tabelle11 : public RecordTable<Tabelle11Layout> {};

// Tabelle12: box; the file has the texts first, the record class the IDs (92 bytes).
struct Tabelle12Layout {
    using R = Objekt12;
    using Record = R;
    // 4 + 16 + 64 + 4 + 4: EAN ends at byte 19, cpText at 83. Fields are named by member pointer,
    // so the order of the members in the class may differ from the offsets here.
    static constexpr std::size_t kRecordSize = 92;
    using Fields =
        FieldList<Field<4, &R::EAN, FieldTest::text>, Field<20, &R::cpText, FieldTest::text>,
                  Field<84, &R::VerpId, FieldTest::number>,
                  Field<88, &R::Zus_Id, FieldTest::number>>;
    static constexpr std::nullptr_t kNodePosition = nullptr;
    static constexpr RecordLine<&R::nId, &R::EAN, &R::cpText, &R::VerpId, &R::Zus_Id> kEntryLine{
        "-> select <%ld, %s, %s, %ld, %ld> from %s"};
    static constexpr RecordLine<&R::nId, &R::EAN, &R::cpText, &R::VerpId, &R::Zus_Id> kExitLine{
        "<- selected <%ld, %s, %s, %ld, %ld> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle12::select(Id)}"};
    static constexpr AllocationLine<> kAllocationByExample{"[malloc] pNew = [%08" PRIxPTR
                                                           "] {Tabelle12::select(obj)}"};
};
class Tabelle12 : public RecordTable<Tabelle12Layout> {};

// Tabelle13: filter (141 bytes).
struct Tabelle13Layout {
    using R = Objekt13;
    using Record = R;
    // 4 + 4 + 1 + 4 + 128, the largest record of these layouts; the aBuffer of each Tabelle13 has
    // this size. The one byte at 8 puts Intern at the unaligned offset 9.
    static constexpr std::size_t kRecordSize = 141;
    using Fields =
        FieldList<Field<4, &R::FiltNr, FieldTest::number>, Field<8, &R::Tp, FieldTest::small>,
                  Field<9, &R::Intern, FieldTest::number>, Field<13, &R::Extern, FieldTest::text>>;
    static constexpr std::nullptr_t kNodePosition = nullptr;
    static constexpr RecordLine<&R::nId, &R::FiltNr, &R::Tp, &R::Intern, &R::Extern> kEntryLine{
        "-> select <%ld, %ld, %d, %ld, %s> from %s"};
    static constexpr RecordLine<&R::nId, &R::FiltNr, &R::Tp, &R::Intern, &R::Extern> kExitLine{
        "<- selected <%ld, %ld, %d, %ld, %s> from %s"};
    // Written before the node is made: if appending then fails, select frees the block without a
    // log line for it.
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle13::select(Id)}"};
    static constexpr AllocationLine<> kAllocationByExample{"[malloc] pNew = [%08" PRIxPTR
                                                           "] {Tabelle13::select(obj)}"};
};
class Tabelle13 : public RecordTable<Tabelle13Layout> {};

// Tabelle14: three values (16 bytes).
struct Tabelle14Layout {
    using R = Objekt14;
    using Record = R;
    // 4 + 3 * 4. An example with only Wert2 set narrows by Wert2 alone, since the zeros in the
    // other two do not narrow.
    static constexpr std::size_t kRecordSize = 16;
    using Fields =
        FieldList<Field<4, &R::Wert1, FieldTest::number>, Field<8, &R::Wert2, FieldTest::number>,
                  Field<12, &R::Wert3, FieldTest::number>>;
    static constexpr std::nullptr_t kNodePosition = nullptr;
    static constexpr RecordLine<&R::nId, &R::Wert1, &R::Wert2, &R::Wert3> kEntryLine{
        "-> select <%ld, %ld, %ld, %ld> from %s"};
    static constexpr RecordLine<&R::nId, &R::Wert1, &R::Wert2, &R::Wert3> kExitLine{
        "<- selected <%ld, %ld, %ld, %ld> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle14::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
class Tabelle14 : public RecordTable<Tabelle14Layout> {};

// Tabelle15: reservation to an object of a type, with a position (18 bytes).
struct Tabelle15Layout {
    using R = Objekt15;
    using Record = R;
    // 4 + 3 * 4 + 2. Obj_Typ takes a full 4 bytes at 8, unlike the one-byte Typ of Tabelle4.
    static constexpr std::size_t kRecordSize = 18;
    using Fields =
        FieldList<Field<4, &R::VormId, FieldTest::number>, Field<8, &R::Obj_Typ, FieldTest::number>,
                  Field<12, &R::Obj_Id, FieldTest::number>, Field<16, &R::Pos, FieldTest::none>>;
    static constexpr auto kNodePosition = &R::Pos;
    static constexpr RecordLine<&R::nId, &R::VormId, &R::Obj_Typ, &R::Obj_Id> kEntryLine{
        "-> select <%ld, %ld, %ld, %ld> from %s"};
    static constexpr RecordLine<&R::nId, &R::VormId, &R::Obj_Typ, &R::Obj_Id, &R::Pos> kExitLine{
        "<- selected <%ld, %ld, %ld, %ld, %d> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle15::select}"};
    static constexpr AllocationLine<> kAllocationByExample = kAllocationById;
};
// Like the other empty classes here, it gives its layout a distinct type and inherits everything
// else; it cannot be copied, because Tabelle deletes the copy operations.
class Tabelle15 : public RecordTable<Tabelle15Layout> {};
