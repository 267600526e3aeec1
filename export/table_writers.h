// The writers of one table's rows, one per output format, all driven by the
// table's row in the catalogue (its report and the columns derived from it).
#pragma once

#include <memory>

#include "export/output.h"
#include "export/report_formats.h"

enum class ExportFormat { report, csv, json };
enum class TextEncoding { windows1252, utf8 };

// A writer of table number's rows in format to out. It writes what comes
// before the rows at once (the report's headings, the CSV header row, the
// opening bracket of the JSON array) and the rest in chunks; everything is
// written once endOfRows has been called. Texts are written as stored
// (windows1252) or converted to UTF-8; JSON is always UTF-8.
std::unique_ptr<RowVisitor> makeTableWriter(int number, ExportFormat format, TextEncoding encoding,
                                            Output& out);

// The file name extension of a format's files, dot included.
const char* fileExtension(ExportFormat format);
