#include <memory>
#include <string>

#include "export/formats.h"
#include "export/table_rows.h"
#include "export/windows1252.h"
#include "shell/log.h"
#include "shell/text_mode.h"

namespace {

// The report, a CR LF file: headings, then one record line per row.
class ReportWriter : public LineWriter {
  public:
    ReportWriter(ListedTable table, TextEncoding encoding, Output& out)
        : LineWriter(LineKind::report, out), utf8_(encoding == TextEncoding::utf8) {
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

  private:
    void writeLines(std::string_view lines) override {
        if (!utf8_) {
            out_.write(lines);
            return;
        }
        // Every byte outside the texts is ASCII: converting the whole lines
        // converts their texts and leaves the rest as it is.
        utf8Lines_.clear();
        appendUtf8(utf8Lines_, lines);
        out_.write(utf8Lines_);
    }

    bool utf8_;
    std::string utf8Lines_;
};

}  // namespace

std::unique_ptr<TableWriter> makeReportWriter(ListedTable table, TextEncoding encoding,
                                              Output& out) {
    return std::make_unique<ReportWriter>(table, encoding, out);
}
