// zelvo-make-completion: fills the exporter's table entries into the bash
// completion script, so that the script offers the tables the exporter has.
//   zelvo-make-completion TEMPLATE OUTPUT
// The one "@ZELVO_TABLE_ENTRIES@" in TEMPLATE becomes the entries in list
// order, separated by blanks.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "export/table_exporter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelvo-make-completion TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in) {
        std::fprintf(stderr, "zelvo-make-completion: %s could not be read\n", argv[1]);
        return 1;
    }

    std::string entries;
    for (const ListedTable table : kExportedTables) {
        entries += entries.empty() ? "" : " ";
        entries += listEntry(table);
    }
    constexpr std::string_view kPlaceholder = "@ZELVO_TABLE_ENTRIES@";
    const auto at = text.find(kPlaceholder);
    if (at == std::string::npos) {
        std::fprintf(stderr, "zelvo-make-completion: %s has no %s\n", argv[1], kPlaceholder.data());
        return 1;
    }
    text.replace(at, kPlaceholder.size(), entries);

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "zelvo-make-completion: %s could not be written\n", argv[2]);
        return 1;
    }
    return 0;
}
