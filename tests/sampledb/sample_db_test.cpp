// The sample database, decoded byte by byte from the file layouts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/sampledb/sample_db.h"

namespace {

// Writes sample databases through the generator and reads the resulting table files back with a
// small decoder that shares no code with the store, so the layouts are checked independently. A
// Sample writes one installation and loads its tables as TableViews; the check functions and tests
// then walk the live slots and compare headers, links, positions and texts with the layout tables
// below. Samples with seed 1 are cached and shared, so tests must leave their files alone. Tests
// about seeds, rewriting or failures build their own. The top bit of a record's header marks it
// live; the other 31 bits are its ID.
constexpr std::uint32_t kLive = 0x80000000u;

// Record sizes of the 32 table files.
const std::map<std::string, std::size_t, std::less<>> kRecordSizes = {
    {"Alias", 132},          {"Bildformate", 132},  {"Box", 92},
    {"Box_Extras", 14},      {"DatenVersion", 28},  {"DVD", 90},
    {"DVD_Box", 18},         {"DVD_Extras", 14},    {"DVD_Film", 14},
    {"Extras", 132},         {"Film", 9},           {"Film_Alias", 14},
    {"Film_Bildformat", 14}, {"Film_Fkt", 14},      {"Film_Genre", 14},
    {"Film_Person", 18},     {"Film_Sprachen", 18}, {"Film_Untertitel", 14},
    {"Filter", 141},         {"FilterName", 132},   {"Formate", 132},
    {"Funktion", 132},       {"Genre", 132},        {"Person", 134},
    {"Sprachen", 132},       {"TagStempel", 133},   {"Titel", 75},
    {"Tonformate", 132},     {"Verpackung", 132},   {"Vormerk", 16},
    {"Vormerk2", 18},        {"VormerkName", 132},
};

// One table file's bytes; slots are 1-based.
class TableView {
  public:
    TableView(std::string bytes, std::size_t recordSize)
        : bytes_(std::move(bytes)), size_(recordSize) {}

    // Rounds down, so a partial record at the end of a file would go unseen here; checkFiles tests
    // the remainder for that reason.
    std::size_t slots() const { return bytes_.size() / size_; }
    // The view points into bytes_, so it is valid only as long as this TableView. Slot 1 starts at
    // byte 0; in a table of 18-byte records slot 3 covers bytes 36 to 53.
    std::string_view record(std::size_t slot) const {
        return std::string_view(bytes_).substr((slot - 1) * size_, size_);
    }
    // Reads little endian, whatever the host's byte order, by shifting in the highest byte first.
    // The bytes 01 00 00 80 give 0x80000001, a live record with ID 1. Going through unsigned char
    // keeps bytes from 0x80 up from being sign-extended over the rest of the value.
    std::uint32_t u32(std::size_t slot, std::size_t offset) const {
        const std::string_view r = record(slot);
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>(r[offset + i]);
        }
        return v;
    }
    std::int32_t i32(std::size_t slot, std::size_t offset) const {
        return static_cast<std::int32_t>(u32(slot, offset));
    }
    // Composed from single bytes because fields may lie at odd offsets: the position in a 75-byte
    // Titel record is at 73 and 74, its last two bytes.
    std::uint16_t u16(std::size_t slot, std::size_t offset) const {
        const std::string_view r = record(slot);
        return static_cast<std::uint16_t>(static_cast<unsigned char>(r[offset]) |
                                          static_cast<unsigned char>(r[offset + 1]) << 8);
    }
    std::uint8_t u8(std::size_t slot, std::size_t offset) const {
        return static_cast<std::uint8_t>(record(slot)[offset]);
    }
    std::string_view field(std::size_t slot, std::size_t offset, std::size_t width) const {
        return record(slot).substr(offset, width);
    }
    bool live(std::size_t slot) const { return (u32(slot, 0) & kLive) != 0; }
    std::vector<std::size_t> liveSlots() const {
        std::vector<std::size_t> s;
        for (std::size_t n = 1; n <= slots(); ++n) {
            if (live(n)) {
                s.push_back(n);
            }
        }
        return s;
    }
    // An ID is looked up as a slot number, which works because checkHeaders requires the two to be
    // equal. The order of the tests matters: zero and negative IDs are turned away before the cast
    // to an unsigned type, and IDs beyond the file before live() reads the slot.
    bool hasLive(std::int64_t id) const {
        return id >= 1 && static_cast<std::size_t>(id) <= slots() &&
               live(static_cast<std::size_t>(id));
    }

  private:
    std::string bytes_;
    std::size_t size_;
};

// A written sample with its files read back.
struct Sample {
    // Writing happens in the initializer of summary, which needs dir to exist already, so dir has
    // to stay declared ahead of summary. The files are read only afterwards, in the body.
    explicit Sample(const SampleOptions& options)
        : summary(writeSampleInstallation(dir.path(), options)) {
        for (const auto& [name, size] : kRecordSizes) {
            tables.emplace(name, TableView(readFile(dataDir() + name + ".dat"), size));
        }
    }
    std::string dataDir() const { return dir.path() + "Daten/"; }
    // The name must be a key of kRecordSizes, since the result of find is used without a test for
    // a missing table.
    const TableView& operator[](std::string_view name) const { return tables.find(name)->second; }

    TempDir dir;
    SampleSummary summary;
    std::map<std::string, TableView, std::less<>> tables;
};

// Samples are written once per size and shared by the tests.
const Sample& sampleOf(std::uint64_t records) {
    // Static, so the samples and the references handed out stay valid until the program ends. The
    // key is the record count alone, because the seed is fixed at 1 here; a test that needs
    // another seed has to build its own Sample. If writing throws, the entry stays null and the
    // next call tries again.
    static std::map<std::uint64_t, std::unique_ptr<Sample>> cache;
    auto& s = cache[records];
    if (!s) {
        s = std::make_unique<Sample>(SampleOptions{records, 1});
    }
    return *s;
}

constexpr std::uint64_t kSizes[] = {30, 300, 20000};

// A 4-byte ID at offset in each live record of table, which must name a live record of target.
// With zeroAllowed an ID of 0 passes as no link; without it 0 fails, as hasLive accepts no ID
// below 1.
struct Link {
    const char* table;
    std::size_t offset;
    const char* target;
    bool zeroAllowed = false;
};

// Every link field of the database and the table its ID names.
const Link kLinks[] = {
    {"Titel", 4, "Film"},
    {"Film_Person", 4, "Film"},
    {"Film_Person", 8, "Person"},
    {"Film_Person", 12, "Funktion"},
    {"Film_Fkt", 4, "Film"},
    {"Film_Fkt", 8, "Funktion"},
    {"Film_Genre", 4, "Film"},
    {"Film_Genre", 8, "Genre"},
    {"Film_Bildformat", 4, "Film"},
    {"Film_Bildformat", 8, "Bildformate"},
    {"Film_Untertitel", 4, "Film"},
    {"Film_Untertitel", 8, "Sprachen"},
    {"Film_Sprachen", 4, "Film"},
    {"Film_Sprachen", 8, "Sprachen"},
    {"Film_Sprachen", 12, "Tonformate"},
    {"Film_Alias", 4, "Person"},
    {"Film_Alias", 8, "Alias"},
    {"DVD", 72, "Formate"},
    {"DVD_Film", 4, "DVD"},
    {"DVD_Film", 8, "Film"},
    {"DVD_Extras", 4, "DVD"},
    {"DVD_Extras", 8, "Extras"},
    {"Box", 84, "Verpackung"},
    {"Box", 88, "Box", true},
    {"Box_Extras", 4, "Box"},
    {"Box_Extras", 8, "Extras"},
    {"DVD_Box", 4, "Box"},
    {"DVD_Box", 8, "DVD"},
    {"DVD_Box", 12, "Box", true},
    {"Filter", 4, "FilterName"},
    {"Vormerk", 4, "VormerkName"},
    {"Vormerk2", 4, "Vormerk"},
};

// A fixed-width text inside a record. Offsets and widths have to fit the record size: the two
// texts of Person take bytes 6 to 69 and 70 to 133, which ends exactly at its 134 bytes.
struct TextField {
    const char* table;
    std::size_t offset;
    std::size_t width;
};

// TextsAreNulPaddedWindows1252 checks just the fields listed here, so a new text field needs an
// entry to be covered.
const TextField kTexts[] = {
    {"Alias", 4, 128},      {"Bildformate", 4, 128}, {"Extras", 4, 128},
    {"FilterName", 4, 128}, {"Formate", 4, 128},     {"Funktion", 4, 128},
    {"Genre", 4, 128},      {"Sprachen", 4, 128},    {"Tonformate", 4, 128},
    {"Verpackung", 4, 128}, {"VormerkName", 4, 128}, {"TagStempel", 5, 128},
    {"Filter", 13, 128},    {"Titel", 9, 64},        {"Person", 6, 64},
    {"Person", 70, 64},     {"DVD", 8, 64},          {"Box", 4, 16},
    {"Box", 20, 64},        {"DatenVersion", 20, 8},
};

// False means that the text fills its field to the last byte and has no terminator.
bool hasNul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// Compares three sources with each other: the summary returned by the writer, the sizes stated in
// this test, and the files on disk. The ASSERT on the look-up must come before size is
// dereferenced. A failed ASSERT leaves only this function, not the test that called it.
void checkFiles(const Sample& s) {
    ASSERT_EQ(s.summary.tables.size(), 32u);
    for (const TableSummary& t : s.summary.tables) {
        SCOPED_TRACE(t.name);
        const auto size = kRecordSizes.find(t.name);
        ASSERT_NE(size, kRecordSizes.end());
        EXPECT_EQ(t.recordSize, size->second);
        EXPECT_EQ(sampleRecordSize(t.name), size->second);
        const std::string bytes = readFile(s.dataDir() + t.name + ".dat");
        EXPECT_EQ(bytes.size() % size->second, 0u);
        EXPECT_EQ(bytes.size() / size->second, t.slots);
        EXPECT_GE(t.live, 1u);
    }
}

void checkHeaders(const Sample& s) {
    for (const TableSummary& t : s.summary.tables) {
        SCOPED_TRACE(t.name);
        const TableView& v = s[t.name];
        std::uint64_t live = 0;
        for (std::size_t n = 1; n <= v.slots(); ++n) {
            // The ID equals the slot number in removed slots too: slot 3 holds 0x80000003 when
            // live and 0x00000003 once removed.
            ASSERT_EQ(v.u32(n, 0) & ~kLive, n) << "slot " << n;
            if (v.live(n)) {
                ++live;
            } else {
                // Past the 4 header bytes a removed record must be all zero, so none of its former
                // contents remain.
                ASSERT_EQ(v.record(n).substr(4), std::string(t.recordSize - 4, '\0'))
                    << "removed slot " << n << " not zeroed";
            }
        }
        EXPECT_EQ(live, t.live);
    }
}

void checkLinks(const Sample& s) {
    for (const Link& link : kLinks) {
        SCOPED_TRACE(std::string(link.table) + " at " + std::to_string(link.offset));
        const TableView& from = s[link.table];
        const TableView& to = s[link.target];
        for (std::size_t n : from.liveSlots()) {
            const std::int32_t id = from.i32(n, link.offset);
            // Only live records are followed, so links in removed slots do not count. A link to a
            // removed slot fails just as one beyond the end of the target file does.
            if (!(link.zeroAllowed && id == 0)) {
                ASSERT_TRUE(to.hasLive(id)) << "record " << n << " names " << id;
            }
        }
    }
    // Vormerk2: Obj_Typ 1, 2, 3 name a film, DVD, box; Vormerk.Wert3 counts the entries.
    const TableView& entries = s["Vormerk2"];
    // Counts live entries by the list ID at offset 4. That this ID names a live list is already
    // checked through kLinks.
    std::map<std::int32_t, std::int32_t> perList;
    for (std::size_t n : entries.liveSlots()) {
        const std::int32_t typ = entries.i32(n, 8);
        // Both bounds are asserted before typ is used as an index: type 2 picks target[1], DVD,
        // while 0 or 4 would read outside the array.
        ASSERT_GE(typ, 1);
        ASSERT_LE(typ, 3);
        const char* target[] = {"Film", "DVD", "Box"};
        ASSERT_TRUE(s[target[typ - 1]].hasLive(entries.i32(n, 12))) << "Vormerk2 record " << n;
        ++perList[entries.i32(n, 4)];
    }
    const TableView& lists = s["Vormerk"];
    for (std::size_t n : lists.liveSlots()) {
        // A list without entries is not in the map yet; operator[] then adds it with 0, so its
        // stored count must be 0 as well.
        EXPECT_EQ(lists.i32(n, 12), perList[static_cast<std::int32_t>(n)]) << "Vormerk " << n;
    }
}

class SampleSizes : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SampleSizes, FilesHoldWholeRecordsAsPlanned) {
    const Sample& s = sampleOf(GetParam());
    checkFiles(s);
    // The plan for the same options must agree with what was really written, which lets other
    // tests use the plan alone for large sizes.
    EXPECT_EQ(s.summary, planSampleInstallation({GetParam(), 1}));
}

TEST_P(SampleSizes, HeadersCarryTheSlotNumberAndRemovedSlotsAreZeroed) {
    checkHeaders(sampleOf(GetParam()));
}

TEST_P(SampleSizes, LinkFieldsNameLiveRecordsOfTheirTable) {
    checkLinks(sampleOf(GetParam()));
}

// Walks the live records in file order and keeps one counter for each key, so groups may be
// interleaved but the positions within a group must rise without gaps. Three live records with key
// 5 must carry 1, 2 and 3, in that order.
TEST_P(SampleSizes, PositionsCountFromOneInEachGroup) {
    struct Group {
        const char* table;
        std::size_t keyOffset;
        std::size_t posOffset;
    };
    const Group groups[] = {
        {"Titel", 4, 73},         {"Film_Person", 4, 16},     {"Film_Fkt", 4, 12},
        {"Film_Genre", 4, 12},    {"Film_Bildformat", 4, 12}, {"Film_Untertitel", 4, 12},
        {"Film_Sprachen", 4, 16}, {"Film_Alias", 4, 12},      {"DVD_Film", 4, 12},
        {"DVD_Extras", 4, 12},    {"Box_Extras", 4, 12},      {"DVD_Box", 4, 16},
        {"Vormerk2", 4, 16},
    };
    const Sample& s = sampleOf(GetParam());
    for (const Group& g : groups) {
        SCOPED_TRACE(g.table);
        const TableView& v = s[g.table];
        const std::vector<std::size_t> live = v.liveSlots();
        std::map<std::int32_t, std::uint16_t> last;
        for (std::size_t n : live) {
            const std::uint16_t pos = v.u16(n, g.posOffset);
            // The last live Vormerk2 record is the exception: it holds the highest 16-bit value
            // instead of its running number. Skipping it leaves its group's counter untouched,
            // which does no harm as no live record follows.
            if (std::string_view(g.table) == "Vormerk2" && n == live.back()) {
                EXPECT_EQ(pos, 65535) << "the last Vormerk2 entry sits at the end";
                continue;
            }
            EXPECT_EQ(pos, ++last[v.i32(n, g.keyOffset)]) << "record " << n;
        }
    }
}

TEST_P(SampleSizes, EveryDvdLiesInOneBoxAndEveryFilmHasATitle) {
    const Sample& s = sampleOf(GetParam());
    // A multiset keeps duplicates, so a DVD placed in two boxes gives a count of 2 and fails; a
    // set would hide that. For titles a set is enough, since a film may have several.
    std::multiset<std::int32_t> boxed;
    for (std::size_t n : s["DVD_Box"].liveSlots()) {
        boxed.insert(s["DVD_Box"].i32(n, 8));
    }
    for (std::size_t n : s["DVD"].liveSlots()) {
        EXPECT_EQ(boxed.count(static_cast<std::int32_t>(n)), 1u) << "DVD " << n;
    }
    std::set<std::int32_t> titled;
    for (std::size_t n : s["Titel"].liveSlots()) {
        titled.insert(s["Titel"].i32(n, 4));
    }
    for (std::size_t n : s["Film"].liveSlots()) {
        EXPECT_TRUE(titled.count(static_cast<std::int32_t>(n))) << "film " << n;
    }
}

TEST_P(SampleSizes, TextsAreNulPaddedWindows1252) {
    const Sample& s = sampleOf(GetParam());
    for (const TextField& f : kTexts) {
        SCOPED_TRACE(f.table);
        const TableView& v = s[f.table];
        for (std::size_t n : v.liveSlots()) {
            const std::string_view text = v.field(n, f.offset, f.width);
            const std::size_t nul = text.find('\0');
            if (nul != std::string_view::npos) {
                // Everything from the first NUL to the end of the field must be NUL, so no
                // leftover bytes may follow a short text. A text without any NUL is allowed and
                // fills the field.
                EXPECT_EQ(text.substr(nul), std::string(f.width - nul, '\0')) << "record " << n;
            }
            for (std::size_t i = 0; i + 1 < text.size(); ++i) {
                const auto lead = static_cast<unsigned char>(text[i]);
                const auto next = static_cast<unsigned char>(text[i + 1]);
                // In UTF-8 the characters U+0080 to U+00FF become 0xc2 or 0xc3 followed by a byte
                // from 0x80 to 0xbf. An o umlaut is the single byte f6 in Windows-1252 but c3 b6
                // in UTF-8, so such a pair shows a text stored without conversion.
                EXPECT_FALSE((lead == 0xc3 || lead == 0xc2) && next >= 0x80 && next <= 0xbf)
                    << "UTF-8 sequence in record " << n;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SampleSizes, ::testing::ValuesIn(kSizes));

TEST(SampleDb, VersionRecordIsTheExpectedOne) {
    // The length is given because the literal contains NUL bytes, at the first of which the string
    // would otherwise end. The parts are the header 0x80000001, four 32-bit numbers 4, 0, 0, 1 and
    // eight bytes of text: 4 + 16 + 8 = 28.
    const std::string expected(
        "\x01\x00\x00\x80"
        "\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
        "20070406",
        28);
    for (std::uint64_t records : kSizes) {
        EXPECT_EQ(readFile(sampleOf(records).dataDir() + "DatenVersion.dat"), expected);
    }
}

TEST(SampleDb, ReferenceTablesHoldGermanEntriesAsWindows1252) {
    const Sample& s = sampleOf(20000);
    // Collects the distinct texts of a table whose text is 128 bytes wide at offset 4. Without a
    // NUL, find gives npos and substr keeps the whole field.
    auto entries = [&s](const char* table) {
        std::set<std::string> texts;
        for (std::size_t n : s[table].liveSlots()) {
            const std::string_view f = s[table].field(n, 4, 128);
            texts.emplace(f.substr(0, f.find('\0')));
        }
        return texts;
    };
    // The literal is split because a hex escape takes in all hex digits that follow, and the d of
    // the second half is one. The s after the same escape in the Sprachen entry is not, so that
    // literal can stay whole.
    EXPECT_TRUE(
        entries("Genre").count("Kom\xf6"
                               "die"));
    EXPECT_TRUE(entries("Genre").count("Drama"));
    EXPECT_TRUE(entries("Sprachen").count("Franz\xf6sisch"));
    EXPECT_TRUE(entries("Funktion").count("Regie"));
    EXPECT_TRUE(entries("Verpackung").count("Steelbook"));
    EXPECT_TRUE(entries("Tonformate").count("DTS 5.1"));
    EXPECT_TRUE(entries("Bildformate").count("2,35:1"));

    // All texts are joined, so each byte has to occur somewhere in the database, not in every
    // table.
    std::string all;
    for (const TextField& f : kTexts) {
        for (std::size_t n : s[f.table].liveSlots()) {
            all += s[f.table].field(n, f.offset, f.width);
        }
    }
    for (const char c : std::string("\xe4\xf6\xfc\xdf\xc4\xd6\xdc\xe9")) {
        // The unary plus promotes the byte to int, so the message shows a number such as 233
        // rather than a raw character.
        EXPECT_NE(all.find(c), std::string::npos) << "no byte " << +static_cast<unsigned char>(c);
    }
}

TEST(SampleDb, EdgeValuesArePresent) {
    const Sample& s = sampleOf(20000);
    // In each of these fields at least one live text must use the full width, so that readers of
    // the sample meet a text that has no terminator and must stop at the width.
    const TextField filled[] = {
        {"Extras", 4, 128}, {"TagStempel", 5, 128}, {"Filter", 13, 128}, {"Titel", 9, 64},
        {"Person", 6, 64},  {"DVD", 8, 64},         {"Box", 4, 16},      {"Box", 20, 64},
    };
    for (const TextField& f : filled) {
        bool full = false;
        for (std::size_t n : s[f.table].liveSlots()) {
            full = full || !hasNul(s[f.table].field(n, f.offset, f.width));
        }
        EXPECT_TRUE(full) << f.table << " at " << f.offset << ": no text fills the field";
    }

    // Two numeric extremes must occur: a byte of 0xff at offset 8 of Filter, and a 32-bit value at
    // offset 76 of DVD with its top bit set, which would read as negative if taken as signed.
    bool tpFF = false, snTopBit = false;
    for (std::size_t n : s["Filter"].liveSlots()) {
        tpFF = tpFF || s["Filter"].u8(n, 8) == 0xff;
    }
    for (std::size_t n : s["DVD"].liveSlots()) {
        snTopBit = snTopBit || (s["DVD"].u32(n, 76) & 0x80000000u) != 0;
    }
    EXPECT_TRUE(tpFF);
    EXPECT_TRUE(snTopBit);

    int removedTables = 0;
    for (const TableSummary& t : s.summary.tables) {
        removedTables += t.freeSlots() > 0 ? 1 : 0;
        EXPECT_LT(t.slots, 1'000'000u) << t.name << ": 7-digit IDs only in large samples";
    }
    EXPECT_GE(removedTables, 24) << "most tables carry removed slots";
}

TEST(SampleDb, BoxCodesAreValidEansWithAFewLongAndShortOnes) {
    const Sample& s = sampleOf(20000);
    // Weights run 3, 1, 3 and so on from the digit before the check digit leftwards, so the rule
    // holds for any code length; 4 - weight switches between the two. For 1234567890128 the
    // weighted sum is 92, and 10 - 2 gives the check digit 8. The outer modulo turns 10 into 0
    // when the sum is a multiple of ten.
    auto checkDigitOk = [](std::string_view code) {
        unsigned sum = 0, weight = 3;
        for (std::size_t i = code.size() - 1; i-- > 0;) {
            sum += static_cast<unsigned>(code[i] - '0') * weight;
            weight = 4 - weight;
        }
        return static_cast<unsigned>(code.back() - '0') == (10 - sum % 10) % 10;
    };
    int ean13 = 0, sixteen = 0, shorter = 0;
    for (std::size_t n : s["Box"].liveSlots()) {
        std::string_view ean = s["Box"].field(n, 4, 16);
        ean = ean.substr(0, ean.find('\0'));
        // A 16-digit code fills the field; only its first 13 digits are checked as an EAN, the
        // last three are dropped before the tests below.
        if (ean.size() == 16) {
            ++sixteen;
            ean = ean.substr(0, 13);
        } else if (ean.size() == 13) {
            ++ean13;
        } else {
            ++shorter;
        }
        // Asserted before the check digit is computed, because subtracting '0' means something
        // only for digits.
        ASSERT_EQ(ean.find_first_not_of("0123456789"), std::string_view::npos) << ean;
        EXPECT_TRUE(checkDigitOk(ean)) << ean;
    }
    EXPECT_GT(ean13, 10 * (sixteen + shorter));
    EXPECT_GT(sixteen, 0);
    EXPECT_GT(shorter, 0);
}

TEST(SampleDb, LargeSamplesGiveTheLastFilmsSevenDigitIds) {
    // The boundary is tested from both sides: one record fewer keeps the Film slots below
    // 1,000,000, and the sample below passes it.
    EXPECT_LT(planSampleInstallation({999'999, 1}).find("Film")->slots, 1'000'000u);

    // Kept local instead of going through sampleOf, so the loaded tables are released when the
    // test ends.
    const Sample s(SampleOptions{1'000'000, 3});
    checkHeaders(s);
    checkLinks(s);
    const TableView& film = s["Film"];
    const std::vector<std::size_t> live = film.liveSlots();
    ASSERT_GE(live.back(), 1'000'000u);
    EXPECT_LT(live.front(), 1'000'000u);
    bool linked = false;
    for (std::size_t n : s["DVD_Film"].liveSlots()) {
        linked = linked || s["DVD_Film"].i32(n, 8) >= 1'000'000;
    }
    EXPECT_TRUE(linked) << "a DVD holds a film with a 7-digit ID";
}

TEST(SampleDb, SameSeedGivesSameBytesOtherSeedOthers) {
    const Sample a(SampleOptions{2000, 7});
    const Sample b(SampleOptions{2000, 7});
    const Sample c(SampleOptions{2000, 8});
    // A different seed may change the contents but not the number of slots and live records of a
    // table.
    EXPECT_EQ(a.summary, c.summary);
    int differing = 0;
    for (const auto& [name, size] : kRecordSizes) {
        const std::string bytesA = readFile(a.dataDir() + name + ".dat");
        EXPECT_EQ(bytesA, readFile(b.dataDir() + name + ".dat")) << name;
        differing += bytesA != readFile(c.dataDir() + name + ".dat") ? 1 : 0;
    }
    // Not every table has to differ between seeds; 15 of the 32 are enough.
    EXPECT_GE(differing, 15);
}

TEST(SampleDb, RecordsSpreadOverTheTables) {
    const char* linkTables[] = {"Box_Extras",  "DVD_Box",         "DVD_Extras",      "DVD_Film",
                                "Film_Alias",  "Film_Bildformat", "Film_Fkt",        "Film_Genre",
                                "Film_Person", "Film_Sprachen",   "Film_Untertitel", "Vormerk2"};
    struct Case {
        std::uint64_t records;
        std::uint64_t lowest, highest;  // total live records
    } cases[] = {
        {30, 30, 60}, {300, 270, 330}, {20000, 19000, 21000}, {2'000'000, 1'950'000, 2'050'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        const SampleSummary plan = planSampleInstallation({c.records, 1});
        const std::uint64_t total = plan.totalLive();
        EXPECT_GE(total, c.lowest);
        EXPECT_LE(total, c.highest);
        for (const TableSummary& t : plan.tables) {
            EXPECT_GE(t.live, 1u) << t.name;
        }
        if (c.records >= 20000) {
            std::uint64_t links = 0;
            for (const char* name : linkTables) {
                links += plan.find(name)->live;
            }
            // Whole-number arithmetic avoids rounding: links must be more than half of the total,
            // and no table may exceed 12 percent. With a total of 20000 that is at most 2400
            // records in one table.
            EXPECT_GT(links * 2, total) << "link tables hold most records";
            for (const TableSummary& t : plan.tables) {
                EXPECT_LE(t.live * 100, total * 12) << t.name;
            }
        }
    }
}

TEST(SampleDb, RewritingReplacesTheTableFiles) {
    TempDir dir;
    writeSampleInstallation(dir.path(), {20000, 1});
    // The same directory under another spelling, and without a slash at its end. The files are now
    // far smaller than the first ones, so a file that was overwritten but not cut would show up by
    // its size.
    const SampleSummary small = writeSampleInstallation(dir.path() + "Daten/..", {30, 1});
    for (const TableSummary& t : small.tables) {
        EXPECT_EQ(readFile(dir.path() + "Daten/" + t.name + ".dat").size(), t.slots * t.recordSize)
            << t.name;
    }
}

TEST(SampleDb, FailuresThrow) {
    TempDir dir;
    // A regular file takes the name of the data directory, so that directory cannot be made.
    writeFile(dir.path() + "Daten", "not a directory");
    EXPECT_THROW(writeSampleInstallation(dir.path(), {30, 1}), std::system_error);
    EXPECT_THROW(planSampleInstallation({std::uint64_t{1} << 40, 1}), std::length_error);
    EXPECT_EQ(sampleRecordSize("Filme"), 0u);
}

// Runs the command; returns its exit status and stdout.
std::pair<int, std::string> run(const std::string& args) {
    // The arguments go through the shell unquoted, so paths must not hold spaces or special
    // characters. Error output is discarded and only stdout is returned.
    const std::string command = std::string(ZELVO_SAMPLE_DB_COMMAND) + " " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen failed");
    }
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, which no expected code matches.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(SampleDbCommand, WritesAndSummarisesWithHonestExitCodes) {
    TempDir dir;
    const auto [status, out] = run("--records 500 --seed 4 " + dir.path() + "inst");
    EXPECT_EQ(status, 0);
    const SampleSummary plan = planSampleInstallation({500, 4});
    EXPECT_NE(out.find("total"), std::string::npos);
    char line[64];
    const TableSummary& film = *plan.find("Film_Person");
    // Rebuilds the command's table row: the name padded to 16 characters, then live records and
    // free slots right-aligned in 10. A change to the command's column widths must be repeated
    // here.
    std::snprintf(line, sizeof line, "%-16s %10llu %10llu", "Film_Person",
                  static_cast<unsigned long long>(film.live),
                  static_cast<unsigned long long>(film.freeSlots()));
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(readFile(dir.path() + "inst/Daten/Film_Person.dat").size(), film.slots * 18);

    EXPECT_EQ(run("--help").first, 0);
    // Exit code 2 stands for wrong arguments, here a count that is no number and a missing
    // directory; 1 stands for a failure while writing, forced below by a plain file where the
    // directory should be.
    EXPECT_EQ(run("--records many " + dir.path()).first, 2);
    EXPECT_EQ(run("").first, 2);
    writeFile(dir.path() + "blocked", "");
    EXPECT_EQ(run(dir.path() + "blocked").first, 1);
}

}  // namespace
