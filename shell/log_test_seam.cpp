/*
 * Sets the mask in the shared settings, effective from the next writeLog.
 */
#include "shell/log_test_seam.h"

#include "shell/log.h"

void logtest::setLogMask(std::uint32_t mask) {
    logSettings().nLogMask = mask;
}
