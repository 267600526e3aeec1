// The record layouts on the family of operations: each decodes a record
// built byte by byte at the right offsets, narrows select by example as its
// tests say, copies Pos into the node where it should, and logs its lines.
#include <algorithm>
#include <cstring>
#include <functional>

#include "shell/log.h"
#include "store/tabellen.h"
#include "tests/store/store_fixture.h"

namespace {

// Runs fourteen table layouts through selection by ID and by example, using files assembled from
// single fields. One group of tests checks decoding, one compares complete log output, and one
// checks which example fields narrow the result. prepare gives a table its name and file and must
// run before a select on it; lists returned by select go back through the same table's delListe.
// Lambdas and std::function hide the differing record types, so that the log and filter cases can
// each sit in one array. A last test looks at the record classes in memory, whose field order can
// differ from the file's.
std::string i32(std::int32_t value) {
    return le32(static_cast<std::uint32_t>(value));
}

// One record per layout with values that tell the fields apart: a Pos and a
// Len with the top bit set, a byte above 127, a text that fills its field.
const std::string kFull64(64, 'L');
// Fourteen bytes: header at 0, -11 at 4, 22 at 8, Pos at 12. 0xbeef is 48879 unsigned and would
// come out negative if read through a signed 16-bit type.
const std::string kRecord2 = record(live(2), {i32(-11), i32(22), le16(0xbeef)});
const std::string kRecord3 = record(live(2), {i32(31), i32(-32), i32(33), le16(0x8001)});
// The one-byte field at offset 8 pushes the title to 9 and Pos to 73, giving 75 bytes. 0xc8 must
// read as 200, not as -56.
const std::string kRecord4 =
    record(live(2), {i32(41), u8(0xc8), text("Der Titel", 64), le16(0xfffe)});
// Nine bytes, with the 16-bit fields at the odd offsets 5 and 7, so they cannot be read by laying
// an ordinary struct over the buffer. 0x805f is 32863.
const std::string kRecord5 = record(live(2), {u8(16), le16(0x805f), le16(1998)});
const std::string kRecord6 = record(live(2), {i32(61), i32(62), i32(-63), le16(7)});
const std::string kRecord7 = record(live(2), {i32(71), i32(72), i32(73), le16(8)});
// The first text uses all 64 bytes of its field, so the file holds no terminator for it. The
// second is shorter and has to end at its own length.
const std::string kRecord8 = record(live(2), {le16(0x9001), text(kFull64, 64), text("Anna", 64)});
// Offsets are 4, 6, 7, 8, 72, 76, 80, 82 and 86, for 90 bytes in total. SN, Len and High have
// their top bit set, so a signed read would show up in the values or in the log text.
const std::string kRecord9 =
    record(live(2), {le16(2004), u8(2), u8(0x81), text("MEIN_FILM", 64), i32(-2), le32(0x89abcdefu),
                     le16(0x8123), le32(5), le32(0x80000001u)});
const std::string kRecord10 = record(live(2), {i32(101), i32(102), le16(0x8765)});
const std::string kRecord11 = record(live(2), {u8(200), text(std::string(128, 'b'), 128)});
// In the file the texts come first, at 4 and 20, and the numbers follow at 84 and 88. The class
// holds them the other way round, so decoding has to go field by field.
const std::string kRecord12 =
    record(live(2), {text("4011234567890123", 16), text("Schuber", 64), i32(3), i32(-4)});
const std::string kRecord13 =
    record(live(2), {i32(131), u8(0xff), i32(0x01020304), text("extern", 128)});
const std::string kRecord14 = record(live(2), {i32(141), i32(-142), i32(143)});
const std::string kRecord15 = record(live(2), {i32(151), i32(152), i32(153), le16(0xabcd)});

class LayoutTest : public StoreTest {
  protected:
    // Writes the table's file: a free slot, then the record, then a partial record.
    template <class T>
    void prepare(T& table, const char* name, const std::string& rec) {
        // The numbered table classes are used bare here, so the test supplies the name, and it
        // must match the file written next.
        table.strName = name;
        // For a 14-byte record this makes 14 + 14 + 13 = 41 bytes. The live record stands in slot
        // 2, in agreement with its ID; the zero header in front is a free slot, and the 13 bytes
        // at the end are no record.
        writeTable(name, std::string(rec.size(), '\0') + rec + rec.substr(0, rec.size() - 1));
        // A failed ASSERT leaves only this function. The caller goes on, which is why decodes
        // checks its pointers before using them.
        ASSERT_EQ(table.recordSize(), static_cast<std::int32_t>(rec.size())) << name;
    }

    // Selects record 2 by ID and by example, checks both and releases them.
    // Returns the node's nPos of select by example.
    template <class T, class Check>
    std::uint16_t decodes(T& table, const char* name, const std::string& rec, Check check) {
        prepare(table, name, rec);
        using Record = typename T::Record;
        ListenElement* byId = table.select(2);
        // A default-constructed example sets no condition, so it selects whatever is live.
        ListenElement* byExample = table.select(Record{});
        // Returned when a select fails. No layout below expects 0xffff, so the caller's comparison
        // then fails as well.
        std::uint16_t pos = 0xffff;
        EXPECT_NE(byId, nullptr) << name;
        EXPECT_NE(byExample, nullptr) << name;
        if (byId != nullptr && byExample != nullptr) {
            // One node exactly: neither the free slot nor the partial record may appear in the
            // list.
            EXPECT_EQ(byExample->pNext, nullptr) << name;
            EXPECT_EQ(byId->nPos, 0) << name << ": select by ID never sets nPos";
            // Both ways of selecting must decode alike, so the same check runs on each node.
            for (ListenElement* node : {byId, byExample}) {
                // The node holds a pointer to the base record; the cast is valid because this
                // table's select created the object as its own Record type.
                const auto& r = *static_cast<const Record*>(node->pObjekt);
                EXPECT_EQ(r.nId, 2) << name;
                check(r);
            }
            pos = byExample->nPos;
        }
        // Reached after failed checks too, so the lists are released on that path as well.
        table.delListe(byId);
        table.delListe(byExample);
        return pos;
    }
};

TEST_F(LayoutTest, EveryLayoutDecodesItsFieldsAtTheirOffsets) {
    Tabelle2 t2;
    // The value after the lambda is the expected nPos of the list node. Layouts with a Pos field
    // must copy it there, and those without one must leave 0.
    EXPECT_EQ(decodes(t2, "DVD_Film", kRecord2,
                      [](const Objekt2& r) {
                          EXPECT_EQ(r.DVD_Id, -11);
                          EXPECT_EQ(r.Obj_Id, 22);
                          EXPECT_EQ(r.Pos, 0xbeef);
                      }),
              0xbeef);
    Tabelle3 t3;
    EXPECT_EQ(decodes(t3, "Film_Person", kRecord3,
                      [](const Objekt3& r) {
                          EXPECT_EQ(r.FilmId, 31);
                          EXPECT_EQ(r.Obj1ID, -32);
                          EXPECT_EQ(r.Fkt_Id, 33);
                          EXPECT_EQ(r.Pos, 0x8001);
                      }),
              0x8001);
    Tabelle4 t4;
    EXPECT_EQ(decodes(t4, "Titel", kRecord4,
                      [](const Objekt4& r) {
                          EXPECT_EQ(r.Obj_Id, 41);
                          EXPECT_EQ(r.Typ, 0xc8);
                          EXPECT_STREQ(r.Titel, "Der Titel");
                          EXPECT_EQ(r.Pos, 0xfffe);
                      }),
              0xfffe);
    Tabelle5 t5;
    // This layout has no Pos, so nPos stays 0. Len must not end up there although it is also a
    // 16-bit field.
    EXPECT_EQ(decodes(t5, "Film", kRecord5,
                      [](const Objekt5& r) {
                          EXPECT_EQ(r.FSK, 16);
                          EXPECT_EQ(r.Len, 0x805f);
                          EXPECT_EQ(r.Jahr, 1998);
                      }),
              0);
    Tabelle6 t6;
    EXPECT_EQ(decodes(t6, "Film_Sprachen", kRecord6,
                      [](const Objekt6& r) {
                          EXPECT_EQ(r.FilmId, 61);
                          EXPECT_EQ(r.Spr_Id, 62);
                          EXPECT_EQ(r.Ton_Id, -63);
                          EXPECT_EQ(r.Pos, 7);
                      }),
              7);
    Tabelle7 t7;
    EXPECT_EQ(decodes(t7, "DVD_Box", kRecord7,
                      [](const Objekt7& r) {
                          EXPECT_EQ(r.Box_Id, 71);
                          EXPECT_EQ(r.DVD_Id, 72);
                          EXPECT_EQ(r.Sb_Id, 73);
                          EXPECT_EQ(r.Pos, 8);
                      }),
              8);
    Tabelle8 t8;
    EXPECT_EQ(decodes(t8, "Person", kRecord8,
                      [](const Objekt8& r) {
                          EXPECT_EQ(r.I, 0x9001);
                          // Building a string from r.Name stops at the first zero byte, so
                          // equality with 64 letters shows that a terminator was placed behind the
                          // full field.
                          EXPECT_EQ(std::string(r.Name), kFull64);  // whole, terminated
                          EXPECT_STREQ(r.Vorname, "Anna");
                      }),
              0);
    Tabelle9 t9;
    EXPECT_EQ(decodes(t9, "DVD", kRecord9,
                      [](const Objekt9& r) {
                          EXPECT_EQ(r.Jahr, 2004);
                          EXPECT_EQ(r.RC, 2);
                          EXPECT_EQ(r.OPT, 0x81);
                          EXPECT_STREQ(r.LABEL, "MEIN_FILM");
                          EXPECT_EQ(r.FORMAT, -2);
                          EXPECT_EQ(r.SN, 0x89abcdefu);
                          EXPECT_EQ(r.Len, 0x8123);
                          EXPECT_EQ(r.Low, 5u);
                          EXPECT_EQ(r.High, 0x80000001u);
                      }),
              0);
    Tabelle10 t10;
    EXPECT_EQ(decodes(t10, "Film_Genre", kRecord10,
                      [](const Objekt10& r) {
                          EXPECT_EQ(r.FilmId, 101);
                          EXPECT_EQ(r.ObjID, 102);
                          EXPECT_EQ(r.Pos, 0x8765);
                      }),
              0x8765);
    Tabelle11 t11;
    EXPECT_EQ(decodes(t11, "TagStempel", kRecord11,
                      [](const Objekt11& r) {
                          EXPECT_EQ(r.T, 200);
                          // The same boundary for the longest text: 128 bytes used in the file,
                          // with the terminator at index 128 in memory.
                          EXPECT_EQ(std::string(r.Beschreibung), std::string(128, 'b'));
                      }),
              0);
    Tabelle12 t12;
    EXPECT_EQ(decodes(t12, "Box", kRecord12,
                      [](const Objekt12& r) {
                          EXPECT_STREQ(r.EAN, "4011234567890123");
                          EXPECT_STREQ(r.cpText, "Schuber");
                          EXPECT_EQ(r.VerpId, 3);
                          EXPECT_EQ(r.Zus_Id, -4);
                      }),
              0);
    Tabelle13 t13;
    EXPECT_EQ(decodes(t13, "Filter", kRecord13,
                      [](const Objekt13& r) {
                          EXPECT_EQ(r.FiltNr, 131);
                          EXPECT_EQ(r.Tp, 0xff);
                          EXPECT_EQ(r.Intern, 0x01020304);  // unaligned, at offset 9
                          EXPECT_STREQ(r.Extern, "extern");
                      }),
              0);
    Tabelle14 t14;
    EXPECT_EQ(decodes(t14, "Vormerk", kRecord14,
                      [](const Objekt14& r) {
                          EXPECT_EQ(r.Wert1, 141);
                          EXPECT_EQ(r.Wert2, -142);
                          EXPECT_EQ(r.Wert3, 143);
                      }),
              0);
    Tabelle15 t15;
    EXPECT_EQ(decodes(t15, "Vormerk2", kRecord15,
                      [](const Objekt15& r) {
                          EXPECT_EQ(r.VormId, 151);
                          EXPECT_EQ(r.Obj_Typ, 152);
                          EXPECT_EQ(r.Obj_Id, 153);
                          EXPECT_EQ(r.Pos, 0xabcd);
                      }),
              0xabcd);
}

// Select by example and by ID of record 2 with every level enabled: the
// entry, allocation, node and exit lines, with the values each prints.
struct LogCase {
    std::function<ListenElement*(bool byExample)> select;
    std::function<void(ListenElement*)> release;
    std::string entry;
    std::string exit;
    std::string allocationByExample;  // "@" stands for the record's address
    std::string allocationById;
};

template <class T>
LogCase logCase(T& table, typename T::Record example, std::string entry, std::string exit,
                std::string allocationByExample, std::string allocationById) {
    // The table is captured by reference and must outlive the case; the example is copied. The
    // lambda gives one signature to two overloads, with ID 2 fixed because prepare puts the record
    // there.
    return {[&table, example](bool byExample) {
                return byExample ? table.select(example) : table.select(2);
            },
            [&table](ListenElement* list) { table.delListe(list); },
            std::move(entry),
            std::move(exit),
            std::move(allocationByExample),
            std::move(allocationById)};
}

std::string withAddress(std::string line, const void* address) {
    // The address is known only after the select, so expected lines carry a placeholder until
    // then. A line without '@' would make find return npos and replace throw, so each allocation
    // text needs one.
    return line.replace(line.find('@'), 1, hex(address));
}

template <class R>
R with(std::function<void(R&)> set) {
    // Starts from the default record, so fields that set does not touch remain without effect as
    // conditions. R has to be named by the caller, since it cannot be deduced from a generic
    // lambda.
    R r;
    set(r);
    return r;
}

TEST_F(LayoutTest, SelectLinesPrintTheirValuesExactly) {
    Tabelle2 t2;
    Tabelle3 t3;
    Tabelle4 t4;
    Tabelle5 t5;
    Tabelle6 t6;
    Tabelle7 t7;
    Tabelle8 t8;
    Tabelle9 t9;
    Tabelle10 t10;
    Tabelle11 t11;
    Tabelle12 t12;
    Tabelle13 t13;
    Tabelle14 t14;
    Tabelle15 t15;
    // The fourteen files have different names, so they can lie in the same directory for the whole
    // test.
    prepare(t2, "DVD_Film", kRecord2);
    prepare(t3, "Film_Person", kRecord3);
    prepare(t4, "Titel", kRecord4);
    prepare(t5, "Film", kRecord5);
    prepare(t6, "Film_Sprachen", kRecord6);
    prepare(t7, "DVD_Box", kRecord7);
    prepare(t8, "Person", kRecord8);
    prepare(t9, "DVD", kRecord9);
    prepare(t10, "Film_Genre", kRecord10);
    prepare(t11, "TagStempel", kRecord11);
    prepare(t12, "Box", kRecord12);
    prepare(t13, "Filter", kRecord13);
    prepare(t14, "Vormerk", kRecord14);
    prepare(t15, "Vormerk2", kRecord15);
    // The text before the function name is the same for every record allocation. What follows
    // differs: layouts 2, 11, 12 and 13 tell (obj) from (Id), the others log plain select for
    // both.
    const std::string pNew = "[malloc] pNew = [@] ";

    // Exit lines print Pos for each layout that has one, but entry lines do so only for layouts 4,
    // 6 and 7. Layouts 2, 10 and 15 set Pos in the example and leave it out: 5 does not appear in
    // <0, 0, 22>. Unsigned values print without a sign, so 0x89abcdef gives 2309737967.
    const LogCase cases[] = {
        logCase(t2, with<Objekt2>([](auto& e) { e.Obj_Id = 22, e.Pos = 5; }),
                "-> select <0, 0, 22> from DVD_Film",
                "<- selected <2, -11, 22, 48879> from DVD_Film", pNew + "{Tabelle2::select(obj)}",
                pNew + "{Tabelle2::select(Id)}"),
        logCase(t3, with<Objekt3>([](auto& e) { e.FilmId = 31; }),
                "-> select <0, 31, 0, 0> from Film_Person",
                "<- selected <2, 31, -32, 33, 32769> from Film_Person", pNew + "{Tabelle3::select}",
                pNew + "{Tabelle3::select}"),
        logCase(t4, with<Objekt4>([](auto& e) {
                    // Pos 9 is printed but does not narrow: the record has 65534 and is still
                    // found. The pattern appears in the entry line as typed, while the exit line
                    // shows the title it matched.
                    e.Typ = 200, e.Pos = 9;
                    std::strcpy(e.Titel, "Der*");
                }),
                "-> select <0, 0, 200, Der*, 9> from Titel",
                "<- selected <2, 41, 200, Der Titel, 65534> from Titel",
                pNew + "{Tabelle4::select}", pNew + "{Tabelle4::select}"),
        logCase(t5, with<Objekt5>([](auto& e) { e.Jahr = 1998; }),
                "-> select <0, 0, 0, 1998> from Film", "<- selected <2, 16, 32863, 1998> from Film",
                pNew + "{Tabelle5::select}", pNew + "{Tabelle5::select}"),
        logCase(t6, with<Objekt6>([](auto& e) { e.Ton_Id = -63, e.Pos = 3; }),
                "-> select <0, 0, 0, -63, 3> from Film_Sprachen",
                "<- selected <2, 61, 62, -63, 7> from Film_Sprachen", pNew + "{Tabelle6::select}",
                pNew + "{Tabelle6::select}"),
        logCase(t7, with<Objekt7>([](auto& e) { e.Sb_Id = 73, e.Pos = 1; }),
                "-> select <0, 0, 0, 73, 1> from DVD_Box",
                "<- selected <2, 71, 72, 73, 8> from DVD_Box", pNew + "{Tabelle7::select}",
                pNew + "{Tabelle7::select}"),
        logCase(t8, with<Objekt8>([](auto& e) {
                    // Name stays empty, so the entry line has nothing between two commas. 0x9001
                    // prints as 36865.
                    e.I = 0x9001;
                    std::strcpy(e.Vorname, "A*");
                }),
                "-> select <0, 36865, , A*> from Person",
                "<- selected <2, 36865, " + kFull64 + ", Anna> from Person",
                pNew + "{Tabelle8::select}", pNew + "{Tabelle8::select}"),
        logCase(t9, with<Objekt9>([](auto& e) { e.SN = 0x89abcdefu; }),
                "-> select <0, 0, 0, 0, , 0, 2309737967, 0, 0, 0> from DVD",
                "<- selected <2, 2004, 2, 129, MEIN_FILM, -2, 2309737967, 33059, 5, 2147483649> "
                "from DVD",
                pNew + "{Tabelle9::select}", pNew + "{Tabelle9::select}"),
        logCase(t10, with<Objekt10>([](auto& e) { e.FilmId = 101, e.Pos = 4; }),
                "-> select <0, 101, 0> from Film_Genre",
                "<- selected <2, 101, 102, 34661> from Film_Genre", pNew + "{Tabelle10::select}",
                pNew + "{Tabelle10::select}"),
        logCase(t11, with<Objekt11>([](auto& e) { e.T = 200; }),
                "-> select <0, 200, > from TagStempel",
                "<- selected <2, 200, " + std::string(128, 'b') + "> from TagStempel",
                pNew + "{Tabelle11::select(obj)}", pNew + "{Tabelle11::select(Id)}"),
        logCase(t12, with<Objekt12>([](auto& e) {
                    // A negative VerpId is printed as given yet sets no condition, since the
                    // record holds 3 and is found.
                    e.VerpId = -1;
                    std::strcpy(e.EAN, "40*");
                }),
                "-> select <0, 40*, , -1, 0> from Box",
                "<- selected <2, 4011234567890123, Schuber, 3, -4> from Box",
                pNew + "{Tabelle12::select(obj)}", pNew + "{Tabelle12::select(Id)}"),
        logCase(t13, with<Objekt13>([](auto& e) { e.Tp = 255; }),
                "-> select <0, 0, 255, 0, > from Filter",
                "<- selected <2, 131, 255, 16909060, extern> from Filter",
                pNew + "{Tabelle13::select(obj)}", pNew + "{Tabelle13::select(Id)}"),
        logCase(t14, with<Objekt14>([](auto& e) { e.Wert2 = -142; }),
                "-> select <0, 0, -142, 0> from Vormerk",
                "<- selected <2, 141, -142, 143> from Vormerk", pNew + "{Tabelle14::select}",
                pNew + "{Tabelle14::select}"),
        logCase(t15, with<Objekt15>([](auto& e) { e.Obj_Id = 153, e.Pos = 1; }),
                "-> select <0, 0, 0, 153> from Vormerk2",
                "<- selected <2, 151, 152, 153, 43981> from Vormerk2", pNew + "{Tabelle15::select}",
                pNew + "{Tabelle15::select}"),
    };

    for (const LogCase& c : cases) {
        for (bool byExample : {true, false}) {
            // Emptied for each run, because the comparison below covers the complete log and not
            // just its last lines.
            writeFile(logDir_.path() + "store.log", "");
            logLevels(kLevelTable | kLevelMemory);
            ListenElement* node = c.select(byExample);
            // Switched off before the release, so that nothing logged there can join the lines
            // being compared.
            logLevels(0);
            ASSERT_NE(node, nullptr) << c.entry;
            std::vector<std::string> expected;
            // Only select by example frames its work with an entry and an exit line. By ID the log
            // holds just the two allocation lines.
            if (byExample) {
                expected.push_back(c.entry);
            }
            // The order matters: the record is allocated before the node that points to it. Both
            // addresses are taken from the returned node.
            expected.push_back(
                withAddress(byExample ? c.allocationByExample : c.allocationById, node->pObjekt));
            expected.push_back("[malloc] p = [" + hex(node) + "] {Tabelle::newElement}");
            if (byExample) {
                expected.push_back(c.exit);
            }
            EXPECT_EQ(logLines(), expected);
            c.release(node);
        }
    }
}

// IDs of the records that select by example returns, in list order.
template <class T>
std::vector<std::int32_t> selectedIds(T& table, const typename T::Record& example) {
    // Gathers the IDs before the list is released, as the nodes and their records are gone
    // afterwards. List order is kept, so a case also fixes the order and not just the set.
    std::vector<std::int32_t> ids;
    ListenElement* list = table.select(example);
    for (ListenElement* node = list; node != nullptr; node = node->pNext) {
        ids.push_back(node->pObjekt->nId);
    }
    table.delListe(list);
    return ids;
}

struct FilterCase {
    const char* what;
    // Runs the query when called and not when the case is built, so the files only have to exist
    // by the time of the loop.
    std::function<std::vector<std::int32_t>()> select;
    std::vector<std::int32_t> ids;
};

template <class T>
FilterCase filterCase(const char* what, T& table, std::function<void(typename T::Record&)> set,
                      std::vector<std::int32_t> ids) {
    // The case refers to the table and owns its example. The table must therefore stay alive until
    // the last case has run.
    return {
        what,
        [&table, example = with<typename T::Record>(set)] { return selectedIds(table, example); },
        std::move(ids)};
}

TEST_F(LayoutTest, SelectByExampleNarrowsAsEachFieldsTestSays) {
    Tabelle2 dvdFilm;
    dvdFilm.strName = "DVD_Film";
    // Record 4 has the same values as record 1 but is free, so no result may contain it. Records 1
    // and 2 differ in Pos alone, which shows that Pos sets no condition.
    writeTable("DVD_Film", record(live(1), {i32(5), i32(9), le16(1)}) +
                               record(live(2), {i32(5), i32(9), le16(2)}) +
                               record(live(3), {i32(5), i32(8), le16(1)}) +
                               record(freed(4), {i32(5), i32(9), le16(1)}) +
                               record(live(5), {i32(6), i32(9), le16(1)}));
    Tabelle3 filmPerson;
    filmPerson.strName = "Film_Person";
    writeTable("Film_Person", record(live(1), {i32(1), i32(2), i32(3), le16(0)}) +
                                  record(live(2), {i32(1), i32(2), i32(4), le16(0)}));
    Tabelle4 titel;
    titel.strName = "Titel";
    // Title and link overlap on purpose: Obj_Id 1 fits records 1 and 2, "Alpha*" fits 1 and 3, and
    // only record 1 passes both.
    writeTable("Titel", record(live(1), {i32(1), u8(3), text("Alpha", 64), le16(1)}) +
                            record(live(2), {i32(1), u8(4), text("Beta", 64), le16(2)}) +
                            record(live(3), {i32(2), u8(4), text("Alphabet", 64), le16(3)}));
    Tabelle5 film;
    film.strName = "Film";
    // Each value occurs twice in different pairs, so a test that looked at the wrong field would
    // return another pair of IDs.
    writeTable("Film", record(live(1), {u8(16), le16(95), le16(1998)}) +
                           record(live(2), {u8(12), le16(95), le16(2001)}) +
                           record(live(3), {u8(16), le16(120), le16(1998)}));
    Tabelle6 sprachen;
    sprachen.strName = "Film_Sprachen";
    writeTable("Film_Sprachen", record(live(1), {i32(12), i32(1), i32(1), le16(1)}) +
                                    record(live(2), {i32(13), i32(1), i32(1), le16(1)}) +
                                    record(live(3), {i32(12), i32(2), i32(1), le16(2)}));
    Tabelle7 dvdBox;
    dvdBox.strName = "DVD_Box";
    writeTable("DVD_Box", record(live(1), {i32(1), i32(2), i32(3), le16(0)}) +
                              record(live(2), {i32(1), i32(2), i32(4), le16(0)}));
    Tabelle8 person;
    person.strName = "Person";
    // "M*" fits records 1 and 2. "?nna" needs exactly one character before "nna", so it takes Anna
    // and not Hanna, which leaves record 1.
    writeTable("Person", record(live(1), {le16(1), text("Meier", 64), text("Anna", 64)}) +
                             record(live(2), {le16(2), text("Meier", 64), text("Hanna", 64)}) +
                             record(live(3), {le16(1), text("Huber", 64), text("Anna", 64)}));
    Tabelle9 dvd;
    dvd.strName = "DVD";
    // Only the fields that the cases query vary; the others are constants shared by the four
    // records.
    auto dvdRecord = [](std::uint32_t id, const char* label, std::int32_t format, std::uint32_t sn,
                        std::uint32_t low, std::uint32_t high) {
        return record(live(id), {le16(2004), u8(2), u8(1), text(label, 64), i32(format), le32(sn),
                                 le16(120), le32(low), le32(high)});
    };
    // Low and High pair up as (5, 0), (5, 1), (0, 0) and (0, 5), so a test of one half alone would
    // select too much. Records 3 and 4 have an empty and a blank label, and the pattern of three
    // blanks finds both: it asks for a blank label instead of being ignored.
    writeTable("DVD", dvdRecord(1, "A", -1, 0x80000000u, 5, 0) + dvdRecord(2, "B", 3, 1, 5, 1) +
                          dvdRecord(3, "", 3, 1, 0, 0) + dvdRecord(4, "  ", 3, 1, 0, 5));
    Tabelle10 genre;
    genre.strName = "Film_Genre";
    writeTable("Film_Genre", record(live(1), {i32(12), i32(7), le16(1)}) +
                                 record(live(2), {i32(12), i32(8), le16(2)}) +
                                 record(live(3), {i32(13), i32(7), le16(1)}));
    Tabelle11 stempel;
    stempel.strName = "TagStempel";
    // T is 200 in two records, a value above 127 that would fail to match if one side were treated
    // as signed.
    writeTable("TagStempel", record(live(1), {u8(200), text("a", 128)}) +
                                 record(live(2), {u8(1), text("b", 128)}) +
                                 record(live(3), {u8(200), text("c", 128)}));
    Tabelle12 box;
    box.strName = "Box";
    // "40*" fits 4011 and 4099 but not 5011. The two numbers and the text each fit two records in
    // different combinations, so the case that uses all three has a single answer.
    writeTable("Box", record(live(1), {text("4011", 16), text("Schuber", 64), i32(3), i32(0)}) +
                          record(live(2), {text("5011", 16), text("Box", 64), i32(3), i32(1)}) +
                          record(live(3), {text("4099", 16), text("Box", 64), i32(4), i32(1)}));
    Tabelle13 filter;
    filter.strName = "Filter";
    // Intern sits at the odd offset 9, behind the one-byte Tp. Record 3 repeats record 2 but is
    // free, so the query for Tp 0xff must return 2 alone.
    writeTable("Filter", record(live(1), {i32(1), u8(0), i32(0x01020304), text("x", 128)}) +
                             record(live(2), {i32(1), u8(0xff), i32(7), text("y", 128)}) +
                             record(freed(3), {i32(1), u8(0xff), i32(7), text("y", 128)}));
    Tabelle14 vormerk;
    vormerk.strName = "Vormerk";
    writeTable("Vormerk", record(live(1), {i32(1), i32(2), i32(3)}) +
                              record(live(2), {i32(1), i32(2), i32(4)}));
    Tabelle15 vormerk2;
    vormerk2.strName = "Vormerk2";
    writeTable("Vormerk2", record(live(1), {i32(1), i32(2), i32(3), le16(1)}) +
                               record(live(2), {i32(1), i32(2), i32(4), le16(2)}));

    // Conditions are joined with "and", and a field left at its default is no condition. What
    // counts as unset depends on the field: negative links, FORMAT -1 and zero for Typ and T.
    // Record 1 really has FORMAT -1, yet asking for -1 returns all four records.
    const FilterCase cases[] = {
        filterCase<Tabelle2>("negative links do not narrow", dvdFilm,
                             [](auto& e) { e.DVD_Id = -1, e.Obj_Id = -7; }, {1, 2, 3, 5}),
        filterCase<Tabelle2>("both links narrow, Pos never", dvdFilm,
                             [](auto& e) { e.DVD_Id = 5, e.Obj_Id = 9, e.Pos = 2; }, {1, 2}),
        filterCase<Tabelle2>("ID narrows", dvdFilm, [](auto& e) { e.nId = 3; }, {3}),
        filterCase<Tabelle3>("last link narrows", filmPerson, [](auto& e) { e.Fkt_Id = 4; }, {2}),
        filterCase<Tabelle4>("Typ 0 and Pos do not narrow", titel, [](auto& e) { e.Pos = 2; },
                             {1, 2, 3}),
        filterCase<Tabelle4>("Typ narrows", titel, [](auto& e) { e.Typ = 4; }, {2, 3}),
        filterCase<Tabelle4>("Obj_Id and title pattern", titel,
                             [](auto& e) {
                                 // Neither condition is enough alone: the link leaves 1 and 2, and
                                 // the pattern then drops Beta.
                                 e.Obj_Id = 1;
                                 std::strcpy(e.Titel, "Alpha*");
                             },
                             {1}),
        filterCase<Tabelle5>("year", film, [](auto& e) { e.Jahr = 1998; }, {1, 3}),
        filterCase<Tabelle5>("length", film, [](auto& e) { e.Len = 95; }, {1, 2}),
        filterCase<Tabelle6>("film", sprachen, [](auto& e) { e.FilmId = 12; }, {1, 3}),
        filterCase<Tabelle7>("last link narrows", dvdBox, [](auto& e) { e.Sb_Id = 3; }, {1}),
        filterCase<Tabelle8>("I narrows", person, [](auto& e) { e.I = 1; }, {1, 3}),
        filterCase<Tabelle8>("both names as patterns", person,
                             [](auto& e) {
                                 std::strcpy(e.Name, "M*");
                                 std::strcpy(e.Vorname, "?nna");
                             },
                             {1}),
        filterCase<Tabelle9>("Low 5 with High 0 needs both", dvd, [](auto& e) { e.Low = 5; }, {1}),
        filterCase<Tabelle9>("High alone needs both", dvd, [](auto& e) { e.High = 5; }, {4}),
        filterCase<Tabelle9>("FORMAT -1 does not narrow", dvd, [](auto& e) { e.FORMAT = -1; },
                             {1, 2, 3, 4}),
        filterCase<Tabelle9>("FORMAT narrows", dvd, [](auto& e) { e.FORMAT = 3; }, {2, 3, 4}),
        filterCase<Tabelle9>("SN with its top bit set narrows", dvd,
                             [](auto& e) { e.SN = 0x80000000u; }, {1}),
        filterCase<Tabelle9>("blank-only label", dvd, [](auto& e) { std::strcpy(e.LABEL, "   "); },
                             {3, 4}),
        filterCase<Tabelle10>("film", genre, [](auto& e) { e.FilmId = 12; }, {1, 2}),
        filterCase<Tabelle10>("entry", genre, [](auto& e) { e.ObjID = 7; }, {1, 3}),
        filterCase<Tabelle11>("T 0 does not narrow", stempel, [](auto&) {}, {1, 2, 3}),
        filterCase<Tabelle11>("T 200 narrows", stempel, [](auto& e) { e.T = 200; }, {1, 3}),
        filterCase<Tabelle12>("EAN pattern, VerpId -1", box,
                              [](auto& e) {
                                  // -1 leaves VerpId open, so the records with 3 and 4 are both
                                  // found.
                                  e.VerpId = -1;
                                  std::strcpy(e.EAN, "40*");
                              },
                              {1, 3}),
        filterCase<Tabelle12>("text and IDs", box,
                              [](auto& e) {
                                  // VerpId 3 leaves 1 and 2, Zus_Id 1 leaves 2, and "B?x" agrees
                                  // with its text Box.
                                  e.VerpId = 3, e.Zus_Id = 1;
                                  std::strcpy(e.cpText, "B?x");
                              },
                              {2}),
        filterCase<Tabelle13>("Tp 0 and empty Extern select all live", filter, [](auto&) {},
                              {1, 2}),
        filterCase<Tabelle13>("unaligned Intern", filter, [](auto& e) { e.Intern = 0x01020304; },
                              {1}),
        filterCase<Tabelle13>("Tp above 127", filter, [](auto& e) { e.Tp = 0xff; }, {2}),
        filterCase<Tabelle14>("last value narrows", vormerk, [](auto& e) { e.Wert3 = 4; }, {2}),
        filterCase<Tabelle15>("object narrows, Pos never", vormerk2,
                              [](auto& e) { e.Obj_Id = 3, e.Pos = 2; }, {1}),
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(c.select(), c.ids) << c.what;
    }
}

TEST(RecordClassTest, FieldsStandInTheirDeclaredOrder) {
    // Objekt12 holds the IDs before the texts; Objekt9 its fields in file order.
    auto inOrder = [](std::initializer_list<const void*> fields) {
        // Addresses are compared as integers, because < on pointers to different members has no
        // useful meaning across types. Distinct fields cannot share an address, so sorted means
        // strictly rising here.
        std::vector<std::uintptr_t> at;
        for (const void* field : fields) {
            at.push_back(reinterpret_cast<std::uintptr_t>(field));
        }
        return std::is_sorted(at.begin(), at.end());
    };
    // The file order would put EAN and cpText before the two numbers, so this list would fail if
    // the class followed the file.
    const Objekt12 box;
    EXPECT_TRUE(inOrder({&box.nId, &box.VerpId, &box.Zus_Id, box.EAN, box.cpText}));
    // One byte more than the 16 in the file, leaving room for a terminator when the field is full.
    // cpText has 64 + 1 for the same reason.
    EXPECT_EQ(sizeof box.EAN, 17u);
    EXPECT_EQ(sizeof box.cpText, 65u);
    const Objekt9 dvd;
    EXPECT_TRUE(inOrder({&dvd.nId, &dvd.Jahr, &dvd.RC, &dvd.OPT, dvd.LABEL, &dvd.FORMAT, &dvd.SN,
                         &dvd.Len, &dvd.Low, &dvd.High}));
}

}  // namespace
