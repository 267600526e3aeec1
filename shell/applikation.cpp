/*
 * Registers the process's one application object and turns its arguments into a list of options
 * that can be searched. The constructor stores the object in theApp, where getApp() finds it until
 * the destructor clears the pointer. startUp has to run before any option is looked up: it settles
 * the program path, puts the log beside the program, fills astrOptions and then applies the
 * options it knows.
 */
#include "shell/applikation.h"

#include <unistd.h>

#include <cassert>
#include <cstdlib>

#include "shell/log.h"
#include "shell/match_pattern.h"
#include "shell/paths.h"

namespace {

CApplikation* theApp = nullptr;

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kWhiteSpace);
    return s.substr(first, last - first + 1);
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string selfExePath(const char* argv0) {
    char buffer[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    return argv0 != nullptr ? std::string(argv0) : std::string();
}

}  // namespace

CApplikation* getApp() {
    return theApp;
}

// strDataDir is declared before strMessageDir, so its comma expression runs logSettings() before
// either directory is worked out.
CApplikation::CApplikation()
    : strDataDir((logSettings(), fallbackRootDir() + "Daten/")),
      strMessageDir(fallbackRootDir() + "Meldungen/") {
    assert(theApp == nullptr && "one application object per process");
    theApp = this;
    // Without argv this stays empty when the link cannot be read; startUp then falls back on
    // argv[0].
    programPath_ = selfExePath(nullptr);
}

CApplikation::~CApplikation() {
    if (theApp == this) {
        theApp = nullptr;
    }
}

bool CApplikation::startUp(int argc, const char* const* argv) {
    if (programPath_.empty() && argc > 0) {
        programPath_ = selfExePath(argv[0]);
    }
    setLogFile(getModuleDir() + "zelvo.log");
    astrOptions = splitOptions(rebuildCommandLine(argc, argv));

    const int logFileOption = findOption("logdatei");
    if (logFileOption >= 0) {
        std::string option = getOption(logFileOption);
        // The file name is what stands between the last two double quotes: logdatei "/tmp/a.log"
        // yields /tmp/a.log. With fewer than two quotes the log stays beside the program.
        const auto closing = option.rfind('"');
        if (closing != std::string::npos) {
            option.erase(closing);
            const auto opening = option.rfind('"');
            if (opening != std::string::npos) {
                setLogFile(option.substr(opening + 1));
            }
        }
    }
    // "log <n>" is read and kept; nothing uses it.
    const int logLevelOption = findOption("log ");
    if (logLevelOption >= 0) {
        // findOption has matched four characters, so skipping 4 stays inside the text.
        nLogLevel = static_cast<std::int32_t>(
            std::strtol(getOption(logLevelOption).c_str() + 4, nullptr, 10));
    }
    return true;
}

int CApplikation::shutDown(int exitCode) {
    return exitCode;
}

std::string CApplikation::getModuleDir() const {
    const PathParts parts = splitPath(programPath_);
    return parts.drive + parts.dir;
}

std::string CApplikation::getAppName() const {
    return splitPath(programPath_).base;
}

int CApplikation::findOption(std::string key) const {
    for (std::size_t i = 0; i < astrOptions.size(); ++i) {
        const std::string_view option = astrOptions[i];
        // substr shortens itself to an option shorter than key; the lengths then differ and
        // equalFolded refuses it.
        if (equalFolded(option.substr(0, key.size()), key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string CApplikation::getOption(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= astrOptions.size()) {
        return {};
    }
    return astrOptions[static_cast<std::size_t>(index)];
}

bool CApplikation::matchPattern(std::string_view text, std::string_view pattern) const {
    return ::matchPattern(text, pattern, bCaseSensitive);
}

std::string CApplikation::rebuildCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i > 1) {
            line += ' ';
        }
        // An argument that already begins with a double quote is passed on as it is, not quoted
        // twice.
        const bool quote = !arg.starts_with('-') && !arg.starts_with('"');
        if (quote) {
            line += '"';
        }
        line += arg;
        if (quote) {
            line += '"';
        }
    }
    return line;
}

std::vector<std::string> CApplikation::splitOptions(std::string commandLine) {
    std::vector<std::string> options;
    // Each round cuts off the text from the last hyphen on, so the options come out in reverse:
    // "-a -b 1" gives "b 1", then "a". Text before the first hyphen is dropped.
    for (auto hyphen = commandLine.rfind('-'); hyphen != std::string::npos;
         hyphen = commandLine.rfind('-')) {
        options.push_back(trim(commandLine.substr(hyphen + 1)));
        commandLine.erase(hyphen);
    }
    return options;
}
