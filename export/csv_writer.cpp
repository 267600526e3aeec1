#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

}  // namespace

char* writer::writeCsvField(char* p, std::string_view field, bool utf8) {
    const ByteSet& plain = utf8 ? kCsvAscii : kCsvAsStored;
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
        p = writeByte(p, c, utf8);
        i = copyRun(p, field, i, plain);
    }
    if (quoted) {
        *p++ = '"';
    }
    return p;
}

namespace {

// RFC 4180: a header row of the column names, then one row per record;
// fields separated by commas, rows ended by CR LF; a field holding a comma,
// a double quote, CR or LF is enclosed in double quotes, with its double
// quotes doubled; no other field is quoted.
class CsvWriter : public LineWriter {
  public:
    CsvWriter(ListedTable table, TextEncoding encoding, Output& out)
        : LineWriter(encoding == TextEncoding::utf8 ? LineKind::csvUtf8 : LineKind::csv, out) {
        std::string header;
        for (const Column& column : tableColumns(table)) {
            const std::size_t at = header.size();
            header.resize(at + 1 + 6 * column.name.size() + 2);
            char* p = header.data() + at;
            if (at > 0) {
                *p++ = ',';
            }
            header.resize(static_cast<std::size_t>(
                writeCsvField(p, column.name, encoding == TextEncoding::utf8) - header.data()));
        }
        out_.write(header + "\r\n");
    }
};

}  // namespace

std::unique_ptr<TableWriter> makeCsvWriter(ListedTable table, TextEncoding encoding, Output& out) {
    return std::make_unique<CsvWriter>(table, encoding, out);
}
