// Test-only switch: read every table through select by example and
// delListe, as a traced run does, also when the log shows nothing.
#pragma once

namespace reporttest {
void useResultLists(bool on);

// The switch, which the scans read (false in the programs, which never set
// it). The tests and the benchmark set it through useResultLists.
extern bool gUseResultLists;
}  // namespace reporttest
