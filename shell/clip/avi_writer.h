// Writer of RIFF AVI clips with one BI_RLE8 video stream, the kind that
// readAviClip reads back. Used by the clip generator and the tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct ClipPictures {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t microSecondsPerFrame = 0;
    std::vector<std::uint32_t> palette;             // 0x00RRGGBB, 1 to 256 entries
    std::vector<std::vector<std::uint8_t>> frames;  // width × height indices each, top row first
};

// Encodes pixels (width × height indices, top row first) as one BI_RLE8 frame
// with its rows stored bottom up: runs, absolute runs, end-of-line codes and a
// final end-of-bitmap. When previous holds the picture shown before, pixels
// equal to it are skipped with delta codes where that is shorter; an empty
// previous encodes every pixel. Requires sizes that match width × height.
std::vector<std::uint8_t> encodeRle8(std::span<const std::uint8_t> pixels,
                                     std::span<const std::uint8_t> previous, std::int32_t width,
                                     std::int32_t height);

// Returns the bytes of a RIFF AVI file: avih, a strl with strh ('vids',
// 'mrle') and strf (BITMAPINFOHEADER, BI_RLE8, the palette), movi with one
// '00dc' chunk per frame and an idx1 index. The first frame is a key frame;
// each later frame is encoded over the one before it. Throws
// std::invalid_argument for pictures the reader would reject: sizes out of
// its limits, no frames, a frame of the wrong size, an index past the palette.
std::vector<std::uint8_t> writeAviClip(const ClipPictures& pictures);
