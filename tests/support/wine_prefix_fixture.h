// A Wine prefix for tests: user.reg and the drive links of dosdevices/.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/wine_registry_text.h"

// A Wine prefix in a test directory: user.reg and the drive links of dosdevices/.
class WinePrefixFixture {
  public:
    explicit WinePrefixFixture(const std::string& userReg) {
        ::mkdir(path().c_str(), 0755);
        ::mkdir((path() + "drive_c").c_str(), 0755);
        ::mkdir((path() + "dosdevices").c_str(), 0755);
        writeFile(path() + "user.reg", userReg);
    }
    // The prefix, ending in a separator.
    std::string path() const { return dir_.path() + "wine/"; }
    // dosdevices/<drive> as a symbolic link to target, such as ("c:", "../drive_c").
    void linkDrive(const std::string& drive, const std::string& target) const {
        (void)!::symlink(target.c_str(), (path() + "dosdevices/" + drive).c_str());
    }

  private:
    TempDir dir_;
};
