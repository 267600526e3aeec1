// zelvo-make-columns: writes the section "The tables and their columns" of
// the README, made from the catalogue, into a file; the README holds the
// same text, and the tests check that it does.
#include <cstdio>
#include <fstream>

#include "export/table_rows.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvo-make-columns OUTPUT\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << columnSection();
    out.close();
    if (!out) {
        std::fprintf(stderr, "zelvo-make-columns: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
