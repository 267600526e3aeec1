// Fuzz target: the data-version record, read, given the expected version
// when it has none, and judged by the version check, whose texts reach a
// terminal.
//
// Input: one byte of flags, then 28 bytes, then the rest, the bytes of
// DatenVersion.dat (in memory: tablefiletest::filesInMemory).
//   bit 0 set: the 28 bytes are a record that another process writes after
//     the file was read and before the record is given: it is looked for
//     again under the lock that writes, and kept when it is live.
// Checks: a live first record is read as stored and never written; a file
// without one gets exactly the expected record over its first 28 bytes, the
// rest unchanged; the check is compatible exactly for 4.0.0.1, its texts are
// the record's values as printed, and what of them a terminal is shown
// holds nothing more to escape.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "export/version_check.h"
#include "shell/applikation.h"
#include "shell/terminal_text.h"
#include "store/datenbank.h"
#include "store/table_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

CApplikation theApp;

constexpr std::size_t kRecord = 28;

// The data directory of the run: DatenVersion.dat's name on disk, its bytes
// in memory.
struct Scratch {
    std::string dir;
    std::string path;
    std::map<std::string, std::string> files;

    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zelvo_version_fuzz_XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        dir = pattern + "/";
        path = dir + "DatenVersion.dat";
        std::FILE* name = std::fopen(path.c_str(), "w");
        FUZZ_CHECK(name != nullptr);
        std::fclose(name);
        files[path];
        theApp.setDataDir(dir);
        tablefiletest::filesInMemory(&files);
    }
    ~Scratch() {
        tablefiletest::filesInMemory(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

std::uint32_t load32(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return v;
}

bool liveRecord(std::string_view bytes) {
    return bytes.size() >= kRecord && (load32(bytes, 0) & kInUseBit) != 0;
}

// The record's text as the check prints it: "%ld.%ld.%ld.%ld - %s".
std::string printed(std::string_view record) {
    const std::string_view stored = record.substr(20, 8);
    const std::string date(stored.substr(0, stored.find('\0')));
    char text[160];
    std::snprintf(text, sizeof text, "%ld.%ld.%ld.%ld - %s",
                  static_cast<long>(static_cast<std::int32_t>(load32(record, 4))),
                  static_cast<long>(static_cast<std::int32_t>(load32(record, 8))),
                  static_cast<long>(static_cast<std::int32_t>(load32(record, 12))),
                  static_cast<long>(static_cast<std::int32_t>(load32(record, 16))), date.c_str());
    return text;
}

const std::string kExpected(
    "\x01\x00\x00\x80\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
    "20070406",
    kRecord);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t flags = in.byte();
    std::string theirs(asText(in.bytes(kRecord)));
    theirs.resize(kRecord, '\0');
    const std::string file(asText(in.rest()));
    Scratch& s = scratch();
    std::string& stored = s.files[s.path];
    stored = file;

    Datenbank database;
    if ((flags & 1) != 0) {
        // Read without a record; then another process writes its own.
        ObjektDatenVersion version;
        const TabelleDatenVersion::Read read = database.tbDatenVersion.readVersion(version);
        FUZZ_CHECK((read == TabelleDatenVersion::Read::version) == liveRecord(file));
        stored = theirs + (file.size() > kRecord ? file.substr(kRecord) : std::string());
        const std::string before = stored;
        const TabelleDatenVersion::Insert insert = database.tbDatenVersion.insertUnlessPresent(
            kExpectedMajor, kExpectedMinor, kExpectedRelease, kExpectedBuild, kExpectedDatum,
            version);
        if (liveRecord(theirs)) {
            FUZZ_CHECK(insert == TabelleDatenVersion::Insert::present);
            FUZZ_CHECK(stored == before);
        } else {
            FUZZ_CHECK(insert == TabelleDatenVersion::Insert::written);
            FUZZ_CHECK(stored.substr(0, kRecord) == kExpected);
            FUZZ_CHECK(stored.substr(kRecord) == before.substr(kRecord));
        }
        return 0;
    }

    const VersionCheck check = checkDataVersion(database);
    const std::string record = liveRecord(file) ? file.substr(0, kRecord) : kExpected;
    if (liveRecord(file)) {
        FUZZ_CHECK(stored == file);
    } else {
        FUZZ_CHECK(stored.size() == std::max(kRecord, file.size()));
        FUZZ_CHECK(stored.substr(0, kRecord) == kExpected);
        FUZZ_CHECK(stored.substr(kRecord) == (file.size() > kRecord ? file.substr(kRecord) : ""));
    }
    const bool expected = load32(record, 4) == 4 && load32(record, 8) == 0 &&
                          load32(record, 12) == 0 && load32(record, 16) == 1;
    FUZZ_CHECK(check.compatible == expected);
    if (!check.compatible) {
        FUZZ_CHECK(check.storedText == printed(record));
        FUZZ_CHECK(check.expectedText == "4.0.0.1 - 20070406");
        const std::string message = check.message();
        FUZZ_CHECK(message.find(check.storedText) != std::string::npos);
        // What a terminal shows of it needs no more escaping.
        const std::string shown = escapedForTerminal(check.storedText);
        FUZZ_CHECK(escapedForTerminal(shown) == shown);
        for (const char c : shown) {
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        }
    }
    return 0;
}
