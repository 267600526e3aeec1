// Test-only switch: read every table through select by example and
// delListe, as a traced run does, also when the log shows nothing.
#pragma once

namespace reporttest {
void useResultLists(bool on);
}
