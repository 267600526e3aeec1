// Test-only access to the log's level mask, which the program never sets,
// and to where its lines go.
#pragma once

#include <cstdint>
#include <string>

namespace logtest {
void setLogMask(std::uint32_t mask);
// Appends every line of the log (and of the files it is pointed at) to
// *sink, in text mode, instead of to a file; null ends it.
void captureInMemory(std::string* sink);
}  // namespace logtest
