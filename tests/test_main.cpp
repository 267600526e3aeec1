// Test main: the one application object every test program needs, then the
// GoogleTest runner. XDG_CONFIG_HOME points at a private directory so that no
// test reads or writes the real home directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/applikation.h"
#include "tests/support/temp_dir.h"

namespace {
CApplikation testApp;
}

int main(int argc, char** argv) {
    static TempDir configHome;
    ::setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
