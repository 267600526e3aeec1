#include <memory>
#include <string>

#include "export/formats.h"
#include "export/table_rows.h"
#include "export/windows1252.h"
#include "export/writer_support.h"
#include "shell/log.h"

namespace {

using writer::kChunkSize;

// The report: headings, then one record line per row, in text mode (lines
// are built ending in a line feed, written ending in CR LF).
class ReportWriter : public RowVisitor {
  public:
    ReportWriter(ListedTable table, TextEncoding encoding, Output& out)
        : format_(compiledLineFormat(table)),
          utf8_(encoding == TextEncoding::utf8),
          out_(out),
          chunk_(std::make_unique_for_overwrite<char[]>(kChunkSize + kMaxLineLength)) {
        const TableRow& row = tableRow(table);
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
    TextModeOutput out_;             // the report is a CR LF file
    std::unique_ptr<char[]> chunk_;  // room for one more line beyond kChunkSize
    std::size_t used_ = 0;
    std::string utf8Lines_;
};

}  // namespace

std::unique_ptr<RowVisitor> makeReportWriter(ListedTable table, TextEncoding encoding,
                                             Output& out) {
    return std::make_unique<ReportWriter>(table, encoding, out);
}
