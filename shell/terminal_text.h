// Texts from outside (a database's stored texts, file names, settings
// values) as a terminal may be shown them: nothing in them can move the
// cursor, recolour the screen, set the window's title or turn the line's
// direction. They are shown as stored otherwise, byte for byte.
#pragma once

#include <string>
#include <string_view>

// text with these escaped:
// - C0 controls and DEL (bytes 0x00 to 0x1F, 0x7F) as \xNN;
// - C1 controls: a byte 0x80 to 0x9F outside a UTF-8 sequence (an 8-bit
//   terminal takes 0x9B for CSI) as \xNN, and the code points U+0080 to
//   U+009F in UTF-8 as \uNNNN;
// - the bidirectional embeddings, overrides and isolates U+202A to U+202E
//   and U+2066 to U+2069 as \uNNNN.
// Every other byte, UTF-8 or not (Windows-1252 texts as stored), is kept.
std::string escapedForTerminal(std::string_view text);
