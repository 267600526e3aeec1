// The pieces of a catalogue entry (store/catalogue.h): a named table class,
// the report line of a listed table with the record fields it prints, and
// the columns that hold another table's IDs.
//
// An entry is checked while compiling: the line's format must take exactly
// its values, each with a conversion that suits the field's type; the
// column header must name every value the line prints; each link must name
// a column of the header; the entry must be the table name after "tb".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "store/record_layout.h"
#include "store/tabelle_daten_version.h"
#include "store/tabellen.h"

// A table name as a template argument.
template <std::size_t N>
struct TableName {
    consteval TableName(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
    char text[N];
};

// A layout class with its table name set: the name is the base name of the
// table's file in the data directory (tbFilm_Untertitel reads
// Film_Untertitel.dat). Constructing one opens no file.
template <class LayoutClass, TableName Name>
class NamedTable : public LayoutClass {
  public:
    static constexpr TableName kTableName = Name;
    NamedTable() { this->strName = Name.text; }
};

// A table the export writes, by its number: 1 to 30 are the listed tables,
// each with a report, in the order of the export's list (the dialog's list,
// the reports); those after them (tbVormerk) are written by the data
// formats only (CSV, JSON, SQLite, the workbook). A number from outside the
// program becomes one through listedTable() or exportedTable()
// (store/catalogue.h), which check it.
enum class ListedTable : std::uint8_t;

inline constexpr int kListedTableCount = 30;
// Every table the export writes: the listed ones, then tbVormerk.
inline constexpr int kExportedTableCount = 31;

constexpr int tableNumber(ListedTable table) {
    return static_cast<int>(table);
}

// Whether table has a report: whether it is one of the export's list.
constexpr bool hasReport(ListedTable table) {
    return tableNumber(table) <= kListedTableCount;
}

namespace catalogue_detail {

// What a report line's value is, as far as its conversion cares.
enum class ValueKind { signed32, unsignedSmall, unsigned32, text, constant };

template <auto Value>
consteval ValueKind kindOf() {
    if constexpr (std::is_member_object_pointer_v<decltype(Value)>) {
        using T = MemberType<Value>;
        if constexpr (std::is_same_v<T, std::int32_t>) {
            return ValueKind::signed32;
        } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>) {
            return ValueKind::unsignedSmall;
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            return ValueKind::unsigned32;
        } else {
            static_assert(kIsText<T>, "a report prints numbers and texts only");
            return ValueKind::text;
        }
    } else {
        static_assert(std::is_same_v<decltype(Value), int>, "a fixed value is an int");
        return ValueKind::constant;
    }
}

// Whether format's conversions take exactly values, in order: '*' a fixed
// value; %s a text; %ld a signed 32-bit field; %d and %i a signed 32-bit or
// an unsigned 8- or 16-bit field; %u, %x and %X an unsigned field.
template <std::size_t N>
consteval bool formatTakes(std::string_view format, const std::array<ValueKind, N>& values) {
    std::size_t next = 0;
    const auto take = [&](auto suits) { return next < N && suits(values[next++]); };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        if (++i < format.size() && format[i] == '%') {
            continue;  // a literal percent sign
        }
        while (i < format.size() &&
               std::string_view("-0+ #").find(format[i]) != std::string_view::npos) {
            ++i;
        }
        for (int part = 0; part < 2; ++part) {  // width, then precision
            if (part == 1) {
                if (i >= format.size() || format[i] != '.') {
                    break;
                }
                ++i;
            }
            if (i < format.size() && format[i] == '*') {
                if (!take([](ValueKind k) { return k == ValueKind::constant; })) {
                    return false;
                }
                ++i;
            }
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                ++i;
            }
        }
        const bool isLong = i < format.size() && format[i] == 'l';
        i += isLong ? 1 : 0;
        if (i >= format.size()) {
            return false;
        }
        bool ok = false;
        switch (format[i]) {
            case 's':
                ok = !isLong && take([](ValueKind k) { return k == ValueKind::text; });
                break;
            case 'd':
            case 'i':
                ok = take([&](ValueKind k) {
                    return k == ValueKind::signed32 || (!isLong && k == ValueKind::unsignedSmall);
                });
                break;
            case 'u':
            case 'x':
            case 'X':
                ok = !isLong && take([](ValueKind k) {
                    return k == ValueKind::unsigned32 || k == ValueKind::unsignedSmall;
                });
                break;
            default:
                break;
        }
        if (!ok) {
            return false;
        }
    }
    return next == N;
}

// The column labels of a header: its words, split at blanks and commas.
consteval std::size_t labelCount(std::string_view header) {
    std::size_t count = 0;
    bool inWord = false;
    for (const char c : header) {
        const bool separator = c == ' ' || c == ',';
        count += !separator && !inWord ? 1 : 0;
        inWord = !separator;
    }
    return count;
}

consteval bool hasLabel(std::string_view header, std::string_view label) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = start;
        while (end < header.size() && header[end] != ' ' && header[end] != ',') {
            ++end;
        }
        if (header.substr(start, end - start) == label) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Whether a value can be read from a record of class R.
template <auto Value, class R>
consteval bool readsFrom() {
    if constexpr (std::is_member_object_pointer_v<decltype(Value)>) {
        return requires(const R& r) {
            r.*Value;
        };
    } else {
        return true;
    }
}

}  // namespace catalogue_detail

// A report's record line: its printf format and what it prints, in order:
// fields of the record (member pointers) and fixed ints (for '*' widths).
template <auto... Values>
struct ReportLine {
    static constexpr std::array<catalogue_detail::ValueKind, sizeof...(Values)> kKinds = {
        catalogue_detail::kindOf<Values>()...};
    // The values the line prints that are fields of the record: its columns.
    static constexpr std::size_t kColumns = [] {
        std::size_t n = 0;
        for (const auto kind : kKinds) {
            n += kind != catalogue_detail::ValueKind::constant ? 1 : 0;
        }
        return n;
    }();

    // Whether every field the line prints is one of a record of class R.
    template <class R>
    static constexpr bool kReadsFrom = (catalogue_detail::readsFrom<Values, R>() && ...);

    consteval ReportLine(const char* text) : format(text) {
        if (!catalogue_detail::formatTakes(format, kKinds)) {
            throw "the record-line format does not take the line's values";
        }
    }
    const char* format;
};

// A column that holds the ID of a record of another listed table.
struct Link {
    const char* column;  // its label in the report's column header
    ListedTable target;
};

// At most three links per table.
struct Links {
    std::array<Link, 3> items{};
    std::size_t count = 0;

    consteval Links() = default;
    consteval Links(std::initializer_list<Link> links) : count(links.size()) {
        if (links.size() > items.size()) {
            throw "more links than an entry holds";
        }
        std::copy(links.begin(), links.end(), items.begin());
    }
    constexpr const Link* begin() const { return items.data(); }
    constexpr const Link* end() const { return items.data() + count; }
};

// Everything known of one listed table: its number, named table class (and
// with it the layout and the file), its report (ruler, banner, column
// header, record line) and its links.
template <class NamedClass, class Line>
struct TableEntry {
    static_assert(Line::template kReadsFrom<typename NamedClass::Record>,
                  "the record line prints a field of another layout");
    using Table = NamedClass;
    using Record = typename NamedClass::Record;
    using RecordLine = Line;

    consteval TableEntry(ListedTable table, const char* entry, int rulerLength, const char* banner,
                         const char* header, Line line, Links links = {})
        : table(table),
          entry(entry),
          rulerLength(rulerLength),
          banner(banner),
          header(header),
          line(line),
          links(links) {
        const std::string_view name = NamedClass::kTableName.view();
        const std::string_view listEntry(entry);
        if (listEntry.substr(0, 2) != "tb" || listEntry.substr(2) != name) {
            throw "the list entry is not the table name after \"tb\"";
        }
        if (catalogue_detail::labelCount(header) != Line::kColumns) {
            throw "the column header does not name every value of the record line";
        }
        for (const Link& link : links) {
            if (!catalogue_detail::hasLabel(header, link.column)) {
                throw "a link names no column of the header";
            }
        }
    }

    ListedTable table;
    const char* entry;  // the list entry, also the base name of the output files
    int rulerLength;    // a ruler is this many hyphens
    const char* banner;
    const char* header;  // the column labels
    Line line;           // one record line
    Links links;
};

// An entry of named table class T with a record line of its layout.
template <class T, auto... Values>
consteval TableEntry<T, ReportLine<Values...>> entry(ListedTable table, const char* listEntry,
                                                     int rulerLength, const char* banner,
                                                     const char* header, ReportLine<Values...> line,
                                                     Links links = {}) {
    return {table, listEntry, rulerLength, banner, header, line, links};
}

// What a column holds, in a few words.
struct ColumnMeaning {
    ListedTable table;
    const char* column;  // its label in the report's column header
    const char* meaning;
};

// A column of a view and what it holds.
struct ViewColumn {
    const char* column;
    bool text;  // a text, else an integer
    const char* meaning;
};

// A view of the SQLite export, joining listed tables: made only when all
// its tables are exported.
struct DatabaseView {
    const char* name;
    std::array<ListedTable, 16> tables;
    std::size_t tableCount;
    const char* sql;  // the SELECT it shows
    // Its columns with their meanings, where the catalogue gives them.
    std::span<const ViewColumn> columns;
};
