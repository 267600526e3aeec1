#include "export/table_writers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "export/decimal.h"
#include "export/windows1252.h"
#include "shell/log.h"

namespace {

// Rows are written in chunks of about this size.
constexpr std::size_t kChunkSize = 1 << 18;

// The report: headings, then one record line per row (lines end in a line
// feed; the output writes them in text mode).
class ReportWriter : public RowVisitor {
  public:
    ReportWriter(int number, TextEncoding encoding, Output& out)
        : format_(compiledLineFormat(number)),
          utf8_(encoding == TextEncoding::utf8),
          out_(out),
          chunk_(std::make_unique_for_overwrite<char[]>(kChunkSize + kMaxLineLength)) {
        const TableRow& row = tableRow(number);
        const std::string ruler(static_cast<std::size_t>(row.rulerLength), '-');
        std::string headings;
        formatLogLine(headings, "%s", ruler.c_str());
        formatLogLine(headings, "%s", row.banner);
        formatLogLine(headings, "%s", row.header);
        formatLogLine(headings, "%s", ruler.c_str());
        out_.write(headings);
    }

    void row(std::span<const FormatArg> values) override {
        char* end = format_.formatLine(chunk_.get() + used_, values, kMaxLineLength - 1);
        used_ = static_cast<std::size_t>(end - chunk_.get());
        if (used_ >= kChunkSize) {
            flush();
        }
    }
    void endOfRows() override { flush(); }

  private:
    void flush() {
        if (used_ == 0) {
            return;
        }
        const std::string_view lines(chunk_.get(), used_);
        if (utf8_) {
            // Every byte outside the texts is ASCII: converting the whole
            // lines converts their texts and leaves the rest as it is.
            utf8Lines_.clear();
            appendUtf8(utf8Lines_, lines);
            out_.write(utf8Lines_);
        } else {
            out_.write(lines);
        }
        used_ = 0;
    }

    const LineFormat& format_;
    bool utf8_;
    Output& out_;
    std::unique_ptr<char[]> chunk_;  // room for one more line beyond kChunkSize
    std::size_t used_ = 0;
    std::string utf8Lines_;
};

// A chunk of output written straight into memory: room(n) makes room for n
// more bytes and returns where they go; commit(end) takes them in.
class Chunk {
  public:
    explicit Chunk(Output& out) : out_(out) {}

    char* room(std::size_t n) {
        if (used_ + n > capacity_) {
            flush();
            if (n > capacity_) {
                capacity_ = std::max(n, kChunkSize);
                bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
            }
        }
        return bytes_.get() + used_;
    }
    void commit(char* end) {
        used_ = static_cast<std::size_t>(end - bytes_.get());
        if (used_ >= kChunkSize) {
            flush();
        }
    }
    void append(std::string_view text) {
        char* p = room(text.size());
        std::memcpy(p, text.data(), text.size());
        commit(p + text.size());
    }
    void flush() {
        if (used_ > 0) {
            out_.write({bytes_.get(), used_});
            used_ = 0;
        }
    }

  private:
    Output& out_;
    std::size_t capacity_ = 2 * kChunkSize;
    std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
    std::size_t used_ = 0;
};

// The bytes that a text is written with as they are, one flag each.
using ByteSet = std::array<bool, 256>;

template <class Keep>
constexpr ByteSet bytesWhere(Keep keep) {
    ByteSet set{};
    for (unsigned c = 0; c < set.size(); ++c) {
        set[c] = keep(c);
    }
    return set;
}

// Where the run of bytes in set that starts at from ends in text.
inline std::size_t endOfRun(std::string_view text, std::size_t from, const ByteSet& set) {
    while (from < text.size() && set[static_cast<unsigned char>(text[from])]) {
        ++from;
    }
    return from;
}

// Copies the run of bytes in set that starts at from; returns its end.
inline std::size_t copyRun(char*& p, std::string_view text, std::size_t from, const ByteSet& set) {
    const std::size_t end = endOfRun(text, from, set);
    std::memcpy(p, text.data() + from, end - from);
    p += end - from;
    return end;
}

// Writes a Windows-1252 byte as it is, or as its UTF-8 character.
inline char* writeByte(char* p, unsigned char c, bool utf8) {
    if (c < 0x80 || !utf8) {
        *p++ = static_cast<char>(c);
        return p;
    }
    const Utf8Char& u = utf8Char(c);
    std::memcpy(p, u.bytes, 3);
    return p + u.length;
}

// The bytes that make a CSV field quoted, and those written as they are,
// in Windows-1252 and in UTF-8.
constexpr bool csvQuotable(unsigned c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}
constexpr ByteSet kCsvAsStored = bytesWhere([](unsigned c) { return !csvQuotable(c); });
constexpr ByteSet kCsvAscii = bytesWhere([](unsigned c) { return c < 0x80 && !csvQuotable(c); });

// The bytes of a text that a JSON string holds as they are.
constexpr ByteSet kJsonAscii =
    bytesWhere([](unsigned c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; });

// RFC 4180: a header row of the column names, then one row per record;
// fields separated by commas, rows ended by CR LF; a field holding a comma,
// a double quote, CR or LF is enclosed in double quotes, with its double
// quotes doubled; no other field is quoted.
class CsvWriter : public RowVisitor {
  public:
    CsvWriter(int number, TextEncoding encoding, Output& out)
        : columns_(tableColumns(number)), utf8_(encoding == TextEncoding::utf8), chunk_(out) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            char* p = chunk_.room(4 * columns_[i].name.size() + 4);
            if (i > 0) {
                *p++ = ',';
            }
            chunk_.commit(writeField(p, columns_[i].name));
        }
        chunk_.append("\r\n");
        chunk_.flush();
    }

    void row(std::span<const FormatArg> values) override {
        std::size_t bound = 2;
        for (const Column& column : columns_) {
            bound += 1 + (column.kind == ColumnKind::integer
                              ? decimal::kMaxChars
                              : 2 + 6 * std::strlen(values[column.value].text));
        }
        char* p = chunk_.room(bound);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) {
                *p++ = ',';
            }
            const FormatArg& value = values[columns_[i].value];
            p = columns_[i].kind == ColumnKind::integer ? decimal::write(p, value.integer)
                                                        : writeField(p, value.text);
        }
        *p++ = '\r';
        *p++ = '\n';
        chunk_.commit(p);
    }
    void endOfRows() override { chunk_.flush(); }

  private:
    // Room: at most 6 bytes for each byte of field, and 2.
    char* writeField(char* p, std::string_view field) {
        const ByteSet& plain = utf8_ ? kCsvAscii : kCsvAsStored;
        std::size_t i = copyRun(p, field, 0, plain);
        if (i == field.size()) {
            return p;  // most fields: nothing to quote or convert
        }
        const bool quoted = endOfRun(field, i, kCsvAsStored) < field.size();
        if (quoted) {
            // The field again, behind its opening quote.
            p -= i;
            std::memmove(p + 1, p, i);
            *p = '"';
            p += i + 1;
        }
        while (i < field.size()) {
            const auto c = static_cast<unsigned char>(field[i++]);
            if (c == '"') {
                *p++ = '"';
            }
            p = writeByte(p, c, utf8_);
            i = copyRun(p, field, i, plain);
        }
        if (quoted) {
            *p++ = '"';
        }
        return p;
    }

    const std::vector<Column>& columns_;
    bool utf8_;
    Chunk chunk_;
};

// One array per table, one object per record and line, keys in column order,
// integers as numbers, texts as UTF-8 strings; lines end in LF.
class JsonWriter : public RowVisitor {
  public:
    JsonWriter(int number, Output& out) : columns_(tableColumns(number)), chunk_(out) {
        // The keys with their quotes and colons, made once.
        for (const Column& column : columns_) {
            std::string key(6 * column.name.size() + 3, '\0');
            char* p = key.data();
            *p++ = '"';
            p = writeString(p, column.name);
            *p++ = '"';
            *p++ = ':';
            const auto length = static_cast<std::size_t>(p - key.data());
            key.resize(std::max(length, Key::kPadded), '\0');
            keys_.push_back({std::move(key), length});
        }
        chunk_.append("[");
        chunk_.flush();
    }

    void row(std::span<const FormatArg> values) override {
        std::size_t bound = 4;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            bound += 1 + std::max(keys_[i].length, Key::kPadded) +
                     (columns_[i].kind == ColumnKind::integer
                          ? decimal::kMaxChars
                          : 2 + 6 * std::strlen(values[columns_[i].value].text));
        }
        char* p = chunk_.room(bound);
        if (rows_++ > 0) {
            *p++ = ',';
        }
        *p++ = '\n';
        *p++ = '{';
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) {
                *p++ = ',';
            }
            const Key& key = keys_[i];
            if (key.length <= Key::kPadded) {
                std::memcpy(p, key.text.data(), Key::kPadded);  // one fixed-size copy
            } else {
                std::memcpy(p, key.text.data(), key.length);
            }
            p += key.length;
            const FormatArg& value = values[columns_[i].value];
            if (columns_[i].kind == ColumnKind::integer) {
                p = decimal::write(p, value.integer);
            } else {
                *p++ = '"';
                p = writeString(p, value.text);
                *p++ = '"';
            }
        }
        *p++ = '}';
        chunk_.commit(p);
    }
    void endOfRows() override {
        chunk_.append(rows_ == 0 ? "]\n" : "\n]\n");
        chunk_.flush();
    }

  private:
    // A JSON string's content, from Windows-1252 bytes: the quote, the
    // backslash and every control character below U+0020 escaped (\n, \r,
    // \t by name, the rest as \u00XX); everything else as UTF-8. Room: at
    // most 6 bytes for each byte of text.
    static char* writeString(char* p, std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (std::size_t i = copyRun(p, text, 0, kJsonAscii); i < text.size();
             i = copyRun(p, text, i, kJsonAscii)) {
            const auto c = static_cast<unsigned char>(text[i++]);
            if (c >= 0x20 && c != '"' && c != '\\') {
                p = writeByte(p, c, true);
                continue;
            }
            *p++ = '\\';
            switch (c) {
                case '"':
                case '\\':
                    *p++ = static_cast<char>(c);
                    break;
                case '\n':
                    *p++ = 'n';
                    break;
                case '\r':
                    *p++ = 'r';
                    break;
                case '\t':
                    *p++ = 't';
                    break;
                default:
                    *p++ = 'u';
                    *p++ = '0';
                    *p++ = '0';
                    *p++ = kHex[c >> 4];
                    *p++ = kHex[c & 0xf];
            }
        }
        return p;
    }

    const std::vector<Column>& columns_;
    // A key with its quotes and colon, NUL-padded to at least kPadded bytes.
    struct Key {
        static constexpr std::size_t kPadded = 32;
        std::string text;
        std::size_t length;
    };
    std::vector<Key> keys_;
    std::size_t rows_ = 0;
    Chunk chunk_;
};

}  // namespace

std::unique_ptr<RowVisitor> makeTableWriter(int number, ExportFormat format, TextEncoding encoding,
                                            Output& out) {
    switch (format) {
        case ExportFormat::csv:
            return std::make_unique<CsvWriter>(number, encoding, out);
        case ExportFormat::json:
            return std::make_unique<JsonWriter>(number, out);
        case ExportFormat::report:
            break;
    }
    return std::make_unique<ReportWriter>(number, encoding, out);
}

const char* fileExtension(ExportFormat format) {
    switch (format) {
        case ExportFormat::csv:
            return ".csv";
        case ExportFormat::json:
            return ".json";
        case ExportFormat::report:
            break;
    }
    return ".log";
}
