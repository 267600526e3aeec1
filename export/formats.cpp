#include "export/formats.h"

namespace {

constexpr FormatInfo kFormats[] = {
    {ExportFormat::report, "report", ".log", "reports", false, TextEncoding::windows1252,
     &makeReportWriter, nullptr},
    {ExportFormat::csv, "csv", ".csv", "CSV files", false, TextEncoding::utf8, &makeCsvWriter,
     nullptr},
    {ExportFormat::json, "json", ".json", "JSON files", true, TextEncoding::utf8, &makeJsonWriter,
     nullptr},
    {ExportFormat::sqlite, "sqlite", ".sqlite", "SQLite file", true, TextEncoding::utf8, nullptr,
     &makeSqliteWriter},
};

}  // namespace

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
