// Fuzz target: the AVI clip reader and the BI_RLE8 decoder. The input is
// read as an AVI file, and every frame of a clip it accepts is decoded in
// turn; the same bytes are also decoded as one RLE8 frame of a small picture
// whose size and row order the first three bytes give. Pictures are exactly
// as large as their frames, so AddressSanitizer sees any write beyond them.
#include <cstdint>
#include <vector>

#include "shell/clip/avi_clip.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Frames larger than this are not decoded: the reader's limits allow 16 Mi
// pixels, too many to clear for every input.
constexpr std::size_t kMaxDecodedPixels = 1 << 20;

void decodeClip(const AviClip& clip) {
    FUZZ_CHECK(clip.width >= 1 && clip.width <= kMaxClipSide);
    FUZZ_CHECK(clip.height >= 1 && clip.height <= kMaxClipSide);
    FUZZ_CHECK(clip.palette.size() >= 1 && clip.palette.size() <= kMaxPaletteEntries);
    FUZZ_CHECK(!clip.frames.empty());
    FUZZ_CHECK(clip.microSecondsPerFrame > 0);
    if (clip.pixelCount() > kMaxDecodedPixels) {
        return;
    }
    std::vector<std::uint8_t> pixels(clip.pixelCount());
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        (void)decodeFrame(clip, i, pixels);
    }
    FUZZ_CHECK(!decodeFrame(clip, clip.frames.size(), pixels).empty());
    std::vector<std::uint8_t> wrongSize(clip.pixelCount() + 1);
    FUZZ_CHECK(!decodeFrame(clip, 0, wrongSize).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const AviReadResult read = readAviClip(bytes);
    FUZZ_CHECK(read.clip.has_value() == read.error.empty());
    if (read.clip) {
        decodeClip(*read.clip);
    }

    FuzzInput in(data, size);
    const std::int32_t width = 1 + in.byte() % 64;
    const std::int32_t height = 1 + in.byte() % 64;
    const bool topDown = (in.byte() & 1) != 0;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    (void)decodeRle8(in.rest(), width, height, topDown, pixels);
    return 0;
}
