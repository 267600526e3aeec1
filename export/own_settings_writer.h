// Writing the dialog program's own settings file (shell/own_settings.h) the
// way every output is written: whole, through a temporary file beside it
// renamed over it (export/safe_file.h). Whatever stands at its name and
// cannot be read as a settings file (a FIFO, a device, a huge file) is left
// as it is.
#pragma once

#include <string>

// Sets key to value; false when the file could not be written.
bool writeOwnSetting(const std::string& key, const std::string& value);
