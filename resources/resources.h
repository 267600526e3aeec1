// The program's compiled-in resources by number: icon 128 (drawn by hand in
// 16 colours at the small sizes, rendered from its scalable drawing at the
// larger ones) and the string table.
#pragma once

#include <QIcon>
#include <QString>

inline constexpr int kIdrMainFrame = 128;  // icon: the program icon
inline constexpr int kIdsAboutBox = 101;   // string: the about-box menu item

// The string with the given number, or an empty text when there is none.
QString loadString(int id);

// The icon with the given number in all its sizes, or a null icon.
QIcon loadIcon(int id);
