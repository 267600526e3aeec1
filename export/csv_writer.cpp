#include <cstring>
#include <memory>
#include <string_view>

#include "export/decimal.h"
#include "export/formats.h"
#include "export/table_rows.h"
#include "export/writer_support.h"

namespace {

using namespace writer;

// The bytes that make a CSV field quoted, and those written as they are,
// in Windows-1252 and in UTF-8.
constexpr bool csvQuotable(unsigned c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}
constexpr ByteSet kCsvAsStored = bytesWhere([](unsigned c) { return !csvQuotable(c); });
constexpr ByteSet kCsvAscii = bytesWhere([](unsigned c) { return c < 0x80 && !csvQuotable(c); });

// RFC 4180: a header row of the column names, then one row per record;
// fields separated by commas, rows ended by CR LF; a field holding a comma,
// a double quote, CR or LF is enclosed in double quotes, with its double
// quotes doubled; no other field is quoted.
class CsvWriter : public RowWriter {
  public:
    CsvWriter(ListedTable table, TextEncoding encoding, Output& out)
        : columns_(tableColumns(table)), utf8_(encoding == TextEncoding::utf8), chunk_(out) {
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

}  // namespace

std::unique_ptr<TableWriter> makeCsvWriter(ListedTable table, TextEncoding encoding, Output& out) {
    return std::make_unique<CsvWriter>(table, encoding, out);
}
