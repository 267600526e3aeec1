#include "export/formats.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr FormatInfo kFormats[] = {
    {ExportFormat::report, "report", ".log", "reports", false, TextEncoding::windows1252,
     &makeReportWriter, nullptr},
    {ExportFormat::csv, "csv", ".csv", "CSV files", false, TextEncoding::utf8, &makeCsvWriter,
     nullptr},
    {ExportFormat::json, "json", ".json", "JSON files", true, TextEncoding::utf8, &makeJsonWriter,
     nullptr},
    {ExportFormat::sqlite, "sqlite", ".sqlite", "SQLite file", true, TextEncoding::utf8, nullptr,
     &makeSqliteWriter, &earlierSqliteFile},
};

}  // namespace

DatabaseInfo databaseInfo(const std::string& storedVersion, const std::string& installation,
                          const std::string& programVersion) {
    DatabaseInfo info;
    const std::size_t dash = storedVersion.find(" - ");
    info.dataVersion = storedVersion.substr(0, dash);
    info.dataVersionDate =
        dash == std::string::npos ? std::string() : storedVersion.substr(dash + 3);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(installation, error);
    info.installation = error ? installation : absolute.string();
    info.programVersion = programVersion;
    return info;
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
