// Test-only access to the log's level mask, which the program never sets.
#pragma once

#include <cstdint>

namespace logtest {
void setLogMask(std::uint32_t mask);
}
