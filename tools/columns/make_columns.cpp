// zelvo-make-columns: writes the section "The tables and their columns",
// made from the catalogue, in Markdown for the README and in mdoc for the
// man page zelvo-export(1), each into a file; the README and the man page
// hold the same texts, and the tests check that they do.
#include <cstdio>
#include <fstream>

#include "export/table_rows.h"

namespace {

bool write(const char* path, ColumnMarkup markup) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << columnSection(markup);
    out.close();
    if (!out) {
        std::fprintf(stderr, "zelvo-make-columns: %s could not be written\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelvo-make-columns MARKDOWN_OUTPUT MDOC_OUTPUT\n");
        return 2;
    }
    return write(argv[1], ColumnMarkup::markdown) && write(argv[2], ColumnMarkup::mdoc) ? 0 : 1;
}
