// Reader of RIFF AVI animation clips and decoder of their 8-bit frames.
// The layouts are described in shell/clip/FORMAT.md.
//
// readAviClip is a pure function of the bytes: it checks every size field
// against the bytes that hold it and reports damage as an error text.
// Frames are decoded in order, each on top of the previous picture:
//
//     std::vector<std::uint8_t> pixels(clip.pixelCount());
//     for (std::size_t i = 0; i < clip.frames.size(); ++i) {
//         if (std::string error = decodeFrame(clip, i, pixels); !error.empty()) ...
//     }
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Limits beyond which a clip is rejected as absurd.
inline constexpr std::int32_t kMaxClipSide = 8192;            // pixels, width and height
inline constexpr std::uint64_t kMaxFramePixels = 1ULL << 24;  // width × height
inline constexpr std::uint64_t kMaxClipPixels = 1ULL << 26;   // width × height × frames
inline constexpr std::size_t kMaxPaletteEntries = 256;        // 8 bits per pixel

enum class FrameEncoding {
    rle8,  // BI_RLE8: run-length codes, each frame drawn over the previous one
    rgb8,  // BI_RGB with 8 bits per pixel: every row stored, padded to 4 bytes
};

struct AviClip {
    std::int32_t width = 0;   // pixels
    std::int32_t height = 0;  // rows, always positive
    bool topDown = false;     // rows stored top row first (negative biHeight)
    std::uint32_t microSecondsPerFrame = 0;
    FrameEncoding encoding = FrameEncoding::rle8;
    std::vector<std::uint32_t> palette;             // 0x00RRGGBB; biClrUsed entries, 256 when 0
    std::vector<std::vector<std::uint8_t>> frames;  // the video stream's chunks as stored

    std::size_t pixelCount() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    // The colour of a palette index; black for an index past the palette.
    std::uint32_t color(std::uint8_t index) const {
        return index < palette.size() ? palette[index] : 0;
    }
};

struct AviReadResult {
    std::optional<AviClip> clip;  // set on success
    std::string error;            // set on failure: what was wrong
};

// Reads a clip from a whole AVI file in memory. The clip is the first video
// stream ('vids'); other streams are skipped. Requires 8 bits per pixel and
// BI_RLE8 or BI_RGB frames.
AviReadResult readAviClip(std::span<const std::uint8_t> bytes);

// Draws one BI_RLE8 frame over pixels, which holds width × height palette
// indices, top row first; pixels the codes skip keep their value. Rows in data
// run from the bottom up unless topDown. Data ending without an end-of-bitmap
// code ends the frame. Returns an empty text on success, else what was wrong;
// nothing is read or written outside data and pixels either way.
[[nodiscard]] std::string decodeRle8(std::span<const std::uint8_t> data, std::int32_t width,
                                     std::int32_t height, bool topDown,
                                     std::span<std::uint8_t> pixels);

// Draws frame index of clip over pixels (clip.pixelCount() indices, top row
// first). An empty chunk leaves the picture as it was. Returns an empty text
// on success, else what was wrong.
[[nodiscard]] std::string decodeFrame(const AviClip& clip, std::size_t index,
                                      std::span<std::uint8_t> pixels);
