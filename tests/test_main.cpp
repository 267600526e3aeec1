// Test main: the one application object every test program needs, then the
// GoogleTest runner. The settings directories, the home directory and the
// Wine prefix point at private directories so that no test reads or writes
// the real ones; child processes inherit them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "shell/applikation.h"
#include "tests/support/temp_dir.h"

namespace {
CApplikation testApp;
}

int main(int argc, char** argv) {
    static TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    for (const char* dir : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "WINEPREFIX"}) {
        const std::string path = home.path() + dir;
        ::mkdir(path.c_str(), 0755);
        ::setenv(dir, path.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
