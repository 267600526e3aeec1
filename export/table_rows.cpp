#include "export/table_rows.h"

#include "shell/case_match.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "export/record_line.h"
#include "export/report_test_seam.h"
#include "shell/log.h"

namespace {

// A report line's value as the line format takes it: integers as 64-bit
// (32-bit signed fields sign-extended, unsigned ones zero-extended), texts
// up to their NUL, and the line's fixed ints.
template <auto Value, class Record>
FormatArg valueOf(const Record& record) {
    if constexpr (std::is_member_object_pointer_v<decltype(Value)>) {
        using T = MemberType<Value>;
        if constexpr (std::is_same_v<T, std::int32_t>) {
            return FormatArg(long{record.*Value});
        } else if constexpr (kIsText<T>) {
            return FormatArg(static_cast<const char*>(record.*Value));
        } else {
            return FormatArg(unsigned{record.*Value});
        }
    } else {
        return FormatArg(Value);
    }
}

// Hands the values of one record to the visitor, in the order of its line.
template <auto... Values, class Record>
void visitLine(RowVisitor& visitor, const Record& record, ReportLine<Values...>) {
    const FormatArg args[] = {valueOf<Values>(record)...};
    visitor.row(args);
}

template <class Table>
std::unique_ptr<Tabelle> createTable() {
    return std::make_unique<Table>();
}

// Entry I of the catalogue: every live record of its table through
// visit(record), then endOfRows().
template <std::size_t I, class Visit, class EndOfRows>
TableScan scanTable(Tabelle& base, Visit visit, EndOfRows endOfRows) {
    static constexpr const auto& Entry = std::get<I>(kCatalogue);
    using EntryType = std::remove_cvref_t<decltype(Entry)>;
    using Table = typename EntryType::Table;
    using Record = typename EntryType::Record;
    auto& table = static_cast<Table&>(base);
    table.strError.clear();
    table.openCause = kCauseNone;
    TableScan scan;
    if (scansTraced()) {
        // Select by example with a freshly constructed example record reads
        // every live record into a result list; its lines, and those of
        // delListe, go to the log around the rows.
        ListenElement* list = table.select(Record{});
        for (const ListenElement* node = list; node != nullptr; node = node->pNext) {
            visit(*static_cast<const Record*>(node->pObjekt));
            ++scan.records;
        }
        endOfRows();
        if (list != nullptr) {
            table.delListe(list);
        }
    } else {
        table.forEachLive([&](const Record& record) {
            visit(record);
            ++scan.records;
        });
        endOfRows();
    }
    scan.causeCode = table.openCause;
    scan.readErrno = table.readErrno;
    scan.fileRecords = table.fileRecords;
    scan.trailingBytes = table.trailingBytes;
    return scan;
}

template <std::size_t I>
TableScan scanRows(Tabelle& table, RowVisitor& visitor) {
    static constexpr const auto& Entry = std::get<I>(kCatalogue);
    return scanTable<I>(
        table, [&](const auto& record) { visitLine(visitor, record, Entry.line); },
        [&] { visitor.endOfRows(); });
}

// The steps of entry I's record line.
template <std::size_t I>
constexpr auto kLineProgram = recordline::compile(std::get<I>(kCatalogue).line);

// The keys of entry I's JSON objects.
template <std::size_t I>
constexpr auto kJsonKeys = recordline::jsonKeys(std::get<I>(kCatalogue).header,
                                                std::get<I>(kCatalogue).line);

template <std::size_t I>
TableScan writeLines(Tabelle& table, LineKind kind, LineChunk& chunk) {
    static constexpr const auto& Entry = std::get<I>(kCatalogue);
    // A report line as long as a log line would be cut there, as the log
    // cuts its lines; no record line comes near it.
    static_assert(kLineProgram<I>.maxChars < kMaxLineLength, "a record line could be cut");
    const auto lines = [&](auto line) {
        return scanTable<I>(
            table,
            [&](const auto& record) {
                chunk.next = line(chunk.next, record);
                if (chunk.next >= chunk.full) {
                    chunk.flush();
                }
            },
            [&] { chunk.flush(); });
    };
    switch (kind) {
        case LineKind::report:
            return lines([](char* p, const auto& record) {
                return recordline::write<kLineProgram<I>>(p, record, Entry.line);
            });
        case LineKind::csv:
        case LineKind::csvUtf8:
            return lines([utf8 = kind == LineKind::csvUtf8](char* p, const auto& record) {
                return recordline::writeCsvRow(p, record, Entry.line, utf8);
            });
        case LineKind::json:
            break;
    }
    return lines([](char* p, const auto& record) {
        return recordline::writeJsonRow<kJsonKeys<I>>(p, record, Entry.line);
    });
}

template <std::size_t I>
TableRow rowOf() {
    static constexpr const auto& entry = std::get<I>(kCatalogue);
    using EntryType = std::remove_cvref_t<decltype(entry)>;
    return {entry.table,
            entry.entry,
            entry.rulerLength,
            entry.banner,
            entry.header,
            entry.line.format,
            std::span<const Link>(entry.links.begin(), entry.links.end()),
            &createTable<typename EntryType::Table>,
            &scanRows<I>,
            &writeLines<I>};
}

const std::array<TableRow, kExportedTableCount> kRows =
    []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<TableRow, kExportedTableCount>{rowOf<I>()...};
}
(std::make_index_sequence<kExportedTableCount>());

template <std::size_t... I>
constexpr std::size_t recordLineRoom(std::index_sequence<I...>) {
    return std::max({kLineProgram<I>.maxBytes...,
                     recordline::maxCsvBytes(std::get<I>(kCatalogue).line)...,
                     recordline::maxJsonBytes(kJsonKeys<I>, std::get<I>(kCatalogue).line)...}) +
           recordline::kOvershoot;
}

std::size_t indexOf(ListedTable table) {
    return static_cast<std::size_t>(tableNumber(table) - 1);
}

}  // namespace

bool reporttest::gUseResultLists = false;

const std::size_t kRecordLineRoom = recordLineRoom(std::make_index_sequence<kExportedTableCount>());

bool scansTraced() {
    return reporttest::gUseResultLists || logEnabled(kLevelTable) || logEnabled(kLevelMemory);
}

const TableRow& tableRow(ListedTable table) {
    return kRows[indexOf(table)];
}

const char* listEntry(ListedTable table) {
    return tableRow(table).entry;
}

const std::array<const char*, kListedTableCount> kTableEntries = [] {
    std::array<const char*, kListedTableCount> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = kRows[i].entry;
    }
    return entries;
}();

std::optional<ListedTable> tableOfEntry(std::string_view entry) {
    for (const TableRow& row : kRows) {
        if (entry == row.entry) {
            return row.table;
        }
    }
    return std::nullopt;
}

namespace {

// A name as the user's and the list's names are compared: lower case,
// without a leading "tb".
std::string folded(std::string_view name) {
    std::string text(name);
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (text.size() > 2 && text.starts_with("tb")) {
        text.erase(0, 2);
    }
    return text;
}

}  // namespace

std::optional<ListedTable> tableNamed(std::string_view name) {
    if (const std::optional<ListedTable> table = tableOfEntry(name)) {
        return table;
    }
    if (!name.empty() && name.size() <= 2 && name.find_first_not_of("0123456789") == name.npos) {
        return exportedTable(std::stoi(std::string(name)));
    }
    const std::string wanted = folded(name);
    for (const TableRow& row : kRows) {
        if (folded(row.entry) == wanted) {
            return row.table;
        }
    }
    return std::nullopt;
}

std::vector<const char*> tablesNear(std::string_view name) {
    const std::string wanted = folded(name);
    // Close: at most two edits, or a third of the name's letters in a longer one.
    const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, const char*>> near;
    for (const TableRow& row : kRows) {
        if (const std::size_t d = editDistance(wanted, folded(row.entry)); d <= limit) {
            near.emplace_back(d, row.entry);
        }
    }
    if (near.empty() && wanted.size() >= 3) {
        // A name cut short (tbFilm_Sp): the entries it begins.
        for (const TableRow& row : kRows) {
            if (folded(row.entry).starts_with(wanted)) {
                near.emplace_back(0, row.entry);
            }
        }
        if (near.size() > 2) {
            near.clear();  // too short to tell
        }
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const char*> entries;
    for (std::size_t i = 0; i < near.size() && i < 2; ++i) {
        // A second name only when it is as close as the first.
        if (i == 0 || near[i].first == near[0].first) {
            entries.push_back(near[i].second);
        }
    }
    return entries;
}

namespace {

// The column labels of a header: its words, split at blanks and commas.
std::vector<std::string> labelsOf(std::string_view header) {
    std::vector<std::string> labels;
    std::string word;
    for (const char c : header) {
        if (c == ' ' || c == ',') {
            if (!word.empty()) {
                labels.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        labels.push_back(std::move(word));
    }
    return labels;
}

// The columns of entry I: the values of its record line that are fields.
template <std::size_t I>
std::vector<Column> columnsOf() {
    static constexpr const auto& Entry = std::get<I>(kCatalogue);
    const std::vector<std::string> labels = labelsOf(Entry.header);
    std::vector<Column> columns;
    const auto& kinds = std::remove_cvref_t<decltype(Entry.line)>::kKinds;
    for (std::size_t value = 0; value < kinds.size(); ++value) {
        if (kinds[value] != catalogue_detail::ValueKind::constant) {
            // The catalogue checks while compiling that the labels name
            // the line's fields one for one.
            columns.push_back({labels.at(columns.size()),
                               kinds[value] == catalogue_detail::ValueKind::text
                                   ? ColumnKind::text
                                   : ColumnKind::integer,
                               value});
        }
    }
    return columns;
}

}  // namespace

std::string_view columnMeaning(ListedTable table, std::string_view column) {
    if (column == "ID") {
        return kIdMeaning;
    }
    if (column == "Pos") {
        return kPosMeaning;
    }
    for (const ColumnMeaning& meaning : kColumnMeanings) {
        if (meaning.table == table && column == meaning.column) {
            return meaning.meaning;
        }
    }
    return {};
}

namespace {

// A text for a man page in mdoc: a backslash escaped, every code point
// beyond ASCII as a named escape (\[u2192]), so that the page's source is
// ASCII, as man readers expect.
std::string mdocText(std::string_view utf8) {
    // \& keeps a line that begins with a dot or quote from being a request.
    std::string text = utf8.starts_with('.') || utf8.starts_with('\'') ? "\\&" : "";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '\\') {
            text += "\\e";
        } else if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            // The catalogue's texts are well-formed UTF-8, written here.
            const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
            char32_t code = c & (0x3F >> more);
            for (int k = 0; k < more && i + 1 < utf8.size(); ++k) {
                code = (code << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
            }
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\[u%04X]", static_cast<unsigned>(code));
            text += escape;
        }
    }
    return text;
}

}  // namespace

std::string columnSection(ColumnMarkup markup) {
    const bool mdoc = markup == ColumnMarkup::mdoc;
    std::string text =
        mdoc ? ".Sh THE TABLES AND THEIR COLUMNS\n" : "## The tables and their columns\n";
    bool listOpen = false;
    const auto heading = [&](std::string_view name, std::string_view what) {
        if (mdoc) {
            text.append(listOpen ? ".El\n" : "").append(".Ss \\&").append(name).append("\n(");
            text.append(mdocText(what)).append(")\n.Bl -tag -width Ds\n");
            listOpen = true;
            return;
        }
        text.append("\n### `").append(name).append("` (").append(what);
        text.append(")\n\n| column | type | meaning | links to |\n|---|---|---|---|\n");
    };
    const auto row = [&](std::string_view column, bool isText, std::string_view meaning,
                         std::string_view target) {
        if (mdoc) {
            // \& keeps a column name from being read as a macro.
            text.append(".It Li \\&").append(column).append(" Pq ");
            text.append(isText ? "text" : "integer").append("\n").append(mdocText(meaning));
            if (!target.empty()) {
                text.append(";\nlinks to\n.Li \\&").append(target);
            }
            text.append("\n");
            return;
        }
        text.append("| `").append(column).append("` | ").append(isText ? "text" : "integer");
        text.append(" | ").append(meaning).append(" | ");
        if (!target.empty()) {
            text.append("`").append(target).append("`");
        }
        text.append(" |\n");
    };
    for (const ListedTable table : kExportedTables) {
        heading(listEntry(table), tableRow(table).createTable()->strName + ".dat");
        for (const Column& column : tableColumns(table)) {
            std::string_view target;
            for (const Link& link : tableRow(table).links) {
                target = column.name == link.column ? listEntry(link.target) : target;
            }
            row(column.name, column.kind == ColumnKind::text, columnMeaning(table, column.name),
                target);
        }
    }
    heading("film_catalogue",
            "the SQLite file's view; catalogue.csv, catalogue.json and the workbook's sheet "
            "catalogue");
    for (const ViewColumn& column : kFilmCatalogueColumns) {
        row(column.column, column.text, column.meaning, {});
    }
    if (mdoc) {
        text.append(".El\n");
    }
    return text;
}

const std::vector<Column>& tableColumns(ListedTable table) {
    static const std::array<std::vector<Column>, kExportedTableCount> all =
        []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::vector<Column>, kExportedTableCount>{columnsOf<I>()...};
    }
    (std::make_index_sequence<kExportedTableCount>());
    return all[indexOf(table)];
}
