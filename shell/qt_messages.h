// Qt's own messages (warnings of QSettings, QStandardPaths and the like) as
// the program's messages: on standard error, after the program's prefix
// ("zelvo-export: "), escaped for the terminal (shell/terminal_text.h), since
// they may quote what a file holds. Debug and info messages, and warnings
// that say nothing to a user, are dropped.
#pragma once

// Installs the handler; program is the prefix's name, kept by pointer.
void routeQtMessages(const char* program);
