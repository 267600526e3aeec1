// The program's compiled-in resources by number: icon 128 (32 x 32 and
// 16 x 16, 16 colours) and the string table.
#pragma once

#include <QIcon>
#include <QString>

inline constexpr int kIdrMainFrame = 128;  // icon: the program icon
inline constexpr int kIdsAboutBox = 101;   // string: the about-box menu item

// The string with the given number, or an empty text when there is none.
QString loadString(int id);

// The icon with the given number in both its sizes, or a null icon.
QIcon loadIcon(int id);
