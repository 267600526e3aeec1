#include <memory>
#include <string>

#include "export/formats.h"
#include "export/table_rows.h"
#include "export/windows1252.h"
#include "export/writer_support.h"
#include "shell/log.h"
#include "shell/text_mode.h"

namespace {

using writer::kChunkSize;

// The report, a CR LF file: headings, then one record line per row, written
// by the code compiled for the table's line into a chunk of memory.
class ReportWriter : public TableWriter, private LineChunk {
  public:
    ReportWriter(ListedTable table, TextEncoding encoding, Output& out)
        : utf8_(encoding == TextEncoding::utf8),
          out_(out),
          chunk_(std::make_unique_for_overwrite<char[]>(kChunkSize + kRecordLineRoom)) {
        next = chunk_.get();
        full = chunk_.get() + kChunkSize;
        const TableRow& row = tableRow(table);
        const std::string ruler(static_cast<std::size_t>(row.rulerLength), '-');
        std::string headings;
        formatLogLine(headings, "%s", ruler.c_str());
        formatLogLine(headings, "%s", row.banner);
        formatLogLine(headings, "%s", row.header);
        formatLogLine(headings, "%s", ruler.c_str());
        TextModeBuffer buffer;
        out_.write(toTextMode(headings, buffer));
    }

    TableScan write(const TableRow& row, Tabelle& table) override {
        return row.writeLines(table, *this);
    }

  private:
    void flush() override {
        const std::string_view lines(chunk_.get(), static_cast<std::size_t>(next - chunk_.get()));
        next = chunk_.get();
        if (lines.empty()) {
            return;
        }
        if (utf8_) {
            // Every byte outside the texts is ASCII: converting the whole
            // lines converts their texts and leaves the rest as it is.
            utf8Lines_.clear();
            appendUtf8(utf8Lines_, lines);
            out_.write(utf8Lines_);
        } else {
            out_.write(lines);
        }
    }

    bool utf8_;
    Output& out_;
    std::unique_ptr<char[]> chunk_;  // room for one more line beyond kChunkSize
    std::string utf8Lines_;
};

}  // namespace

std::unique_ptr<TableWriter> makeReportWriter(ListedTable table, TextEncoding encoding,
                                              Output& out) {
    return std::make_unique<ReportWriter>(table, encoding, out);
}
