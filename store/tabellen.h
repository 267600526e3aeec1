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
    static constexpr std::size_t kRecordSize = 132;
    using Fields = FieldList<Field<4, &Objekt1::Beschreibung, FieldTest::text>>;
    static constexpr std::nullptr_t kNodePosition = nullptr;
    static constexpr RecordLine<&Objekt1::nId, &Objekt1::Beschreibung> kEntryLine{
        "-> select <%ld, [%s]> from %s"};
    static constexpr RecordLine<&Objekt1::nId, &Objekt1::Beschreibung> kExitLine{
        "<- selected <%ld, [%s]> from %s"};
    static constexpr AllocationLine<> kAllocationById{"[malloc] pNew = [%08" PRIxPTR
                                                      "] {Tabelle1::select(Id)}"};
    static constexpr AllocationLine<&Objekt1::Beschreibung> kAllocationByExample{
        "[malloc] pNew = [%08" PRIxPTR "] {Tabelle1::select(obj) [hint:[%s]]}"};
};
class Tabelle1 : public RecordTable<Tabelle1Layout> {};
