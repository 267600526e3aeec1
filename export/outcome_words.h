// The one wording of an export's outcome, shared by both programs: the
// dialog shows these sentences in the user's language, the command line in
// English. The German texts are the sources; their English translation
// stands in the program's translation file beside the dialog's own texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/folder_lock.h"
#include "export/outcome.h"

namespace words {

// From now on, English words (the command line); otherwise the translators
// installed in the application decide (the dialog: German, or its
// translation). Returns false when the English translation cannot be loaded.
bool useEnglish();

// Fills %1 … %9 of text with args, byte for byte (a path need not be UTF-8).
std::string fill(std::string_view text, const std::vector<std::string>& args);

// A table file's open failure (a cause code), such as "access denied".
std::string causeWords(int causeCode);
// The same with its number: "cause 5, access denied".
std::string causeWithCode(int causeCode);
// Why a file could not be written or read (an errno), such as "Permission denied".
std::string errnoWords(int code);
// A count and its noun, in the singular for one: "1 record", "3 records".
std::string counted(std::size_t n, const char* one, const char* many);

// What an output is, for the sentences that name it: a table in a one-file
// export has no file of its own; the run says what became of the file.
enum class Output { report, file, standardOutput, oneFile };

// What of a table's data was not exported though it is no error (a missing
// table file, the bytes of a record cut by the file's end): empty when none.
std::string skipped(const TableStatus& status);
// That a table went on over more sheets than one; empty when it did not.
std::string continued(const TableStatus& status);
// What went wrong with a table, one sentence each: the table, its file and
// the cause, and what became of the output.
std::vector<std::string> failures(const TableStatus& status, Output output);
// That nothing can be written into folder, and why (an errno, as
// folderUnwritable() gives it).
std::string unwritableFolder(const std::string& folder, int code);
// Why the file at path may not be replaced: no export wrote it, or
// (foreign not empty) it holds what no export wrote.
std::string notReplaced(const std::string& path, const std::vector<std::string>& foreign,
                        bool anExport);
// Why a one-file export put nothing in place; empty when it did.
std::string runFailure(const RunStatus& run);
// That the export waits for another program's lock on a folder: whom, and
// how long at most.
std::string waitingFor(const WaitNotice& notice);
// Why a data-version file without a version record was not given one,
// when what stands at its name refused the write (a symbolic link, a file
// of several names); empty otherwise.
std::string versionFileRefused(Refusal refusal);
// What a cancelled export with a file per table did: written of total
// tables written into where, the others not started.
std::string cancelledRun(std::size_t written, std::size_t total, const std::string& where);

}  // namespace words
