// Chunk codes, field offsets and code values of the AVI subset that the clip
// reader and writer share; FORMAT.md beside this file describes the layout.
// Offsets count from the start of a chunk's data; all fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/clip/le_bytes.h"

namespace avi_layout {

using clip_bytes::fourCc;

inline constexpr std::size_t kChunkHeaderSize = 8;  // four-character id, u32 data size
inline constexpr std::size_t kListTypeSize = 4;     // the type that opens a RIFF or LIST body

inline constexpr std::uint32_t kRiff = fourCc("RIFF");
inline constexpr std::uint32_t kAviForm = fourCc("AVI ");
inline constexpr std::uint32_t kList = fourCc("LIST");
inline constexpr std::uint32_t kHdrl = fourCc("hdrl");  // list: avih, then a strl per stream
inline constexpr std::uint32_t kStrl = fourCc("strl");  // list: strh, strf
inline constexpr std::uint32_t kMovi = fourCc("movi");  // list: the stream data chunks
inline constexpr std::uint32_t kRec = fourCc("rec ");   // list grouping chunks inside movi
inline constexpr std::uint32_t kAvih = fourCc("avih");
inline constexpr std::uint32_t kStrh = fourCc("strh");
inline constexpr std::uint32_t kStrf = fourCc("strf");
inline constexpr std::uint32_t kIdx1 = fourCc("idx1");
inline constexpr std::uint32_t kVids = fourCc("vids");  // strh type of a video stream
inline constexpr std::uint32_t kMrle = fourCc("mrle");  // strh handler of RLE video

// avih: the main header.
inline constexpr std::size_t kAvihMicroSecPerFrame = 0;  // u32
inline constexpr std::size_t kAvihMaxBytesPerSec = 4;    // u32
inline constexpr std::size_t kAvihFlags = 12;            // u32
inline constexpr std::size_t kAvihTotalFrames = 16;      // u32
inline constexpr std::size_t kAvihStreams = 24;          // u32
inline constexpr std::size_t kAvihSuggestedBuffer = 28;  // u32
inline constexpr std::size_t kAvihWidth = 32;            // u32
inline constexpr std::size_t kAvihHeight = 36;           // u32
inline constexpr std::size_t kAvihSize = 56;             // 16 bytes reserved follow
inline constexpr std::uint32_t kAvifHasIndex = 0x10;     // avih flag: idx1 follows movi

// strh: a stream header.
inline constexpr std::size_t kStrhType = 0;              // fourcc: 'vids', 'auds', ...
inline constexpr std::size_t kStrhHandler = 4;           // fourcc
inline constexpr std::size_t kStrhScale = 20;            // u32; rate / scale = frames per second
inline constexpr std::size_t kStrhRate = 24;             // u32
inline constexpr std::size_t kStrhLength = 32;           // u32, frames
inline constexpr std::size_t kStrhSuggestedBuffer = 36;  // u32
inline constexpr std::size_t kStrhQuality = 40;          // u32
inline constexpr std::size_t kStrhFrameRight = 52;       // i16; left, top at 48, 50 are 0
inline constexpr std::size_t kStrhFrameBottom = 54;      // i16
inline constexpr std::uint32_t kStrhDefaultQuality = 0xffffffff;
inline constexpr std::size_t kStrhMinSize = kStrhRate + 4;  // what the reader needs
inline constexpr std::size_t kStrhSize = 56;

// strf of a video stream: BITMAPINFOHEADER, then the colour table at biSize.
inline constexpr std::size_t kBiSize = 0;          // u32, header size
inline constexpr std::size_t kBiWidth = 4;         // i32
inline constexpr std::size_t kBiHeight = 8;        // i32, negative for top-down rows
inline constexpr std::size_t kBiPlanes = 12;       // u16, 1
inline constexpr std::size_t kBiBitCount = 14;     // u16
inline constexpr std::size_t kBiCompression = 16;  // u32
inline constexpr std::size_t kBiSizeImage = 20;    // u32
inline constexpr std::size_t kBiClrUsed = 32;      // u32, 0 for all 2^bitcount
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;
inline constexpr std::size_t kRgbQuadSize = 4;  // blue, green, red, reserved
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;

// idx1 entry: chunk id, flags, offset of the chunk header from the 'movi' type, data size.
inline constexpr std::uint32_t kAviifKeyFrame = 0x10;

// BI_RLE8 codes: a pair (count > 0, index) is a run; (0, code) is an escape.
inline constexpr std::uint8_t kRle8EndOfLine = 0;
inline constexpr std::uint8_t kRle8EndOfBitmap = 1;
inline constexpr std::uint8_t kRle8Delta = 2;        // then dx, dy
inline constexpr std::uint8_t kRle8MinAbsolute = 3;  // (0, n ≥ 3): n indices, padded to even
inline constexpr std::uint8_t kRle8MaxRun = 255;

}  // namespace avi_layout
