/*
 * Keeps the table of export formats and answers lookups in it by enum value and by name. It also
 * builds what a one-file export says of itself: databaseInfo splits the version text,
 * exportEntries turns the result into key and value pairs, and columnEntries lists the columns of
 * tables and views. The LineWriter part owns the chunk that a table's scan fills, and hands the
 * filled bytes to writeLines, which a format may override.
 */
#include "export/formats.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "export/windows1252.h"
#include "export/writer_support.h"

namespace {

// The order is the one exportFormats returns, and the first entry is also what formatInfo falls
// back to. Entries that stop early take the defaults of FormatInfo: no check of an earlier file,
// and listedOnly false.
constexpr FormatInfo kFormats[] = {
    {ExportFormat::report, "report", ".log", "reports", false, TextEncoding::windows1252,
     &makeReportWriter, nullptr, nullptr, true},
    {ExportFormat::csv, "csv", ".csv", "CSV files", false, TextEncoding::utf8, &makeCsvWriter,
     nullptr},
    {ExportFormat::json, "json", ".json", "JSON files", true, TextEncoding::utf8, &makeJsonWriter,
     nullptr},
    {ExportFormat::sqlite, "sqlite", ".sqlite", "SQLite file", true, TextEncoding::utf8, nullptr,
     &makeSqliteWriter, &earlierSqliteFile},
    {ExportFormat::xlsx, "xlsx", ".xlsx", "workbook", true, TextEncoding::utf8, nullptr,
     &makeWorkbookWriter, &earlierWorkbook},
};

std::string nowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

DatabaseInfo databaseInfo(const std::string& storedVersion, const std::string& installation,
                          const std::string& programVersion) {
    DatabaseInfo info;
    const std::size_t dash = storedVersion.find(" - ");
    info.dataVersion = storedVersion.substr(0, dash);
    info.dataVersionDate =
        dash == std::string::npos ? std::string() : storedVersion.substr(dash + 3);
    // With an error code a failure does not throw; the path is then kept as it was given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(installation, error);
    info.installation = error ? installation : absolute.string();
    info.programVersion = programVersion;
    return info;
}

std::vector<ColumnEntry> columnEntries(std::span<const ListedTable> written,
                                       std::span<const ListedView> views) {
    std::vector<ColumnEntry> entries;
    // Going through kExportedTables gives list order, and a table named twice in written is still
    // listed once.
    for (const ListedTable table : kExportedTables) {
        if (std::find(written.begin(), written.end(), table) == written.end()) {
            continue;
        }
        for (const Column& column : tableColumns(table)) {
            std::string_view references;
            for (const Link& link : tableRow(table).links) {
                references = column.name == link.column ? listEntry(link.target) : references;
            }
            // Entries hold views, not copies, so the names given in views must outlive the result.
            entries.push_back({listEntry(table), column.name,
                               column.kind == ColumnKind::text ? "TEXT" : "INTEGER",
                               columnMeaning(table, column.name), references});
        }
    }
    for (const ListedView& view : views) {
        for (const ViewColumn& column : view.columns) {
            entries.push_back(
                {view.name, column.column, column.text ? "TEXT" : "INTEGER", column.meaning, {}});
        }
    }
    return entries;
}

std::vector<std::pair<std::string, std::string>> exportEntries(const DatabaseInfo& info) {
    // The version's date text comes from the database (Windows-1252); the
    // numbers, the path and the rest are the system's own texts.
    std::string dataVersionDate;
    appendUtf8(dataVersionDate, info.dataVersionDate);
    return {
        {"data_version", info.dataVersion},       {"data_version_date", dataVersionDate},
        {"installation", info.installation},      {"exported_at", nowUtc()},
        {"program_version", info.programVersion},
    };
}

std::span<const ListedTable> tablesWritten(const FormatInfo& format) {
    if (format.listedOnly) {
        return kListedTables;
    }
    return kExportedTables;
}

std::span<const FormatInfo> exportFormats() {
    return kFormats;
}

const FormatInfo& formatInfo(ExportFormat format) {
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) {
            return info;
        }
    }
    return kFormats[0];
}

std::optional<ExportFormat> formatNamed(std::string_view name) {
    for (const FormatInfo& info : kFormats) {
        if (name == info.name) {
            return info.format;
        }
    }
    return std::nullopt;
}

LineWriter::LineWriter(LineKind kind, Output& out)
    : out_(out),
      kind_(kind),
      chunk_(std::make_unique_for_overwrite<char[]>(writer::kChunkSize + kRecordLineRoom)) {
    next = chunk_.get();
    // The buffer goes on for kRecordLineRoom bytes past full, so a line begun before full has that
    // much room to end in.
    full = chunk_.get() + writer::kChunkSize;
}

void LineWriter::flush() {
    const std::string_view lines(chunk_.get(), static_cast<std::size_t>(next - chunk_.get()));
    next = chunk_.get();
    // An empty chunk is not passed on: the JSON writer cuts the first character off its first
    // lines, and substr(1) of an empty view throws.
    if (!lines.empty()) {
        writeLines(lines);
    }
}
