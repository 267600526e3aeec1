// The chosen tables as one spreadsheet workbook (Office Open XML, .xlsx),
// written with libxlsxwriter: first, when it is chosen, the film catalogue
// (export/film_catalogue.h) on a sheet "catalogue", then a sheet per listed
// table, named by its list
// entry, with the columns of the CSV format (a bold header row, frozen, with
// an autofilter over the table; integers as number cells, every text as a
// text cell in UTF-8; column widths fitted to the content), then a sheet
// zelvo_export of key/value texts about the export, a sheet zelvo_tables of
// what became of each exported table (name, file, records, status, cause)
// and a sheet zelvo_columns of what each column of those tables holds
// (table, column, type, meaning, references), as the SQLite file has them.
//
// Texts: the format's _xHHHH_ escapes carry what XML cannot (control
// characters other than tab and line feed; a carriage return, which an XML
// reader would turn into a line feed); an underscore that would start such
// an escape in a stored text is itself escaped (_x005F_), so that a reader
// gets the stored text back. An empty text is an empty cell.
//
// A sheet holds 1,048,576 rows: a table with more continues on sheets
// "<entry> (2)", "<entry> (3)" ..., each with the header row again.
//
// Memory stays flat: libxlsxwriter's constant-memory mode keeps one row at
// a time and puts each sheet's rows into a temporary file, which it creates
// in a folder of the program's own beside the target (a TemporaryFolder) and
// unlinks at once. The workbook goes into a temporary file beside the
// target (a SafeFile), renamed over it only when complete.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/formats.h"
#include "export/safe_file.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// One sheet of the workbook, written row by row: a header row, then rows
// of number and text cells. Rows beyond a sheet's capacity go on a sheet
// "<name> (2)" and so on, each with the header again.
class WorkbookSheet {
  public:
    WorkbookSheet(lxw_workbook* workbook, lxw_format* bold, std::string name,
                  std::vector<std::string> header);
    WorkbookSheet(const WorkbookSheet&) = delete;
    WorkbookSheet& operator=(const WorkbookSheet&) = delete;

    void number(std::size_t column, std::int64_t value);
    // text: UTF-8.
    void text(std::size_t column, std::string_view text);
    void endRow();
    // Fits the column widths and sets the autofilter of the last sheet;
    // false when a sheet could not be written.
    bool finish();

    std::size_t sheets() const { return sheets_; }
    bool failed() const { return failed_; }

  private:
    void startSheet();
    void closeSheet();
    void nextSheetWhenFull();
    void fit(std::size_t column, std::size_t width);

    lxw_workbook* workbook_;
    lxw_format* bold_;
    std::string name_;
    std::vector<std::string> header_;
    lxw_worksheet* sheet_ = nullptr;
    std::size_t sheets_ = 0;
    std::uint32_t row_ = 0;  // the row written next on the current sheet
    std::vector<std::size_t> widths_;
    std::string escaped_;
    bool full_ = false;  // the next cell goes on a new sheet
    bool failed_ = false;
};

class WorkbookExport : public DatabaseWriter {
  public:
    // cancel, when given, is polled while rows are written: once it is set,
    // the export stops and leaves nothing behind. sync: whether the file is
    // on the disk before it is put in place (SafeFile).
    explicit WorkbookExport(std::string target, const std::atomic<int>* cancel = nullptr,
                            Sync sync = Sync::toDisk);
    ~WorkbookExport() override;  // removes the temporary files unless the export was finished
    WorkbookExport(const WorkbookExport&) = delete;
    WorkbookExport& operator=(const WorkbookExport&) = delete;

    bool begin() override;
    // The sheet "catalogue" (or sheets), the workbook's first: a row per
    // film, NULL as an empty cell.
    bool takesCatalogue() const override { return true; }
    bool addCatalogue(const FilmCatalogue& catalogue) override;
    // Writes the table's sheet (or sheets), every row its scan hands over.
    TableScan addTable(ListedTable table, Tabelle& object, bool& written) override;
    std::size_t sheets(ListedTable table) const override;
    std::size_t rowsPerSheet() const override;
    // The sheets zelvo_export, zelvo_tables and zelvo_columns, then the
    // workbook is
    // written and renamed over the target.
    bool finish(const DatabaseInfo& info) override;
    const std::string& error() const override { return error_; }

    bool cancelled() const { return cancel_ != nullptr && cancel_->load() != 0; }

  private:
    bool fail(const std::string& what);
    void discard();
    bool flushSheets();

    std::string target_;
    const std::atomic<int>* cancel_;
    Sync sync_;
    std::unique_ptr<SafeFile> file_;
    std::unique_ptr<TemporaryFolder> scratch_;  // libxlsxwriter's temporary files
    lxw_workbook* workbook_ = nullptr;
    lxw_format* bold_ = nullptr;
    std::vector<std::pair<ListedTable, std::size_t>> sheets_;  // each table's sheet count
    std::size_t catalogueSheets_ = 0;  // the catalogue's sheet count; 0: not written
    std::string error_;
};

// Appends a text (UTF-8) to out with the _xHHHH_ escapes of a workbook's
// cells: for control characters other than tab and line feed, and for an
// underscore that begins an escape in the text (_xHHHH_, or a shorter one
// that a lenient reader takes for one).
void appendWorkbookText(std::string& out, std::string_view utf8);

namespace workbooktest {
// Test-only: a sheet holds this many rows, its header included; 0 gives
// back the format's 1,048,576.
void limitRows(std::size_t rows);
}  // namespace workbooktest
