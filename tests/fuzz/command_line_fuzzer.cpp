// Fuzz target: the command line rebuilt from arguments, its splitting into
// options and the option look-up, checked against a plain restatement:
// a line splits at every hyphen, the options are the trimmed pieces after the
// hyphens from the right, and an option is found by its first characters with
// A-Z folded onto a-z.
//
// Input: the look-up key up to the first NUL byte; then the arguments,
// separated by NUL bytes. The same bytes after the key are also split as a
// command line as they are.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/applikation.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

CApplikation theApp;

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(s.substr(first, s.find_last_not_of(kWhiteSpace) - first + 1));
}

// The pieces after each hyphen, trimmed, the last piece first.
std::vector<std::string> expectedOptions(std::string_view line) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t hyphen; (hyphen = line.find('-', start)) != std::string_view::npos;
         start = hyphen + 1) {
        pieces.push_back(std::string(line.substr(start, hyphen - start)));
    }
    pieces.push_back(std::string(line.substr(start)));
    std::vector<std::string> options;
    for (std::size_t i = pieces.size(); i-- > 1;) {
        options.push_back(trimmed(pieces[i]));
    }
    return options;
}

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int expectedIndex(const std::vector<std::string>& options, std::string_view key) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].size() < key.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t k = 0; k < key.size() && same; ++k) {
            same = folded(options[i][k]) == folded(key[k]);
        }
        if (same) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void checkSplitAndLookUp(const std::string& line, const std::string& key) {
    const std::vector<std::string> options = CApplikation::splitOptions(line);
    FUZZ_CHECK(options == expectedOptions(line));
    theApp.astrOptions = options;
    const int index = theApp.findOption(key);
    FUZZ_CHECK(index == expectedIndex(options, key));
    FUZZ_CHECK(theApp.getOption(index) ==
               (index >= 0 ? options[static_cast<std::size_t>(index)] : std::string()));
    FUZZ_CHECK(theApp.getOption(static_cast<int>(options.size())).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = asText({data, size});
    const std::size_t keyEnd = std::min(input.find('\0'), input.size());
    const std::string key(input.substr(0, keyEnd));
    const std::string_view rest = input.substr(std::min(keyEnd + 1, input.size()));

    // The arguments: argv[0] is the program, then the NUL-separated pieces.
    std::vector<std::string> args{"zelvo"};
    std::size_t start = 0;
    for (std::size_t nul; (nul = rest.find('\0', start)) != std::string_view::npos;
         start = nul + 1) {
        args.push_back(std::string(rest.substr(start, nul - start)));
    }
    if (start < rest.size()) {
        args.push_back(std::string(rest.substr(start)));
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    const std::string line =
        CApplikation::rebuildCommandLine(static_cast<int>(argv.size()), argv.data());

    checkSplitAndLookUp(line, key);
    checkSplitAndLookUp(std::string(rest), key);
    return 0;
}
