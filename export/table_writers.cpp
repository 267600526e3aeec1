#include "export/table_writers.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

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

// The columns' values of each row, written into a chunk of text.
class ColumnWriter : public RowVisitor {
  protected:
    ColumnWriter(int number, Output& out) : columns_(tableColumns(number)), out_(out) {
        chunk_.reserve(kChunkSize + 4096);
    }

    void flushIfFull() {
        if (chunk_.size() >= kChunkSize) {
            flush();
        }
    }
    void flush() {
        if (!chunk_.empty()) {
            out_.write(chunk_);
            chunk_.clear();
        }
    }
    void appendInteger(std::int64_t value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        chunk_.append(digits, result.ptr);
    }

    const std::vector<Column>& columns_;
    Output& out_;
    std::string chunk_;
};

// RFC 4180: a header row of the column names, then one row per record;
// fields separated by commas, rows ended by CR LF; a field holding a comma,
// a double quote, CR or LF is enclosed in double quotes, with its double
// quotes doubled; no other field is quoted.
class CsvWriter : public ColumnWriter {
  public:
    CsvWriter(int number, TextEncoding encoding, Output& out)
        : ColumnWriter(number, out), utf8_(encoding == TextEncoding::utf8) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) {
                chunk_ += ',';
            }
            appendField(columns_[i].name);
        }
        chunk_ += "\r\n";
        flush();
    }

    void row(std::span<const FormatArg> values) override {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) {
                chunk_ += ',';
            }
            const FormatArg& value = values[columns_[i].value];
            if (columns_[i].kind == ColumnKind::integer) {
                appendInteger(value.integer);
            } else if (utf8_) {
                text_.clear();
                appendUtf8(text_, value.text);
                appendField(text_);
            } else {
                appendField(value.text);
            }
        }
        chunk_ += "\r\n";
        flushIfFull();
    }
    void endOfRows() override { flush(); }

  private:
    void appendField(std::string_view field) {
        if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
            chunk_ += field;
            return;
        }
        chunk_ += '"';
        for (const char c : field) {
            if (c == '"') {
                chunk_ += '"';
            }
            chunk_ += c;
        }
        chunk_ += '"';
    }

    bool utf8_;
    std::string text_;
};

// One array per table, one object per record and line, keys in column order,
// integers as numbers, texts as UTF-8 strings; lines end in LF.
class JsonWriter : public ColumnWriter {
  public:
    JsonWriter(int number, Output& out) : ColumnWriter(number, out) {
        // The keys with their quotes and colons, made once.
        for (const Column& column : columns_) {
            std::string key = "\"";
            appendEscaped(key, column.name);
            key += "\":";
            keys_.push_back(std::move(key));
        }
        chunk_ += '[';
        flush();
    }

    void row(std::span<const FormatArg> values) override {
        chunk_ += rows_++ == 0 ? "\n{" : ",\n{";
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) {
                chunk_ += ',';
            }
            chunk_ += keys_[i];
            const FormatArg& value = values[columns_[i].value];
            if (columns_[i].kind == ColumnKind::integer) {
                appendInteger(value.integer);
            } else {
                text_.clear();
                appendUtf8(text_, value.text);
                chunk_ += '"';
                appendEscaped(chunk_, text_);
                chunk_ += '"';
            }
        }
        chunk_ += '}';
        flushIfFull();
    }
    void endOfRows() override {
        chunk_ += rows_ == 0 ? "]\n" : "\n]\n";
        flush();
    }

  private:
    // A JSON string's content: the quote, the backslash and every control
    // character below U+0020 escaped; everything else as it is (UTF-8).
    static void appendEscaped(std::string& out, std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::size_t plain = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\') {
                continue;
            }
            out.append(text.data() + plain, i - plain);
            plain = i + 1;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default: {
                    const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
                    out.append(escape, sizeof escape);
                }
            }
        }
        out.append(text.data() + plain, text.size() - plain);
    }

    std::vector<std::string> keys_;
    std::size_t rows_ = 0;
    std::string text_;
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
