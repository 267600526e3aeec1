// Record lines compiled from their formats, against snprintf with the same
// format and the same fields, its line feeds then written as CR LF: every
// line of the catalogue and lines of every other shape the steps take, with
// values at the edges of each field (widths filled and overflowed, negative
// numbers, the extremes of each type, texts empty, full and with line feeds
// anywhere). The CSV rows and JSON objects compiled from the same lines
// against plain renderings of RFC 4180 and JSON (their files are read back
// by Python's csv and json modules in tests/cli).
#include "export/record_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "export/table_rows.h"
#include "export/windows1252.h"
#include "shell/text_mode.h"
#include "store/catalogue.h"

namespace {

const std::int32_t kSigned[] = {0,  1,      7,       99999,   999999, 1000000,  INT_MAX,
                                -1, -99999, -100000, INT_MIN, 9999,   123456789};
const std::uint8_t kBytes[] = {0, 1, 9, 10, 99, 100, 255};
const std::uint16_t kShorts[] = {0, 1, 9, 99, 999, 9999, 10000, 65535};
const std::uint32_t kUnsigned[] = {0u,         1u,          999999u,     1000000u,
                                   99999999u,  100000000u,  2147483648u, 4294967295u,
                                   999999999u, 1000000000u, 4000000000u};

// Texts for a field of capacity characters: empty, short, full (no NUL in
// the field), with line feeds at its start, its end, at block edges, in a
// row, with what CSV quotes and JSON escapes, bytes above 0x7F, and a line
// feed after the NUL, which is not printed.
std::vector<std::string> edgeTexts(std::size_t capacity) {
    std::vector<std::string> texts = {"",
                                      "a",
                                      "\n",
                                      "Zeile 1\r\nZeile 2",
                                      "\n\n\n",
                                      "Krimi, Thriller",
                                      "der \"Pate\"",
                                      "C:\\Filme\tneu\x1f\x7f",
                                      "M\xFC"
                                      "nchen \xDF\x80\xFF",
                                      std::string("ab\0\ncd", 6)};
    texts.push_back(std::string(capacity, 'x'));
    texts.push_back(std::string(capacity - 1, 'y') + '\n');
    texts.push_back('\n' + std::string(capacity - 1, 'z'));
    std::string everyFifteenth;
    for (std::size_t i = 0; i < capacity; ++i) {
        everyFifteenth += i % 15 == 14 ? '\n' : static_cast<char>('a' + i % 26);
    }
    texts.push_back(everyFifteenth);
    for (const std::size_t at : {std::size_t{15}, std::size_t{16}, std::size_t{17}}) {
        if (at < capacity) {
            texts.push_back(std::string(at, 'k') + '\n');
        }
    }
    texts.push_back(std::string(capacity, '\n'));
    // Bytes from 0x80 on, which UTF-8 writes in two or three bytes: every
    // one of them up to the capacity, one at each block boundary, and
    // converted blocks before a byte that makes the field quoted.
    std::string high;
    for (std::size_t i = 0; i < capacity; ++i) {
        high += static_cast<char>(0x80 + i % 128);
    }
    texts.push_back(high);
    texts.push_back(std::string(capacity, '\x80'));
    texts.push_back(std::string(capacity - 1, '\xE4') + ',');
    for (const std::size_t at : {std::size_t{15}, std::size_t{16}, std::size_t{17}}) {
        if (at + 1 < capacity) {
            texts.push_back(std::string(at, 'k') + "\xE4\"");
        }
    }
    return texts;
}

// Sets the field that value names to edge value k of its type.
template <auto Value, class Record>
void setEdge(Record& record, std::size_t k) {
    if constexpr (std::is_member_object_pointer_v<decltype(Value)>) {
        using T = MemberType<Value>;
        auto pick = [k](const auto& values) { return values[k % std::size(values)]; };
        if constexpr (kIsText<T>) {
            constexpr std::size_t kCapacity = std::extent_v<T> - 1;
            const std::vector<std::string> texts = edgeTexts(kCapacity);
            const std::string& text = texts[k % texts.size()];
            char* field = record.*Value;
            std::memset(field, 0, kCapacity + 1);
            std::memcpy(field, text.data(), std::min(text.size(), kCapacity));
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            record.*Value = pick(kSigned);
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
            record.*Value = pick(kBytes);
        } else if constexpr (std::is_same_v<T, std::uint16_t>) {
            record.*Value = pick(kShorts);
        } else {
            record.*Value = pick(kUnsigned);
        }
    }
}

// Value K of a line as the type its conversion reads.
template <auto P, std::size_t K, auto Value, class Record>
auto printfArg(const Record& record) {
    if constexpr (!std::is_member_object_pointer_v<decltype(Value)>) {
        return int{Value};
    } else {
        constexpr std::size_t kStep = [] {
            for (std::size_t s = 0; s < P.count; ++s) {
                if (P.steps[s].conversion != '\0' && P.steps[s].value == K) {
                    return s;
                }
            }
            return P.count;
        }();
        static_assert(kStep < P.count, "every field is printed");
        constexpr recordline::Step kConversion = P.steps[kStep];
        if constexpr (kConversion.conversion == 's') {
            return static_cast<const char*>(record.*Value);
        } else if constexpr (kConversion.conversion == 'd' || kConversion.conversion == 'i') {
            if constexpr (kConversion.longArg) {
                return long{record.*Value};
            } else {
                return int{record.*Value};
            }
        } else {
            return unsigned{record.*Value};
        }
    }
}

// The oracle: snprintf's line in text mode.
template <auto P, auto... Values, class Record, std::size_t... K>
std::string viaSnprintf(const Record& record, const ReportLine<Values...>& line,
                        std::index_sequence<K...>) {
    const auto args = std::tuple{printfArg<P, K, Values>(record)...};
    char buffer[4096];
    const int n = std::apply(
        [&](auto... a) { return std::snprintf(buffer, sizeof buffer, line.format, a...); }, args);
    TextModeBuffer text;
    return std::string(toTextMode(std::string(buffer, static_cast<std::size_t>(n)) + '\n', text));
}

// What write(p) writes at p, in a buffer of exactly the room it may use:
// at most bound bytes, and up to kOvershoot beyond them; what lies beyond
// that must stay untouched.
template <class Write>
std::string written(std::size_t bound, Write write, const std::string& what) {
    const std::size_t room = bound + recordline::kOvershoot;
    constexpr char kGuard = '\xA5';
    std::vector<char> buffer(room + 64, kGuard);
    const char* end = write(buffer.data());
    const auto length = static_cast<std::size_t>(end - buffer.data());
    EXPECT_LE(length, bound) << what;
    for (std::size_t i = room; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], kGuard) << what << " wrote beyond its room at " << i;
    }
    return std::string(buffer.data(), length);
}

template <auto P, auto... Values, class Record>
std::string viaSteps(const Record& record, const ReportLine<Values...>& line) {
    return written(
        P.maxBytes, [&](char* p) { return recordline::write<P>(p, record, line); }, line.format);
}

// Every field through each of its edge values, fields offset against each
// other so that each line meets many combinations.
template <auto P, class Record, auto... Values>
void checkLine(const ReportLine<Values...>& line, const std::string& name) {
    for (std::size_t round = 0; round < 48; ++round) {
        Record record{};
        std::size_t field = 0;
        (setEdge<Values>(record, round + 5 * field++), ...);
        EXPECT_EQ(viaSteps<P>(record, line),
                  viaSnprintf<P>(record, line, std::index_sequence_for<decltype(Values)...>()))
            << name << " (" << line.format << "), round " << round;
    }
}

template <std::size_t I>
void checkCatalogueLine() {
    static constexpr const auto& kEntry = std::get<I>(kCatalogue);
    using Record = typename std::remove_cvref_t<decltype(kEntry)>::Record;
    checkLine<recordline::compile(kEntry.line), Record>(kEntry.line, kEntry.entry);
}

// A field of a record as text: an integer in plain decimal, a text up to
// its NUL.
template <auto Value, class Record>
std::string plainValue(const Record& record) {
    if constexpr (kIsText<MemberType<Value>>) {
        return record.*Value;
    } else {
        return std::to_string(record.*Value);
    }
}

// RFC 4180, plainly: a field with a comma, a quote, CR or LF in quotes, its
// quotes doubled.
std::string csvField(const std::string& text, bool utf8) {
    std::string field;
    for (const char c : text) {
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    if (utf8) {
        std::string converted;
        appendUtf8(converted, field);
        field = converted;
    }
    return text.find_first_of(",\"\r\n") == std::string::npos ? field : '"' + field + '"';
}

// A JSON string, plainly: quote, backslash and control characters escaped,
// the rest in UTF-8.
std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const char* named = c == '"'    ? "\\\""
                            : c == '\\' ? "\\\\"
                            : c == '\n' ? "\\n"
                            : c == '\r' ? "\\r"
                            : c == '\t' ? "\\t"
                                        : nullptr;
        if (named != nullptr) {
            json += named;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            appendUtf8(json, std::string_view(&c, 1));
        }
    }
    return json + '"';
}

// The CSV rows (both encodings) and the JSON objects of entry I for records
// of edge values.
template <std::size_t I, auto... Values>
void checkCatalogueRows(const ReportLine<Values...>& line) {
    static constexpr const auto& kEntry = std::get<I>(kCatalogue);
    using Record = typename std::remove_cvref_t<decltype(kEntry)>::Record;
    static constexpr auto kKeys = recordline::jsonKeys(kEntry.header, kEntry.line);
    const std::vector<Column>& columns = tableColumns(kEntry.table);
    for (std::size_t round = 0; round < 48; ++round) {
        Record record{};
        std::size_t field = 0;
        (setEdge<Values>(record, round + 5 * field++), ...);
        std::vector<std::pair<std::string, bool>> values;  // each field, and whether a text
        (
            [&] {
                if constexpr (std::is_member_object_pointer_v<decltype(Values)>) {
                    values.emplace_back(plainValue<Values>(record), kIsText<MemberType<Values>>);
                }
            }(),
            ...);
        ASSERT_EQ(values.size(), columns.size());
        for (const bool utf8 : {false, true}) {
            std::string row;
            for (const auto& [value, text] : values) {
                row += (row.empty() ? "" : ",") + (text ? csvField(value, utf8) : value);
            }
            EXPECT_EQ(written(
                          recordline::maxCsvBytes(kEntry.line),
                          [&](char* p) { return recordline::writeCsvRow(p, record, line, utf8); },
                          kEntry.entry),
                      row + "\r\n")
                << kEntry.entry << (utf8 ? " in UTF-8" : "") << ", round " << round;
        }
        std::string object = ",\n";
        for (std::size_t k = 0; k < values.size(); ++k) {
            object += (k == 0 ? "{\"" : ",\"") + columns[k].name +
                      "\":" + (values[k].second ? jsonString(values[k].first) : values[k].first);
        }
        EXPECT_EQ(written(
                      recordline::maxJsonBytes(kKeys, kEntry.line),
                      [&](char* p) { return recordline::writeJsonRow<kKeys>(p, record, line); },
                      kEntry.entry),
                  object + "}")
            << kEntry.entry << ", round " << round;
    }
}

// Fields of every kind a line prints, for lines of other shapes; t10 is a
// text whose capacity is no multiple of the steps' blocks.
struct Fields {
    std::int32_t s = 0;
    std::uint8_t b = 0;
    std::uint16_t h = 0;
    std::uint32_t u = 0;
    char t10[11] = {};
    char t16[17] = {};
    char t64[65] = {};
};

constexpr ReportLine<&Fields::s, &Fields::s, &Fields::s, &Fields::s, &Fields::s> kSignedShapes{
    "%ld|%-8ld|%8ld|%.3ld|%08.3ld"};
constexpr ReportLine<&Fields::s, &Fields::b, &Fields::h, &Fields::s, &Fields::h> kIntShapes{
    "%04d %02d %06d %d %1d"};
constexpr ReportLine<&Fields::s, &Fields::h, &Fields::b, &Fields::s, &Fields::s> kAlignedShapes{
    "%-5d|%5d|%.0d|%i|%-06d"};
constexpr ReportLine<&Fields::u, &Fields::u, &Fields::u, &Fields::u> kUnsignedShapes{
    "%032u %06u %u %012u"};
constexpr ReportLine<&Fields::u, &Fields::b, &Fields::u, &Fields::h> kHexShapes{
    "%02x %x %08X %-4x|"};
constexpr ReportLine<&Fields::s, 16, 16, &Fields::t64, &Fields::h> kPaddedText{
    "%06ld \"%*.*s\" %04d"};
constexpr ReportLine<&Fields::t64, &Fields::t64, &Fields::t64, &Fields::t64, -6, &Fields::t64>
    kTextShapes{"%s|%10s|%-10s|%.3s|%*s"};
constexpr ReportLine<&Fields::t10, &Fields::t16, &Fields::t10> kOtherTexts{"100%% %s %-20.5s [%s]"};

}  // namespace

TEST(RecordLine, EveryCatalogueLineMatchesSnprintf) {
    []<std::size_t... I>(std::index_sequence<I...>) {
        (checkCatalogueLine<I>(), ...);
    }
    (std::make_index_sequence<kExportedTableCount>());
}

TEST(RecordLine, EveryCatalogueLineAsCsvAndJson) {
    []<std::size_t... I>(std::index_sequence<I...>) {
        (checkCatalogueRows<I>(std::get<I>(kCatalogue).line), ...);
    }
    (std::make_index_sequence<kExportedTableCount>());
}

TEST(RecordLine, LinesOfOtherShapesMatchSnprintf) {
    checkLine<recordline::compile(kSignedShapes), Fields>(kSignedShapes, "signed");
    checkLine<recordline::compile(kIntShapes), Fields>(kIntShapes, "int");
    checkLine<recordline::compile(kAlignedShapes), Fields>(kAlignedShapes, "aligned");
    checkLine<recordline::compile(kUnsignedShapes), Fields>(kUnsignedShapes, "unsigned");
    checkLine<recordline::compile(kHexShapes), Fields>(kHexShapes, "hex");
    checkLine<recordline::compile(kPaddedText), Fields>(kPaddedText, "padded text");
    checkLine<recordline::compile(kTextShapes), Fields>(kTextShapes, "texts");
    checkLine<recordline::compile(kOtherTexts), Fields>(kOtherTexts, "other texts");
}

// The bound of a line is what its widest record takes: every text full of
// line feeds, every number at its most characters.
TEST(RecordLine, TheWidestRecordFillsTheBound) {
    constexpr auto kProgram = recordline::compile(kPaddedText);
    Fields widest;
    widest.s = INT_MIN;
    widest.h = 65535;
    std::memset(widest.t64, '\n', 64);
    const std::string line = viaSteps<kProgram>(widest, kPaddedText);
    EXPECT_EQ(line.size(), kProgram.maxBytes);
    std::string feeds;
    for (int i = 0; i < 16; ++i) {
        feeds += "\r\n";
    }
    EXPECT_EQ(line, "-2147483648 \"" + feeds + "\" 65535\r\n");
}

// The fixed-point digits, and plain digits, against snprintf: every value of
// up to six digits, and for seven to ten digits every power of ten and its
// neighbours and a spread of others.
template <int K>
void checkFixedDigits(std::uint32_t value) {
    char got[16];
    recordline::fixedDigits<K>(got, value);
    char want[16];
    std::snprintf(want, sizeof want, "%0*u", K, value);
    if (std::string(got, K) != want) {
        ADD_FAILURE() << K << " digits of " << value << ": " << std::string(got, K);
    }
    // The same value in plain digits, and negated as a signed field.
    const std::string plain = std::to_string(value);
    if (std::string(got, recordline::writePlain(got, value)) != plain) {
        ADD_FAILURE() << "plain digits of " << value;
    }
    if (value <= 2147483648u) {
        const auto negative = static_cast<std::int32_t>(0 - value);
        if (std::string(got, recordline::writePlain(got, negative)) !=
            std::to_string(std::int64_t{negative})) {
            ADD_FAILURE() << "plain digits of " << negative;
        }
    }
}

template <int... K>
void checkFixedDigitsOfEveryValue() {
    (
        [] {
            for (std::uint32_t v = 0; v < recordline::powerOfTen(K); ++v) {
                checkFixedDigits<K>(v);
            }
        }(),
        ...);
}

TEST(RecordLine, FixedDigitsOfEveryValueUpToSixDigits) {
    checkFixedDigitsOfEveryValue<1, 2, 3, 4, 5, 6>();
}

template <int K>
void checkFixedDigitsSpread() {
    const std::uint64_t limit = K == 10 ? std::uint64_t{1} << 32 : recordline::powerOfTen(K);
    std::vector<std::uint64_t> values = {0, limit - 1};
    for (std::uint64_t power = 1; power < limit; power *= 10) {
        for (const std::uint64_t near : {power - 1, power, power + 1}) {
            for (std::uint64_t digit = 1; digit <= 9 && digit * near < limit; ++digit) {
                values.push_back(digit * near);
            }
        }
    }
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 300000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        values.push_back(x % limit);
    }
    for (const std::uint64_t v : values) {
        checkFixedDigits<K>(static_cast<std::uint32_t>(v));
    }
}

TEST(RecordLine, FixedDigitsOfSevenToTenDigits) {
    checkFixedDigitsSpread<7>();
    checkFixedDigitsSpread<8>();
    checkFixedDigitsSpread<9>();
    checkFixedDigitsSpread<10>();
}
