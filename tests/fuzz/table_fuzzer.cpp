// Fuzz target: a table file of arbitrary bytes in any of the 16 record
// layouts, read through every operation of its layout and exported into its
// report, CSV and JSON. What the store returns is checked against the file's records read
// here byte by byte, and no read may change the file.
//
// Input: one byte chooses the layout (its low seven bits modulo 16) and, with
// its top bit, turns the diagnostic log on at both levels; then a file record
// of the layout's size that is the example of select by example (its header
// is the example's ID, its texts are wildcard patterns); then 4 bytes, the ID
// of select by ID and remove; the rest is the table file. For the data-version
// layout everything after the first byte is the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export/output.h"
#include "export/table_exporter.h"
#include "export/windows1252.h"
#include "shell/applikation.h"
#include "shell/log.h"
#include "shell/log_test_seam.h"
#include "store/datenbank.h"
#include "store/table_file.h"
#include "tests/fuzz/format_readers.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

CApplikation theApp;

// The data and message directories of the run, removed at its end. The
// table files lie in memory (tablefiletest::filesInMemory) behind empty
// files of their names, and the log's lines go into memory too: a run
// touches the disk only for the names.
struct Scratch {
    std::string root;
    std::string data;
    std::string messages;
    std::map<std::string, std::string> files;  // table files by path
    std::string log;                           // the log's lines of one run

    ~Scratch() {
        tablefiletest::filesInMemory(nullptr);
        logtest::captureInMemory(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Scratch& scratch() {
    static Scratch s = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelvo_fuzz_XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        Scratch made{pattern + "/", pattern + "/Daten/", pattern + "/Meldungen/", {}, {}};
        std::filesystem::create_directories(made.data);
        return made;
    }();
    return s;
}

TableExporter& exporter() {
    static TableExporter instance;
    return instance;
}

// The values of each row as the writers get them, texts in UTF-8.
class RowValues : public RowVisitor {
  public:
    explicit RowValues(ListedTable table) : columns_(tableColumns(table)) {}
    void row(std::span<const FormatArg> values) override {
        std::vector<std::string> row;
        for (const Column& c : columns_) {
            const FormatArg& v = values[c.value];
            std::string text;
            if (c.kind == ColumnKind::integer) {
                text = std::to_string(v.integer);
            } else {
                appendUtf8(text, v.text);
            }
            row.push_back(std::move(text));
        }
        rows.push_back(std::move(row));
    }
    const std::vector<Column>& columns_;
    std::vector<std::vector<std::string>> rows;
};

// The table's CSV and JSON parse with strict readers and say what the
// records hold, value for value.
void checkCsvAndJson(ListedTable table, std::size_t live) {
    RowValues expected(table);
    tableRow(table).scan(exporter().table(table), expected);
    FUZZ_CHECK(expected.rows.size() == live);
    const std::vector<Column>& columns = tableColumns(table);
    MemoryOutput out;
    FUZZ_CHECK(
        exporter().writeTable(table, ExportFormat::csv, TextEncoding::utf8, out, "memory").ok());
    const auto csv = readCsv(out.bytes());
    FUZZ_CHECK(csv.has_value() && csv->size() == live + 1);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        FUZZ_CHECK((*csv)[0].size() == columns.size() && (*csv)[0][c] == columns[c].name);
    }
    for (std::size_t r = 0; r < live; ++r) {
        FUZZ_CHECK((*csv)[r + 1] == expected.rows[r]);
    }

    out.clear();
    FUZZ_CHECK(
        exporter().writeTable(table, ExportFormat::json, TextEncoding::utf8, out, "memory").ok());
    const std::string& json = out.bytes();
    const auto objects = JsonReader(json).readArray();
    FUZZ_CHECK(objects.has_value() && objects->size() == live);
    for (std::size_t r = 0; r < live; ++r) {
        const JsonObject& object = (*objects)[r];
        FUZZ_CHECK(object.size() == columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            FUZZ_CHECK(object[c].key == columns[c].name);
            FUZZ_CHECK(object[c].isText == (columns[c].kind == ColumnKind::text));
            FUZZ_CHECK((object[c].isText ? object[c].text : std::to_string(object[c].integer)) ==
                       expected.rows[r][c]);
        }
    }
}

// The table file at path as it stands now.
const std::string& slurp(const std::string& path) {
    return scratch().files.at(path);
}

// Puts a table file of these bytes at path.
void spill(const std::string& path, std::string_view bytes) {
    auto [file, added] = scratch().files.try_emplace(path);
    if (added) {
        // The name on disk, for the store's look-up of the name in any case.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        FUZZ_CHECK(fd >= 0);
        ::close(fd);
    }
    file->second.assign(bytes);
}

std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t headerAt(std::string_view file, std::size_t offset) {
    return load32(reinterpret_cast<const std::uint8_t*>(file.data()) + offset);
}

std::size_t listLength(const ListenElement* node) {
    std::size_t n = 0;
    for (const ListenElement* prev = nullptr; node != nullptr; prev = node, node = node->pNext) {
        FUZZ_CHECK(node->pPrev == prev);
        FUZZ_CHECK(node->pObjekt != nullptr);
        ++n;
    }
    return n;
}

// The layout description behind a named table.
template <class L>
L layoutOf(RecordTable<L>*);
template <class Table>
using LayoutOf = decltype(layoutOf(static_cast<Table*>(nullptr)));

// The records of a table file, read here: the IDs of the live ones and the
// stored IDs of the free slots, in file order.
struct FileRecords {
    std::size_t slots = 0;
    std::vector<std::int32_t> live;
    std::vector<std::uint32_t> freeIds;

    FileRecords(std::string_view file, std::size_t recordSize) : slots(file.size() / recordSize) {
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const std::uint32_t header = headerAt(file, slot * recordSize);
            if ((header & kInUseBit) != 0) {
                live.push_back(static_cast<std::int32_t>(header & kIdMask));
            } else {
                freeIds.push_back(header & kIdMask);
            }
        }
    }
};

template <class Table>
void exerciseTable(FuzzInput& in, int reportNumber) {
    using Layout = LayoutOf<Table>;
    using Record = typename Layout::Record;
    constexpr std::size_t kSize = Layout::kRecordSize;

    std::uint8_t exampleBytes[kSize] = {};
    const auto given = in.bytes(kSize);
    std::copy(given.begin(), given.end(), exampleBytes);
    Record example;
    example.nId = static_cast<std::int32_t>(load32(exampleBytes));
    Layout::Fields::decode(example, exampleBytes);
    const auto id = static_cast<std::int32_t>(in.u32());
    const std::string file(asText(in.rest()));

    Table table;
    const std::string path = scratch().data + table.strName + ".dat";
    spill(path, file);
    const FileRecords records(file, kSize);

    // init and count: live records, free slots, and the ID a new record takes.
    const std::int32_t next = table.init();
    FUZZ_CHECK(table.strError.empty());
    FUZZ_CHECK(table.nCount == static_cast<std::int32_t>(records.live.size()));
    FUZZ_CHECK(table.aFreeIds == records.freeIds);
    const auto lastFree =
        records.freeIds.empty() ? 0 : static_cast<std::int32_t>(records.freeIds.back());
    FUZZ_CHECK(next == (lastFree >= 1 ? lastFree : static_cast<std::int32_t>(records.slots) + 1));
    FUZZ_CHECK(table.count() == static_cast<std::int32_t>(records.live.size()));

    // selectAll: every live record, in file order.
    ListenElement* all = table.selectAll();
    FUZZ_CHECK(listLength(all) == records.live.size());
    std::size_t i = 0;
    for (const ListenElement* node = all; node != nullptr; node = node->pNext) {
        FUZZ_CHECK(node->pObjekt->nId == records.live[i++]);
    }
    table.delListe(all);

    // Select by example: live records that pass the ID test, in file order.
    ListenElement* some = table.select(example);
    std::size_t from = 0;
    for (const ListenElement* node = some; node != nullptr; node = node->pNext) {
        const std::int32_t found = node->pObjekt->nId;
        FUZZ_CHECK(example.nId < 1 || example.nId == found);
        while (from < records.live.size() && records.live[from] != found) {
            ++from;
        }
        FUZZ_CHECK(from < records.live.size());
        ++from;
    }
    table.delListe(some);

    // Select by ID: the record in slot id when that slot is live.
    ListenElement* one = table.select(id);
    const bool slotLive = id >= 1 && static_cast<std::size_t>(id) <= records.slots &&
                          (headerAt(file, (static_cast<std::size_t>(id) - 1) * kSize) & kInUseBit);
    FUZZ_CHECK((one != nullptr) == slotLive);
    if (one != nullptr) {
        FUZZ_CHECK(listLength(one) == 1);
        FUZZ_CHECK(one->pObjekt->nId ==
                   static_cast<std::int32_t>(
                       headerAt(file, (static_cast<std::size_t>(id) - 1) * kSize) & kIdMask));
    }
    table.delListe(one);
    FUZZ_CHECK(slurp(path) == file);

    if (reportNumber != 0) {
        MemoryOutput report;
        const TableStatus outcome =
            exporter().writeTable(*listedTable(reportNumber), ExportFormat::report,
                                  TextEncoding::windows1252, report, "memory");
        FUZZ_CHECK(outcome.written);
        FUZZ_CHECK(report.bytes().size() >= records.live.size());
        FUZZ_CHECK(outcome.causeCode == 0);
        FUZZ_CHECK(outcome.records == records.live.size());
        FUZZ_CHECK(slurp(path) == file);
        checkCsvAndJson(*listedTable(reportNumber), records.live.size());
        FUZZ_CHECK(slurp(path) == file);
    }

    // remove frees slot id and writes nothing else; an ID among the free
    // slots' IDs, or beyond the file, is not written at all.
    const bool listedFree = std::find(records.freeIds.begin(), records.freeIds.end(),
                                      static_cast<std::uint32_t>(id)) != records.freeIds.end();
    const bool inFile = id >= 1 && static_cast<std::size_t>(id) <= records.slots;
    const bool removed = table.remove(id, false);
    FUZZ_CHECK(removed == (id >= 1 && (listedFree || inFile)));
    std::string expected = file;
    if (inFile && !listedFree) {
        const std::size_t offset = (static_cast<std::size_t>(id) - 1) * kSize;
        const std::uint32_t header = headerAt(file, offset) & kIdMask;
        for (std::size_t b = 0; b < kSize; ++b) {
            expected[offset + b] = b < 4 ? static_cast<char>(header >> (8 * b)) : '\0';
        }
    }
    FUZZ_CHECK(slurp(path) == expected);
}

// The data-version table: reading the record, and giving a file without one
// the expected version.
void exerciseVersion(FuzzInput& in) {
    const std::string file(asText(in.rest()));
    Datenbank database;
    const std::string path = scratch().data + "DatenVersion.dat";
    spill(path, file);
    const bool live = file.size() >= 28 && (headerAt(file, 0) & kInUseBit) != 0;

    std::int32_t v[4] = {-7, -7, -7, -7};
    char datum[9] = "unset";
    FUZZ_CHECK(database.tbDatenVersion.getVersion(&v[0], &v[1], &v[2], &v[3], datum) == live);
    if (live) {
        for (std::size_t k = 0; k < 4; ++k) {
            FUZZ_CHECK(v[k] == static_cast<std::int32_t>(headerAt(file, 4 + 4 * k)));
        }
        FUZZ_CHECK(std::string_view(datum) ==
                   std::string_view(file.data() + 20, 8)
                       .substr(0, std::string_view(file.data() + 20, 8).find('\0')));
    }
    FUZZ_CHECK(slurp(path) == file);

    FUZZ_CHECK(database.getStoredVersion(&v[0], &v[1], &v[2], &v[3], datum));
    const std::string after = slurp(path);
    if (live) {
        FUZZ_CHECK(after == file);
    } else {
        // The expected record over the first 28 bytes; the rest stays.
        const std::string record(
            "\x01\x00\x00\x80\x04\x00\x00\x00\x00\x00\x00\x00"
            "\x00\x00\x00\x00\x01\x00\x00\x00"
            "20070406",
            28);
        FUZZ_CHECK(after.size() == std::max<std::size_t>(28, file.size()));
        FUZZ_CHECK(after.substr(0, 28) == record);
        FUZZ_CHECK(after.substr(28) == (file.size() > 28 ? file.substr(28) : std::string()));
        FUZZ_CHECK(v[0] == 4 && v[1] == 0 && v[2] == 0 && v[3] == 1);
        FUZZ_CHECK(std::string_view(datum) == "20070406");
    }
    FUZZ_CHECK(!database.getStoredVersionText().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t choice = in.byte();
    static const bool once = [] {
        theApp.setDataDir(scratch().data);
        theApp.setMessageDir(scratch().messages);
        setLogFile(scratch().root + "zelvo.log");
        tablefiletest::filesInMemory(&scratch().files);
        logtest::captureInMemory(&scratch().log);
        return true;
    }();
    (void)once;
    scratch().log.clear();
    logtest::setLogMask((choice & 0x80) != 0 ? kLevelTable | kLevelMemory : 0);

    // The layouts, each with one named table and the report that reads it (0: none).
    switch ((choice & 0x7f) % 16) {
        case 0:
            exerciseVersion(in);
            break;
        case 1:
            exerciseTable<tbAlias>(in, 1);
            break;
        case 2:
            exerciseTable<tbBox_Extras>(in, 4);
            break;
        case 3:
            exerciseTable<tbFilm_Person>(in, 15);
            break;
        case 4:
            exerciseTable<tbTitel>(in, 26);
            break;
        case 5:
            exerciseTable<tbFilm>(in, 10);
            break;
        case 6:
            exerciseTable<tbFilm_Sprachen>(in, 16);
            break;
        case 7:
            exerciseTable<tbDVD_Box>(in, 5);
            break;
        case 8:
            exerciseTable<tbPerson>(in, 23);
            break;
        case 9:
            exerciseTable<tbDVD>(in, 6);
            break;
        case 10:
            exerciseTable<tbFilm_Bildformat>(in, 12);
            break;
        case 11:
            exerciseTable<tbTagStempel>(in, 25);
            break;
        case 12:
            exerciseTable<tbBox>(in, 3);
            break;
        case 13:
            exerciseTable<tbFilter>(in, 18);
            break;
        case 14:
            exerciseTable<tbVormerk>(in, 0);
            break;
        case 15:
            exerciseTable<tbVormerk2>(in, 29);
            break;
    }
    logtest::setLogMask(0);
    return 0;
}
