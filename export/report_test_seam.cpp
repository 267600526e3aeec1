/*
 * Stores the given flag in the switch the header declares.
 */
#include "export/report_test_seam.h"

void reporttest::useResultLists(bool on) {
    gUseResultLists = on;
}
