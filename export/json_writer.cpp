#include <memory>
#include <string_view>

#include "export/formats.h"
#include "export/table_rows.h"
#include "export/writer_support.h"

namespace {

using namespace writer;

// The bytes of a text that a JSON string holds as they are.
constexpr ByteSet kJsonAscii =
    bytesWhere([](unsigned c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; });

}  // namespace

char* writer::writeJsonString(char* p, std::string_view text, bool utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = copyRun(p, text, 0, kJsonAscii); i < text.size();
         i = copyRun(p, text, i, kJsonAscii)) {
        const auto c = static_cast<unsigned char>(text[i++]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            p = writeByte(p, c, !utf8);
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

namespace {

// One array per table, one object per record and line, keys in column order,
// integers as numbers, texts as UTF-8 strings; lines end in LF. Each object
// comes with the separator before it (",\n"), which the first one leaves out.
class JsonWriter : public LineWriter {
  public:
    explicit JsonWriter(Output& out) : LineWriter(LineKind::json, out) { out_.write("["); }

    TableScan write(const TableRow& row, Tabelle& table) override {
        const TableScan scan = LineWriter::write(row, table);
        out_.write(scan.records == 0 ? "]\n" : "\n]\n");
        return scan;
    }

  private:
    void writeLines(std::string_view lines) override {
        out_.write(first_ ? lines.substr(1) : lines);
        first_ = false;
    }

    bool first_ = true;
};

}  // namespace

std::unique_ptr<TableWriter> makeJsonWriter(ListedTable, TextEncoding, Output& out) {
    return std::make_unique<JsonWriter>(out);
}
