/*
 * Writes an export as an .xlsx workbook through libxlsxwriter and recognises an earlier one.
 * WorkbookExport::begin opens a temporary file and a scratch folder; the catalogue and the tables
 * then pass through WorkbookSheet row by row; finish adds the sheets about the export, checks the
 * row files, packs the workbook and renames it over the target. A failure or cancellation ends in
 * fail, which keeps the first message and discards the workbook, so later calls find none and give
 * up. For the way back, earlierWorkbook unpacks two zip members and looks for the marker property
 * and sheet names written here.
 */
#include "export/workbook_export.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "export/film_catalogue.h"
#include "export/windows1252.h"

namespace {

// Rows a sheet holds, its header included: the format's limit, unless a
// test lowered it.
std::atomic<std::size_t> gRowLimit{0};

// Sheet rows count from 0, so the last usable index is one below the result.
std::uint32_t rowsPerSheet() {
    const std::size_t limit = gRowLimit.load(std::memory_order_relaxed);
    return limit != 0 ? static_cast<std::uint32_t>(limit) : LXW_ROW_MAX;
}

// Column widths, in characters of the default font: the longest value's,
// one more for the margin, within these bounds (a header gets room for its
// filter button).
constexpr std::size_t kLeastWidth = 4;
constexpr std::size_t kMostWidth = 60;
constexpr std::size_t kFilterButton = 3;

// The characters of the longest line of a UTF-8 text.
std::size_t widthOf(std::string_view utf8) {
    // UTF-8 continuation bytes (10xxxxxx) are passed over, so a character counts once however many
    // bytes it has: "Tür", a line feed and "ab" give 3.
    std::size_t longest = 0;
    std::size_t line = 0;
    for (const char c : utf8) {
        if (c == '\n') {
            line = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            longest = std::max(longest, ++line);
        }
    }
    return longest;
}

// Counts the minus sign too: -120 starts at 2, and 120 and 12 each add one, which gives 4. The
// magnitude is taken in unsigned arithmetic because negating the least int64 would overflow.
std::size_t widthOf(std::int64_t value) {
    std::size_t digits = value < 0 ? 2 : 1;
    for (std::uint64_t rest = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
         rest >= 10; rest /= 10) {
        ++digits;
    }
    return digits;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether text holds an escape at at: _xHHHH_ as the format has it, or what
// a lenient reader takes for one as well (LibreOffice reads _x9_ as a tab):
// an x in either case, one to four hex digits, an underscore.
bool escapeAt(std::string_view text, std::size_t at) {
    // The shortest escape, such as _x9_, has four characters, and this test keeps the index
    // accesses after it in range. at must not lie beyond the text's end, or the subtraction would
    // wrap.
    if (text.size() - at < 4 || text[at] != '_' || (text[at + 1] != 'x' && text[at + 1] != 'X')) {
        return false;
    }
    // The underscore must follow the digits directly: _x9_ and _x000D_ match, _x12345_ does not,
    // because after four digits comes a 5.
    std::size_t digits = 0;
    while (digits < 4 && at + 2 + digits < text.size() && isHexDigit(text[at + 2 + digits])) {
        ++digits;
    }
    return digits > 0 && at + 2 + digits < text.size() && text[at + 2 + digits] == '_';
}

void appendEscape(std::string& out, unsigned code) {
    // Seven characters and the terminating null fill the buffer exactly, for codes up to 0xFFFF.
    char escape[8];
    std::snprintf(escape, sizeof escape, "_x%04X_", code);
    out += escape;
}

// Writes one table's rows into its sheet, texts in UTF-8.
class SheetRows : public RowVisitor {
  public:
    // Keeps references to the sheet and the columns, so both must outlive the visitor.
    SheetRows(WorkbookSheet& sheet, const std::vector<Column>& columns,
              const std::atomic<int>* cancel)
        : sheet_(sheet), columns_(columns), cancel_(cancel) {}

    void row(std::span<const FormatArg> values) override {
        // Relaxed order is enough, as the flag guards no other data. addTable tests both
        // conditions again after the scan and then drops the workbook.
        if (sheet_.failed() ||
            (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed) != 0)) {
            return;  // the scan reads on; nothing more is written
        }
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            // The column list picks and orders the cells: i is the sheet's column,
            // columns_[i].value the position in the scanned row.
            const FormatArg& value = values[columns_[i].value];
            if (columns_[i].kind == ColumnKind::integer) {
                sheet_.number(i, value.integer);
            } else {
                // The buffer is a member so that its capacity is reused from cell to cell.
                utf8_.clear();
                appendUtf8(utf8_, value.text);
                sheet_.text(i, utf8_);
            }
        }
        sheet_.endRow();
    }

  private:
    WorkbookSheet& sheet_;
    const std::vector<Column>& columns_;
    const std::atomic<int>* cancel_;
    std::string utf8_;
};

std::vector<std::string> columnNames(ListedTable table) {
    std::vector<std::string> names;
    for (const Column& column : tableColumns(table)) {
        names.push_back(column.name);
    }
    return names;
}

}  // namespace

void workbooktest::limitRows(std::size_t rows) {
    gRowLimit = rows;
}

void appendWorkbookText(std::string& out, std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes of multi-byte characters are 0x80 or more and pass unchanged. Of an escape found
        // in the text only the first underscore is replaced: _x000D_ becomes _x005F_x000D_, which
        // reads back as _x000D_.
        if ((c < 0x20 && c != '\t' && c != '\n') || (c == '_' && escapeAt(utf8, i))) {
            appendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

// The first sheet and its header are made at once, so a table without rows still gets a sheet. A
// failure here shows only in failed() and finish().
WorkbookSheet::WorkbookSheet(lxw_workbook* workbook, lxw_format* bold, std::string name,
                             std::vector<std::string> header)
    : workbook_(workbook), bold_(bold), name_(std::move(name)), header_(std::move(header)) {
    startSheet();
}

void WorkbookSheet::startSheet() {
    // The second sheet of tbFilm is "tbFilm (2)". sheetOfAnExport accepts this pattern, so the two
    // must change together.
    ++sheets_;
    const std::string name = sheets_ == 1 ? name_ : name_ + " (" + std::to_string(sheets_) + ")";
    sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    // While sheet_ is null the cell methods and closeSheet write nothing; failed_ carries the
    // failure on to finish().
    if (sheet_ == nullptr) {
        failed_ = true;
        return;
    }
    widths_.assign(header_.size(), 0);
    for (std::size_t i = 0; i < header_.size(); ++i) {
        // Once failed_ is set, the || skips the library call, here and in the methods below, and
        // the flag is not cleared again.
        failed_ = failed_ || worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(i),
                                                    header_[i].c_str(), bold_) != LXW_NO_ERROR;
        fit(i, widthOf(header_[i]) + kFilterButton);
    }
    worksheet_freeze_panes(sheet_, 1, 0);
    row_ = 1;
}

// Runs after the sheet's last row, because the widths and the filter's range depend on everything
// written. It ends by clearing sheet_, so a repeated call does nothing.
void WorkbookSheet::closeSheet() {
    if (sheet_ == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        const auto column = static_cast<lxw_col_t>(i);
        // A longest entry of 12 characters gives 13, one of 2 gives 3 and is raised to 4, one of
        // 200 is cut to 60.
        const double width =
            static_cast<double>(std::clamp(widths_[i] + 1, kLeastWidth, kMostWidth));
        failed_ =
            failed_ || worksheet_set_column(sheet_, column, column, width, nullptr) != LXW_NO_ERROR;
    }
    if (!header_.empty()) {
        // row_ is the next free row, so row_ - 1 is the last one used. Without data that is 0, and
        // the filter covers the header alone.
        failed_ = failed_ ||
                  worksheet_autofilter(sheet_, 0, 0, row_ - 1,
                                       static_cast<lxw_col_t>(header_.size() - 1)) != LXW_NO_ERROR;
    }
    sheet_ = nullptr;
}

void WorkbookSheet::fit(std::size_t column, std::size_t width) {
    widths_[column] = std::max(widths_[column], width);
}

// column must be below the header's size, since it indexes widths_. The move to a new sheet comes
// first because it replaces sheet_, row_ and widths_, which are used after it.
void WorkbookSheet::number(std::size_t column, std::int64_t value) {
    nextSheetWhenFull();
    if (sheet_ == nullptr) {
        return;
    }
    failed_ =
        failed_ || worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(column),
                                          static_cast<double>(value), nullptr) != LXW_NO_ERROR;
    fit(column, widthOf(value));
}

void WorkbookSheet::text(std::size_t column, std::string_view utf8) {
    nextSheetWhenFull();
    if (sheet_ == nullptr || utf8.empty()) {
        return;  // an empty text is an empty cell
    }
    // A zero byte becomes _x0000_ here, so the null-terminated string passed below holds the whole
    // text.
    escaped_.clear();
    appendWorkbookText(escaped_, utf8);
    failed_ = failed_ || worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column),
                                                escaped_.c_str(), nullptr) != LXW_NO_ERROR;
    // Measures the text as a reader shows it, not its longer escaped form.
    fit(column, widthOf(utf8));
}

void WorkbookSheet::endRow() {
    // Needed for a row in which no cell method was called, such as a catalogue row of NULLs only:
    // it too must count on the new sheet.
    nextSheetWhenFull();
    // The sheet is only marked full, and the next one starts with the next row. With a limit of 3,
    // a header and two rows fill one sheet, and no empty second sheet appears unless a third row
    // comes.
    if (++row_ == rowsPerSheet()) {
        full_ = true;
    }
}

void WorkbookSheet::nextSheetWhenFull() {
    if (full_) {
        full_ = false;
        closeSheet();
        startSheet();
    }
}

// Call it after the last row and before the workbook is packed. Sheets that filled up were closed
// on the way; this closes the last one.
bool WorkbookSheet::finish() {
    closeSheet();
    return !failed_;
}

// Touches no file; begin() creates the temporary ones.
WorkbookExport::WorkbookExport(std::string target, const std::atomic<int>* cancel, Sync sync)
    : target_(std::move(target)), cancel_(cancel), sync_(sync) {}

WorkbookExport::~WorkbookExport() {
    discard();
}

void WorkbookExport::discard() {
    if (workbook_ != nullptr) {
        // An unfinished workbook is freed without being written; the sheets'
        // temporary files, which only workbook_close would close, are closed
        // here.
        lxw_worksheet* sheet = nullptr;
        LXW_FOREACH_WORKSHEET(sheet, workbook_) {
            if (sheet->optimize_tmpfile != nullptr) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        }
        // Must follow the loop, which walks the workbook's own list of sheets.
        lxw_workbook_free(workbook_);
        workbook_ = nullptr;
    }
    scratch_.reset();
    file_.reset();  // removes the temporary file unless it was committed
}

bool WorkbookExport::fail(const std::string& what) {
    // The first message stays, so a later call on the failed export cannot hide the cause.
    if (error_.empty()) {
        error_ = what;
    }
    // Callers build their text from file_ and scratch_ before the call, since both are gone after
    // this.
    discard();
    return false;
}

// Must succeed before rows are added: the other steps test workbook_ and give up when it is null.
bool WorkbookExport::begin() {
    file_ = std::make_unique<SafeFile>(target_, sync_);
    if (file_->temporary().empty()) {
        return fail("cannot create a file beside " + target_ + ": " +
                    std::strerror(file_->error()));
    }
    scratch_ = std::make_unique<TemporaryFolder>(target_);
    if (scratch_->path().empty()) {
        return fail("cannot create a folder beside " + target_ + ": " +
                    std::strerror(scratch_->error()));
    }
    lxw_workbook_options options{};
    // In this mode a row is written out once a later one begins, so cells must come in row order,
    // as WorkbookSheet delivers them.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(scratch_->path().c_str());
    // Keeps the archive to 32-bit sizes and offsets, the layout zipMember reads.
    options.use_zip64 = LXW_FALSE;
    workbook_ = workbook_new_opt(file_->temporary().c_str(), &options);
    if (workbook_ == nullptr) {
        return fail("cannot start the workbook");
    }
    // The format belongs to the workbook and is freed with it.
    bold_ = workbook_add_format(workbook_);
    if (bold_ == nullptr) {
        return fail("cannot start the workbook");
    }
    format_set_bold(bold_);
    return true;
}

bool WorkbookExport::addCatalogue(const FilmCatalogue& catalogue) {
    if (workbook_ == nullptr) {
        return false;
    }
    std::vector<std::string> header;
    for (const ViewColumn& column : kFilmCatalogueColumns) {
        header.emplace_back(column.column);
    }
    WorkbookSheet sheet(workbook_, bold_, kCatalogueName, std::move(header));
    catalogue.visitRows([&](CatalogueRow row) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            // NULL is an empty cell, as an empty text is.
            if (row[c].kind == CatalogueCell::Kind::integer) {
                sheet.number(c, row[c].integer);
            } else if (row[c].kind == CatalogueCell::Kind::text) {
                sheet.text(c, row[c].text);
            }
        }
        sheet.endRow();
        // Asks for another film only while the sheet is intact and the export is not cancelled.
        return !sheet.failed() && !cancelled();
    });
    // A cancellation counts as failure even when the sheet was completed.
    if (!sheet.finish() || cancelled()) {
        return fail(cancelled() ? "interrupted"
                                : std::string(kCatalogueName) + ": the sheet could not be written");
    }
    // Stays 0 unless the sheet was completed; finish() uses it to decide whether zelvo_columns
    // describes the catalogue.
    catalogueSheets_ = sheet.sheets();
    return true;
}

// The scan's result is returned even when the sheet failed; written alone tells whether the sheet
// stands. Without a workbook nothing is scanned and the result is a default one.
TableScan WorkbookExport::addTable(ListedTable table, Tabelle& object, bool& written) {
    written = false;
    if (workbook_ == nullptr) {
        return {};
    }
    WorkbookSheet sheet(workbook_, bold_, listEntry(table), columnNames(table));
    SheetRows rows(sheet, tableColumns(table), cancel_);
    const TableScan scan = tableRow(table).scan(object, rows);
    written = sheet.finish() && !cancelled();
    if (!written) {
        fail(cancelled() ? "interrupted"
                         : std::string(listEntry(table)) + ": the sheet could not be written");
        return scan;
    }
    // Holds completed tables only, in the order they were added; finish() takes the tables for
    // zelvo_columns from here.
    sheets_.emplace_back(table, sheet.sheets());
    return scan;
}

std::size_t WorkbookExport::sheets(ListedTable table) const {
    const auto found = std::find_if(sheets_.begin(), sheets_.end(),
                                    [&](const auto& s) { return s.first == table; });
    // A table without an entry counts as one sheet.
    return found == sheets_.end() ? 1 : found->second;
}

std::size_t WorkbookExport::rowsPerSheet() const {
    // The :: reaches the free function, which the member's name hides. With the format's limit the
    // result is 1,048,575.
    return ::rowsPerSheet() - 1;  // the header takes a row
}

bool WorkbookExport::finish(const DatabaseInfo& info) {
    if (workbook_ == nullptr) {
        return fail(error_.empty() ? "the workbook was not started" : error_);
    }
    // Added last, so these sheets follow the tables. Several can be open together because each
    // sheet has a row file of its own.
    WorkbookSheet exported(workbook_, bold_, "zelvo_export", {"key", "value"});
    for (const auto& [key, value] : exportEntries(info)) {
        exported.text(0, key);
        exported.text(1, value);
        exported.endRow();
    }
    WorkbookSheet tables(workbook_, bold_, "zelvo_tables",
                         {"name", "file", "records", "status", "cause"});
    for (const ExportedTable& table : info.tables) {
        tables.text(0, listEntry(table.table));
        tables.text(1, table.file);
        tables.number(2, static_cast<std::int64_t>(table.records));
        tables.text(3, table.status);
        tables.text(4, table.cause);
        tables.endRow();
    }
    std::vector<ListedTable> written;
    for (const auto& [table, count] : sheets_) {
        written.push_back(table);
    }
    WorkbookSheet columns(workbook_, bold_, "zelvo_columns",
                          {std::begin(kColumnEntryNames), std::end(kColumnEntryNames)});
    const ListedView catalogue{kCatalogueName, kFilmCatalogueColumns};
    // The second argument is a list of one view or none: its length is 1 only when the catalogue's
    // sheet was written.
    for (const ColumnEntry& entry :
         columnEntries(written, {&catalogue, catalogueSheets_ != 0 ? 1U : 0U})) {
        columns.text(0, entry.table);
        columns.text(1, entry.column);
        columns.text(2, entry.type);
        columns.text(3, entry.meaning);
        columns.text(4, entry.references);
        columns.endRow();
    }
    // Failed cell writes from the loops above show here, and widths and filters are set before
    // packing.
    if (!exported.finish() || !tables.finish() || !columns.finish()) {
        return fail("the sheets zelvo_export, zelvo_tables and zelvo_columns could not be written");
    }
    // Document properties that tell this program's workbooks from others.
    const std::string comments = "Written by zelvo-export " + info.programVersion;
    lxw_doc_properties properties{};
    properties.author = const_cast<char*>("zelvo-export");
    properties.comments = const_cast<char*>(comments.c_str());
    // earlierWorkbook recognises an export by this custom property's name, so the two must stay
    // equal.
    if (workbook_set_properties(workbook_, &properties) != LXW_NO_ERROR ||
        workbook_set_custom_property_string(workbook_, "zelvo-export",
                                            info.programVersion.c_str()) != LXW_NO_ERROR) {
        return fail("cannot set the workbook's properties");
    }
    // fail() has already set the message and discarded the workbook.
    if (!flushSheets()) {
        return false;
    }
    // Packing is a single library call that does not look at the flag, so this is the last stop
    // before it.
    if (cancelled()) {
        return fail("interrupted");
    }
    // Packs the sheets' rows and the rest into the zip file at the
    // temporary name.
    const lxw_error closed = workbook_close(workbook_);
    // workbook_close frees the workbook even when it fails; without this line discard() would free
    // it a second time.
    workbook_ = nullptr;
    if (closed != LXW_NO_ERROR) {
        return fail(std::string("cannot write the workbook: ") + lxw_strerror(closed));
    }
    // The rename is the moment the target changes: before it the earlier
    // file stands, after it the new one, whole.
    if (cancelled()) {
        // Cancelled during packing: the finished temporary file is dropped and the target stays as
        // it was.
        return fail("interrupted");
    }
    if (!file_->commit()) {
        return fail("cannot replace " + target_ + ": " + std::strerror(file_->error()));
    }
    scratch_.reset();
    return true;
}

// libxlsxwriter does not check the writes of the sheets' rows into their
// temporary files: on a full disk it would pack sheets cut short and call
// the workbook good. Each file's buffer is written out and its error state
// read here, before the workbook is packed.
bool WorkbookExport::flushSheets() {
    lxw_worksheet* sheet = nullptr;
    LXW_FOREACH_WORKSHEET(sheet, workbook_) {
        FILE* rows = sheet->optimize_tmpfile;
        // A stream's error state persists, so ferror also finds a write that failed many rows ago,
        // even if fflush now succeeds.
        if (rows != nullptr && (std::fflush(rows) != 0 || std::ferror(rows) != 0)) {
            // Saved before the message is built, which could change errno. It can be 0 when only
            // the old error state was found, and EIO is reported then.
            const int error = errno;
            return fail(std::string("cannot write the sheet ") + sheet->name + ": " +
                        std::strerror(error != 0 ? error : EIO));
        }
    }
    return true;
}

std::unique_ptr<DatabaseWriter> makeWorkbookWriter(std::string target,
                                                   const std::atomic<int>* cancel, Sync sync) {
    return std::make_unique<WorkbookExport>(std::move(target), cancel, sync);
}

namespace {

// A zip archive's member, read from the archive's bytes: the central
// directory names it, its local header tells where its data begins, and its
// data is stored or deflated. Returns false when the bytes are no zip
// archive of this kind, the member is missing, or it is larger than limit.
bool zipMember(const std::string& zip, std::string_view name, std::string& out,
               std::size_t limit = 16u << 20) {
    // Zip numbers are little-endian and are put together byte by byte, whatever the host's order.
    // Neither lambda checks the range, so the caller must do so first.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // The end of the central directory: 22 bytes and a comment of up to 64 KiB.
    constexpr std::size_t kEnd = 22;
    if (zip.size() < kEnd) {
        return false;
    }
    // Searches backwards from the last place the record can start, because a comment may follow
    // it. In an archive of 1000 bytes without a comment it starts at 978 and is found at once.
    std::size_t end = zip.size() - kEnd;
    const std::size_t lowest = zip.size() > kEnd + 0xFFFF ? zip.size() - kEnd - 0xFFFF : 0;
    while (u32(end) != 0x06054b50) {
        if (end == lowest) {
            return false;
        }
        --end;
    }
    const std::size_t count = u16(end + 10);
    std::size_t at = u32(end + 16);
    for (std::size_t i = 0; i < count; ++i) {
        // A directory entry has 46 fixed bytes, then the name, the extra field and a comment.
        // Their lengths together lead to the next entry.
        if (at + 46 > zip.size() || u32(at) != 0x02014b50) {
            return false;
        }
        const std::uint32_t method = u16(at + 10);
        const std::size_t packed = u32(at + 20);
        const std::size_t size = u32(at + 24);
        const std::size_t nameLength = u16(at + 28);
        const std::size_t extra = u16(at + 30) + u16(at + 32);
        const std::size_t local = u32(at + 42);
        if (at + 46 + nameLength > zip.size()) {
            return false;
        }
        if (std::string_view(zip).substr(at + 46, nameLength) == name) {
            // The limit is applied before out is given the stated size below.
            if (size > limit || local + 30 > zip.size() || u32(local) != 0x04034b50) {
                return false;
            }
            // The local header states its own name and extra lengths, and these can differ from
            // the directory's, so the data's start is computed from them.
            const std::size_t data = local + 30 + u16(local + 26) + u16(local + 28);
            // data is tested first so that the subtraction cannot wrap.
            if (data > zip.size() || packed > zip.size() - data) {
                return false;
            }
            if (method == 0) {
                out = zip.substr(data, packed);
                return out.size() == size;
            }
            if (method != 8) {
                return false;
            }
            out.assign(size, '\0');
            z_stream stream{};
            // Negative window bits select raw deflate, as zip members have no zlib header.
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
                return false;
            }
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            stream.avail_in = static_cast<uInt>(packed);
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(size);
            // One call is enough, as all the input and the whole output buffer are supplied. Data
            // that is cut short or does not match the stated size fails the test below.
            const int rc = inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
            return rc == Z_STREAM_END && stream.total_out == size;
        }
        at += 46 + nameLength + extra;
    }
    return false;
}

// The values of attribute in the elements named element of xml, XML escapes
// resolved (&amp; &lt; &gt; &quot; &apos;).
std::vector<std::string> attributeValues(const std::string& xml, const std::string& element,
                                         const std::string& attribute) {
    std::vector<std::string> values;
    // The space ends the element's name, so a search for sheet does not stop at sheets or
    // sheetView.
    const std::string open = "<" + element + " ";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::size_t close = xml.find('>', at);
        const std::string tag = xml.substr(at, close == std::string::npos ? close : close - at);
        // The leading space keeps name from matching the end of a longer attribute such as
        // codeName.
        const std::size_t name = tag.find(" " + attribute + "=\"");
        if (name == std::string::npos) {
            continue;
        }
        // The 3 covers the space, the equals sign and the quote: for name the value begins 7
        // characters on.
        const std::size_t begin = name + attribute.size() + 3;
        std::string value = tag.substr(begin, tag.find('"', begin) - begin);
        std::string plain;
        // A single pass resolves each escape once: &amp;lt; gives &lt; and is not resolved again.
        for (std::size_t i = 0; i < value.size(); ++i) {
            bool replaced = false;
            for (const auto& [escape, c] :
                 {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'}, std::pair{"&gt;", '>'},
                  std::pair{"&quot;", '"'}, std::pair{"&apos;", '\''}}) {
                if (value.compare(i, std::strlen(escape), escape) == 0) {
                    plain += c;
                    i += std::strlen(escape) - 1;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                plain += value[i];
            }
        }
        values.push_back(std::move(plain));
    }
    return values;
}

// Whether an export writes a sheet of that name: a table's, one that
// continues it ("tbFilm (2)"), or one of the export's own (zelvo_...).
bool sheetOfAnExport(const std::string& name) {
    if (name.rfind("zelvo_", 0) == 0) {
        return true;
    }
    // For "tbFilm (2)" the entry has 6 characters and the name 10: the first 8 match "tbFilm (",
    // and the first non-digit from there is the closing bracket at 9, the last position. "tbFilm
    // ()" is too short.
    const auto sheetOf = [&](const std::string& entry) {
        return name == entry ||
               (name.size() >= entry.size() + 4 &&
                name.compare(0, entry.size() + 2, entry + " (") == 0 && name.back() == ')' &&
                name.find_first_not_of("0123456789", entry.size() + 2) == name.size() - 1);
    };
    return sheetOf(kCatalogueName) ||
           std::any_of(std::begin(kExportedTables), std::end(kExportedTables),
                       [&](ListedTable table) { return sheetOf(listEntry(table)); });
}

}  // namespace

EarlierFile earlierWorkbook(const std::string& path) {
    EarlierFile earlier;
    // The early returns leave this false, so a file that cannot be read or recognised does not
    // count as replaceable.
    earlier.replaceable = false;
    // A workbook of an export is read whole: a few MiB of packed XML per
    // million rows; a file that is larger than any export is no export.
    constexpr std::uintmax_t kLargest = std::uintmax_t{4} << 30;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kLargest) {
        return earlier;
    }
    std::string zip;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        zip.resize(static_cast<std::size_t>(size));
        // Cuts the buffer to the bytes really read. If the file cannot be opened, zip stays empty
        // and zipMember refuses it.
        zip.resize(std::fread(zip.data(), 1, zip.size(), file));
        std::fclose(file);
    }
    std::string custom, workbook;
    if (!zipMember(zip, "docProps/custom.xml", custom) ||
        !zipMember(zip, "xl/workbook.xml", workbook)) {
        return earlier;
    }
    const std::vector<std::string> properties = attributeValues(custom, "property", "name");
    earlier.export_ =
        std::find(properties.begin(), properties.end(), "zelvo-export") != properties.end();
    for (const std::string& sheet : attributeValues(workbook, "sheet", "name")) {
        // One sheet that no export writes is enough to rule out replacement; its name is passed on
        // in foreign.
        if (!sheetOfAnExport(sheet)) {
            earlier.foreign.push_back(sheet);
        }
    }
    earlier.replaceable = earlier.export_ && earlier.foreign.empty();
    return earlier;
}
