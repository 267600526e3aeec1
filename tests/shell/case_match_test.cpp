// Names looked up without regard to case, as Windows does.
#include "shell/case_match.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

TEST(CaseMatch, SameNameIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // In the cases that are not UTF-8 the hex escape ends at the letter l, which is no hex digit.
    // A letter from a to f or a digit in its place would be taken into the escape.
    const std::vector<Case> cases = {
        {"Film.dat", "Film.dat", true},
        {"Film.dat", "FILM.DAT", true},
        {"Film.dat", "film.dat", true},
        {"Film.dat", "Film.da", false},
        {"Film.dat", "Film_dat", false},
        {"Größe", "GRÖßE", true},  // Ö and ö fold together
        {"Öl", "öL", true},
        {"Straße", "STRASSE", false},  // one character is one character
        {"Émile", "émile", true},
        {"\xD6l", "\xF6l", false},  // not UTF-8: only A-Z fold
        {"\xD6L", "\xD6l", true},
        {"", "", true},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
        // The comparison must not depend on the order of the two names, so each case is also run
        // swapped.
        EXPECT_EQ(sameNameIgnoringCase(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(CaseMatch, ExactNameThenTheOneVariant) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        std::string lookedUp;
        std::string used;
        // Expected in byte order, not in the order of creation: film.dat is created first, yet
        // FILM.DAT is listed first.
        std::vector<std::string> variants;
    };
    const std::vector<Case> cases = {
        {"exact", {"Film.dat", "Genre.dat"}, "Film.dat", "Film.dat", {}},
        {"upper case", {"FILM.DAT", "GENRE.DAT"}, "Film.dat", "FILM.DAT", {"FILM.DAT"}},
        {"lower case", {"film.dat"}, "Film.dat", "film.dat", {"film.dat"}},
        {"exact wins over variants",
         {"FILM.DAT", "Film.dat", "film.dat"},
         "Film.dat",
         "Film.dat",
         {}},
        {"several variants",
         {"film.dat", "FILM.DAT", "Genre.dat"},
         "Film.dat",
         "Film.dat",
         {"FILM.DAT", "film.dat"}},
        {"none", {"Genre.dat"}, "Film.dat", "Film.dat", {}},
        {"umlaut", {"GRÖSSE"}, "größe", "größe", {}},
        {"umlaut in another case", {"GRÖßE"}, "größe", "GRÖßE", {"GRÖßE"}},
    };
    for (const Case& c : cases) {
        // A new directory for each case keeps entries of earlier cases from matching. The file
        // system must tell case apart, or Film.dat and film.dat would be one file.
        TempDir dir;
        for (const std::string& entry : c.entries) {
            writeFile(dir.path() + entry, "");
        }
        const NameMatch match = matchNameIgnoringCase(dir.path(), c.lookedUp);
        EXPECT_EQ(match.name, c.used) << c.name;
        EXPECT_EQ(match.variants, c.variants) << c.name;
        // One variant replaces the looked-up name; with two or more the name stays as asked and
        // the match counts as ambiguous.
        EXPECT_EQ(match.ambiguous(), c.variants.size() > 1) << c.name;
    }
}

TEST(CaseMatch, AnyEntryOfTheExactNameWins) {
    TempDir dir;
    // The link leads nowhere, but its name is exact, so it wins over the real directory FILM.DAT.
    // A lookup that followed the link would miss it.
    ASSERT_EQ(::symlink("Nirgends", (dir.path() + "Film.dat").c_str()), 0);
    ASSERT_EQ(::mkdir((dir.path() + "FILM.DAT").c_str(), 0755), 0);
    EXPECT_EQ(matchNameIgnoringCase(dir.path(), "Film.dat").name, "Film.dat");
    // A directory named without its separator, and one that does not exist.
    const std::string noSeparator = dir.path().substr(0, dir.path().size() - 1);
    EXPECT_EQ(matchNameIgnoringCase(noSeparator, "film.dat").variants,
              (std::vector<std::string>{"FILM.DAT", "Film.dat"}));
    // A directory that does not exist is treated like one without a match: the name comes back
    // unchanged and nothing is thrown.
    const NameMatch missing = matchNameIgnoringCase(dir.path() + "fehlt/", "Film.dat");
    EXPECT_EQ(missing.name, "Film.dat");
    EXPECT_TRUE(missing.variants.empty());
}

TEST(CaseMatch, JoinNames) {
    EXPECT_EQ(joinNames({}), "");
    EXPECT_EQ(joinNames({"a"}), "a");
    EXPECT_EQ(joinNames({"a", "b"}), "a and b");
    EXPECT_EQ(joinNames({"a", "b", "c"}), "a, b and c");
}
