/*
 * Turns the TableStatus and RunStatus an export leaves behind, and a few single events, into
 * sentences for the user. Each sentence is a German source text looked up through tr(), whose
 * numbered places fill() then replaces with names, paths, counts or other sentences already
 * translated. The shared state is the translator that useEnglish() loads, so call it before the
 * first sentence is built; strings returned earlier keep their language. Functions with nothing to
 * say return an empty string or list, which callers can test.
 */
#include "export/outcome_words.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>
#include <cstring>
#include <memory>

#include "export/film_catalogue.h"
#include "export/table_rows.h"

namespace words {

namespace {

// Must equal the literal context in each QT_TRANSLATE_NOOP below. The macro needs a literal for
// Qt's extraction tool, so the name is repeated there; with a different name here the lookups
// would find nothing and German would come out.
constexpr const char* kContext = "Outcome";

// The English translation when useEnglish() loaded it.
std::unique_ptr<QTranslator>& english() {
    // Held here and not installed in QCoreApplication, so it affects the words of this namespace
    // and no other text of the program. The pointer is replaced without a lock: set it before
    // other threads ask for words.
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// A German source text in the words in use.
std::string tr(const char* source) {
    QString text;
    if (english()) {
        text = english()->translate(kContext, source);
    }
    // Empty when no English was loaded or it lacks this text. QCoreApplication then asks the
    // installed translators and hands back the German source if none has it, so a missing
    // translation never leaves a blank.
    if (text.isEmpty()) {
        text = QCoreApplication::translate(kContext, source);
    }
    return text.toStdString();
}

std::string tableAndFile(const TableStatus& status) {
    // Without a table, for a number outside the list, the entry becomes "?" and the file name
    // still follows.
    return std::string(status.table ? listEntry(*status.table) : "?") + ": " + status.tableFile;
}

std::string shownPath(const TableStatus& status, Output output) {
    return output == Output::standardOutput
               ? tr(QT_TRANSLATE_NOOP("Outcome", "die Standardausgabe"))
               : status.path;
}

}  // namespace

// Returns false when the translation can't be loaded; the words then stay as they were, since the
// shared pointer is set only after a successful load.
bool useEnglish() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/translations/zelvoexport_en.qm"))) {
        return false;
    }
    english() = std::move(translator);
    return true;
}

// Replaces %1 to %9 in a single pass. Inserted values are not scanned again, so a path that
// contains "%2" comes out unchanged. A place may occur several times or not at all, which lets
// translations reorder or repeat values.
std::string fill(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // One digit only: "%10" is read as %1 followed by a 0. The bound on i + 1 keeps a "%" at
        // the end of the text as plain text.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            // A place without an argument stays visible: the "%" is copied below and its digit in
            // the next round.
            if (n < args.size()) {
                out += args[n];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Codes without words of their own share the default text; causeWithCode() adds the number that
// tells them apart.
std::string causeWords(int causeCode) {
    switch (causeCode) {
        case kCauseNone:
            return tr(QT_TRANSLATE_NOOP("Outcome", "kein Fehler"));
        case kCauseFileNotFound:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Datei nicht gefunden"));
        case kCauseBadPath:
            return tr(QT_TRANSLATE_NOOP("Outcome", "ungültiger Pfad"));
        case kCauseTooManyOpenFiles:
            return tr(QT_TRANSLATE_NOOP("Outcome", "zu viele offene Dateien"));
        case kCauseAccessDenied:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Zugriff verweigert"));
        case kCauseSharingViolation:
            return tr(QT_TRANSLATE_NOOP("Outcome", "von einem anderen Prozess belegt"));
        case kCauseDiskFull:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Datenträger voll"));
        default:
            return tr(QT_TRANSLATE_NOOP("Outcome", "unbekannter Fehler"));
    }
}

std::string causeWithCode(int causeCode) {
    return fill(tr(QT_TRANSLATE_NOOP("Outcome", "Ursache %1, %2")),
                {std::to_string(causeCode), causeWords(causeCode)});
}

std::string errnoWords(int code) {
    switch (code) {
        case 0:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Unbekannter Fehler"));
        case EACCES:
        case EPERM:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Keine Berechtigung"));
        case EROFS:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Schreibgeschütztes Dateisystem"));
        case ENOSPC:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Kein Platz mehr auf dem Datenträger"));
        case EDQUOT:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Kontingent überschritten"));
        case EFBIG:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Datei zu groß"));
        case EISDIR:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Ein Ordner steht an seiner Stelle"));
        case ENOTDIR:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Kein Ordner"));
        case ENOENT:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Datei oder Ordner nicht vorhanden"));
        case ENOMEM:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Zu wenig Arbeitsspeicher"));
        case EIO:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Ein-/Ausgabefehler"));
        case ETIMEDOUT:
            return tr(QT_TRANSLATE_NOOP("Outcome", "Warten auf ein anderes Programm aufgegeben"));
        default:
            // The C library's text, in the language of the process locale and not of tr(). It is
            // copied into the result at once, because a later strerror call may overwrite the
            // buffer.
            return std::strerror(code);
    }
}

std::string counted(std::size_t n, const char* one, const char* many) {
    // The form is chosen before translation, so both need a translation. 1 gives "1 Byte", 0 and 7
    // give "0 Bytes" and "7 Bytes".
    return fill(tr(n == 1 ? one : many), {std::to_string(n)});
}

// Notes on a table that is missing or cut short, neither of which counts as a failure; empty for
// others. The catalogue needs its own sentence for a missing table because it is still written
// from the rest, while a table of its own gives an output without rows.
std::string skipped(const TableStatus& status) {
    if (status.catalogue && status.tableMissing()) {
        return fill(tr(QT_TRANSLATE_NOOP("Outcome",
                                         "%1: %2 nicht gefunden; ohne deren Angaben geschrieben")),
                    {kCatalogueName, tableAndFile(status)});
    }
    if (status.tableMissing()) {
        return fill(tr(QT_TRANSLATE_NOOP("Outcome", "%1 nicht gefunden; ohne Zeilen exportiert")),
                    {tableAndFile(status)});
    }
    // The cut record is the one after the whole ones: with fileRecords 41 and trailingBytes 7 the
    // text says that the file ends 7 Bytes into record 42.
    if (status.cutShort()) {
        // The catalogue's words name it before the table it is made of.
        return std::string(status.catalogue ? kCatalogueName + std::string(": ") : "") +
               fill(tr(QT_TRANSLATE_NOOP("Outcome",
                                         "%1 ist verkürzt: endet %2 in Datensatz %3; diese "
                                         "Bytes sind nicht exportiert")),
                    {tableAndFile(status),
                     counted(status.trailingBytes, QT_TRANSLATE_NOOP("Outcome", "%1 Byte"),
                             QT_TRANSLATE_NOOP("Outcome", "%1 Bytes")),
                     std::to_string(status.fileRecords + 1)});
    }
    return {};
}

std::string continued(const TableStatus& status) {
    if (status.sheets < 2 || !status.table) {
        return {};
    }
    const std::string entry = listEntry(*status.table);
    // The first sheet bears the plain entry, so continuations count from 2 and the last number
    // equals sheets: 3 sheets give "(2)" to "(3)". For 2 sheets the text has no %3 and fill()
    // ignores the extra argument.
    return fill(status.sheets == 2
                    ? tr(QT_TRANSLATE_NOOP("Outcome",
                                           "%1: mehr Zeilen, als ein Blatt fasst (%2); "
                                           "fortgesetzt auf dem Blatt %1 (2)"))
                    : tr(QT_TRANSLATE_NOOP("Outcome",
                                           "%1: mehr Zeilen, als ein Blatt fasst (%2); "
                                           "fortgesetzt auf den Blättern %1 (2) bis %1 "
                                           "(%3)")),
                {entry, std::to_string(status.rowsPerSheet), std::to_string(status.sheets)});
}

// Up to two sentences: first what went wrong reading the table, then what became of its output. A
// missing table file gives no sentence about reading, as tableFailed() excludes it; skipped() has
// the words for it.
std::vector<std::string> failures(const TableStatus& status, Output output) {
    std::vector<std::string> said;
    if (status.notStarted) {
        return said;  // not tried: what the cancel left undone, said by cancelledRun
    }
    // A read error goes before the open failure, so the branch below is left with tables that
    // could not be opened.
    if (status.readErrno != 0) {
        const std::string why = fill(
            tr(QT_TRANSLATE_NOOP("Outcome", "%1 konnte nicht bis zum Ende gelesen werden (%2)")),
            {tableAndFile(status), errnoWords(status.readErrno)});
        // The count of rows is added only where a partial output of this table's own may exist:
        // not when the earlier file was kept, not for a one-file export, and not when no row was
        // read and nothing was written.
        said.push_back(
            status.kept || output == Output::oneFile || (status.records == 0 && !status.written)
                ? why
                : why + fill(tr(QT_TRANSLATE_NOOP("Outcome",
                                                  "; vor dem Fehler gelesen und geschrieben: %1")),
                             {counted(status.records, QT_TRANSLATE_NOOP("Outcome", "%1 Datensatz"),
                                      QT_TRANSLATE_NOOP("Outcome", "%1 Datensätze"))}));
    } else if (status.tableFailed()) {
        std::string why =
            fill(tr(QT_TRANSLATE_NOOP("Outcome", "%1 konnte nicht geöffnet werden (%2)")),
                 {tableAndFile(status), causeWithCode(status.causeCode)});
        if (!status.variants.empty()) {
            std::string names;
            for (std::size_t i = 0; i < status.variants.size(); ++i) {
                // Joins the names as in a sentence: three variants give "a, b und c", two give "a
                // und b".
                names += i == 0 ? ""
                         : i + 1 == status.variants.size()
                             ? tr(QT_TRANSLATE_NOOP("Outcome", " und "))
                             : std::string(", ");
                names += status.variants[i];
            }
            why += fill(tr(QT_TRANSLATE_NOOP("Outcome",
                                             "; mehrere Dateien passen in anderer Schreibung: %1")),
                        {names});
        }
        said.push_back(std::move(why));
    }
    // Has to run before the output sentences are added: those name the catalogue themselves
    // through table, and would otherwise carry its name twice.
    if (status.catalogue) {
        // The catalogue's words name it before the table it is made of.
        for (std::string& why : said) {
            why.insert(0, kCatalogueName + std::string(": "));
        }
    }
    // In a one-file export the fate of the file belongs to the run, and runFailure() tells it once
    // instead of for each table.
    if (output == Output::oneFile) {
        return said;
    }
    const std::string table = status.catalogue ? kCatalogueName
                              : status.table   ? listEntry(*status.table)
                                               : "?";
    // Holds the untranslated source text, which the macro merely marks for extraction; tr(what)
    // below does the lookup.
    const char* what = output == Output::report ? QT_TRANSLATE_NOOP("Outcome", "Bericht")
                       : output == Output::file ? QT_TRANSLATE_NOOP("Outcome", "Datei")
                                                : QT_TRANSLATE_NOOP("Outcome", "Ausgabe");
    // Checked before written, so that a deliberately withheld output says what stays at the path
    // and doesn't give an errno as the reason. An output that failed without a known errno reads
    // "Unbekannter Fehler".
    if (status.kept) {
        said.push_back(
            status.hadEarlier
                ? fill(tr(QT_TRANSLATE_NOOP("Outcome",
                                            "%1: nichts geschrieben; %2 bleibt, wie es war")),
                       {table, shownPath(status, output)})
                : fill(tr(QT_TRANSLATE_NOOP("Outcome", "%1: nichts nach %2 geschrieben")),
                       {table, shownPath(status, output)}));
    } else if (!status.written) {
        said.push_back(
            fill(tr(QT_TRANSLATE_NOOP("Outcome", "%1: %2 nicht nach %3 geschrieben: %4")),
                 {table, tr(what), shownPath(status, output), errnoWords(status.writeErrno)}));
    }
    return said;
}

std::string unwritableFolder(const std::string& folder, int code) {
    std::string why = errnoWords(code);
    // For a folder the general words of these codes would mislead, since they speak of a missing
    // file or of something that is no folder; what matters here is that it could not be made.
    if (code == ENOENT || code == ENOTDIR) {
        why = tr(QT_TRANSLATE_NOOP("Outcome", "der Ordner fehlt und kann nicht angelegt werden"));
    } else if (code == EOPNOTSUPP) {
        why = tr(
            QT_TRANSLATE_NOOP("Outcome", "in diesem Ordner können keine Dateien angelegt werden"));
    }
    return fill(tr(QT_TRANSLATE_NOOP("Outcome", "In %1 kann nicht geschrieben werden: %2")),
                {folder, why});
}

std::string notReplaced(const std::string& path, const std::vector<std::string>& foreign,
                        bool anExport) {
    // foreign is used only for a file that an export did write; for any other file there is no
    // list to show.
    if (!anExport) {
        return fill(tr(QT_TRANSLATE_NOOP("Outcome",
                                         "%1 ist keine Datei, die zelvo-export geschrieben hat; "
                                         "wählen Sie einen anderen Namen oder entfernen Sie sie")),
                    {path});
    }
    std::string names;
    for (const std::string& name : foreign) {
        names += (names.empty() ? "" : ", ") + name;
    }
    return fill(
        tr(QT_TRANSLATE_NOOP("Outcome",
                             "%1 enthält Tabellen, die zelvo-export nicht geschrieben hat "
                             "(%2); wählen Sie einen anderen Namen oder entfernen Sie sie")),
        {path, names});
}

// Gives one sentence naming the file and the reason, or an empty string when nothing failed. There
// is no default case: a new RunFailure value needs its own case, or the sentence would end without
// a reason.
std::string runFailure(const RunStatus& run) {
    std::string why;
    switch (run.failure) {
        case RunFailure::none:
            return {};
        case RunFailure::notOurs:
        case RunFailure::foreignContent:
            // Returned as it stands, because this sentence already names the file and tells the
            // user what to do; the frame at the end would name the file again.
            return notReplaced(run.file, run.foreign, run.failure == RunFailure::foreignContent);
        case RunFailure::folder:
            why = fill(
                tr(QT_TRANSLATE_NOOP("Outcome", "der Ordner %1 kann nicht angelegt werden: %2")),
                {run.folder, errnoWords(run.errorCode)});
            break;
        case RunFailure::tablesFailed:
            why = run.hadEarlier
                      ? tr(QT_TRANSLATE_NOOP("Outcome",
                                             "Tabellen konnten nicht gelesen werden; die frühere "
                                             "Datei bleibt erhalten"))
                      : tr(QT_TRANSLATE_NOOP("Outcome", "Tabellen konnten nicht gelesen werden"));
            break;
        case RunFailure::cancelled:
            why = run.hadEarlier ? tr(QT_TRANSLATE_NOOP(
                                       "Outcome", "abgebrochen; die frühere Datei bleibt erhalten"))
                                 : tr(QT_TRANSLATE_NOOP("Outcome", "abgebrochen"));
            break;
        case RunFailure::outOfMemory:
            why = errnoWords(ENOMEM);
            break;
        case RunFailure::writer:
            // A known errno leads and the writer's own words follow in brackets. Without one,
            // detail stands alone, untranslated.
            why = run.errorCode != 0 ? errnoWords(run.errorCode) : run.detail;
            if (run.errorCode != 0 && !run.detail.empty()) {
                why += " (" + run.detail + ")";
            }
            break;
    }
    return fill(tr(QT_TRANSLATE_NOOP("Outcome", "nichts nach %1 geschrieben: %2")),
                {run.file, why});
}

// A pid of 0 stands for a holder that isn't known, and program is then left out. The limit's count
// is printed with "s", so it has to be in seconds.
std::string waitingFor(const WaitNotice& notice) {
    const std::string holder = notice.pid == 0
                                   ? tr(QT_TRANSLATE_NOOP("Outcome", "ein anderes Programm"))
                                   : fill(tr(QT_TRANSLATE_NOOP("Outcome", "Prozess %1 (%2)")),
                                          {std::to_string(notice.pid), notice.program});
    return fill(
        tr(QT_TRANSLATE_NOOP("Outcome", "Warte auf %1, das in %2 schreibt; höchstens %3 s")),
        {holder, notice.folder, std::to_string(notice.limit.count())});
}

std::string versionFileRefused(Refusal refusal) {
    switch (refusal) {
        case Refusal::symbolicLink:
            return tr(QT_TRANSLATE_NOOP("Outcome",
                                        "DatenVersion.dat enthält keinen Versionsdatensatz und "
                                        "bekommt keinen: es ist ein symbolischer Link, und "
                                        "durch einen Link wird nie geschrieben"));
        case Refusal::severalNames:
            return tr(QT_TRANSLATE_NOOP("Outcome",
                                        "DatenVersion.dat enthält keinen Versionsdatensatz und "
                                        "bekommt keinen: die Datei hat weitere Namen (harte "
                                        "Links), und eine solche Datei wird nie beschrieben"));
        // No words for these two: the result is empty. Listing them instead of using a default
        // lets the compiler point out a new Refusal value.
        case Refusal::none:
        case Refusal::notRegular:
            break;
    }
    return {};
}

// The total is worded first and inserted whole: 3 of 12 gives "3 von 12 Tabellen", and a total of
// 1 gives "0 von 1 Tabelle".
std::string cancelledRun(std::size_t written, std::size_t total, const std::string& where) {
    return fill(tr(QT_TRANSLATE_NOOP(
                    "Outcome", "abgebrochen: %1 von %2 nach %3 geschrieben, die übrigen nicht")),
                {std::to_string(written),
                 counted(total, QT_TRANSLATE_NOOP("Outcome", "%1 Tabelle"),
                         QT_TRANSLATE_NOOP("Outcome", "%1 Tabellen")),
                 where});
}

}  // namespace words
