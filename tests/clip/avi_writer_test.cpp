// The RLE8 AVI writer: exact codes on small pictures, a round trip through
// the reader, the index other players rely on, and the pictures it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "shell/clip/avi_clip.h"
#include "shell/clip/avi_writer.h"
#include "tests/clip/decode_all.h"
#include "tests/clip/riff_builder.h"

namespace {

using riff::Bytes;

TEST(Rle8Encoder, KeyFrameCodes) {
    const Bytes picture = {1, 1, 1, 1,                                 // top row
                           2, 3, 4, 4};                                // bottom row, stored first
    EXPECT_EQ(encodeRle8(picture, {}, 4, 2), (Bytes{0, 4, 2, 3, 4, 4,  // absolute run
                                                    0, 0,              // end of line
                                                    4, 1,              // run
                                                    0, 1}));           // end of bitmap
}

TEST(Rle8Encoder, DeltaFrameSkipsWhatDidNotChange) {
    const Bytes before(12, 0);
    Bytes after = before;
    after[2] = 5;  // top row, third column
    EXPECT_EQ(encodeRle8(after, before, 4, 3),
              (Bytes{0, 2, 0, 2,  // delta: two rows up, to the top row
                     2, 0, 1, 5,  // the short unchanged gap is drawn again; the changed pixel
                     0, 1}));     // end of bitmap: the rest stays
    EXPECT_EQ(encodeRle8(before, before, 4, 3), (Bytes{0, 1}));
}

// Pictures that need every kind of code: runs and absolute runs longer than
// 255, unchanged rows and stretches, short gaps, a repeated frame.
ClipPictures demandingPictures() {
    ClipPictures p;
    p.width = 300;
    p.height = 7;
    p.microSecondsPerFrame = 40000;
    for (std::uint32_t i = 0; i < 200; ++i) {
        p.palette.push_back(i * 0x010305);
    }
    Bytes frame(300 * 7, 7);  // row 0: one run of 300
    std::uint32_t seed = 12345;
    for (std::size_t i = 300; i < frame.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        const bool noisy = (i / 300) % 2 == 1;  // odd rows: 300 distinct-ish values
        frame[i] = static_cast<std::uint8_t>(noisy ? (seed >> 16) % 200 : (i / 37) % 200);
    }
    p.frames.push_back(frame);
    frame[2 * 300 + 10] = 199;  // a lone change
    frame[2 * 300 + 13] = 198;  // and another after a short gap
    for (std::size_t x = 100; x < 290; ++x) {
        frame[5 * 300 + x] = 3;  // a long changed stretch
    }
    p.frames.push_back(frame);
    p.frames.push_back(frame);  // unchanged
    for (std::uint8_t& v : frame) {
        v = static_cast<std::uint8_t>((v + 1) % 200);  // all changed
    }
    p.frames.push_back(frame);
    return p;
}

TEST(AviWriter, RoundTripGivesTheFramesBack) {
    const ClipPictures pictures = demandingPictures();
    const AviReadResult read = readAviClip(writeAviClip(pictures));
    ASSERT_TRUE(read.clip) << read.error;
    const AviClip& clip = *read.clip;
    EXPECT_EQ(clip.width, pictures.width);
    EXPECT_EQ(clip.height, pictures.height);
    EXPECT_FALSE(clip.topDown);
    EXPECT_EQ(clip.microSecondsPerFrame, pictures.microSecondsPerFrame);
    EXPECT_EQ(clip.palette, pictures.palette);
    std::string error;
    EXPECT_EQ(decodeAll(clip, error), pictures.frames);
    EXPECT_EQ(error, "");
    EXPECT_EQ(clip.frames[2], (Bytes{0, 1}));  // the repeated frame costs one code
}

TEST(AviWriter, HeadersAndIndexDescribeTheFile) {
    const ClipPictures pictures = demandingPictures();
    const Bytes file = writeAviClip(pictures);
    EXPECT_EQ(riff::load32(file, 4), file.size() - 8);

    const std::size_t avih = riff::find(file, "avih") + 8;
    EXPECT_EQ(riff::load32(file, avih + 0), 40000u);  // microseconds per frame
    EXPECT_EQ(riff::load32(file, avih + 16), 4u);     // frames
    EXPECT_EQ(riff::load32(file, avih + 24), 1u);     // streams
    EXPECT_EQ(riff::load32(file, avih + 32), 300u);
    EXPECT_EQ(riff::load32(file, avih + 36), 7u);
    const std::size_t strh = riff::find(file, "strh") + 8;
    EXPECT_EQ(std::string(file.begin() + strh, file.begin() + strh + 8), "vidsmrle");
    EXPECT_EQ(riff::load32(file, strh + 24) / riff::load32(file, strh + 20), 25u);  // per second
    EXPECT_EQ(riff::load32(file, strh + 32), 4u);

    // Every index entry names a '00dc' chunk at its offset from the 'movi'
    // type, with that chunk's size; the first frame alone is a key frame.
    const std::size_t movi = riff::find(file, "movi");
    const std::size_t idx1 = riff::find(file, "idx1");
    ASSERT_EQ(riff::load32(file, idx1 + 4), 4u * 16);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::size_t entry = idx1 + 8 + 16 * i;
        const std::size_t chunk = movi + riff::load32(file, entry + 8);
        EXPECT_EQ(riff::find(file, "00dc", chunk), chunk);
        EXPECT_EQ(riff::load32(file, entry + 4), i == 0 ? 0x10u : 0u);
        EXPECT_EQ(riff::load32(file, entry + 12), riff::load32(file, chunk + 4));
    }
}

TEST(AviWriter, RefusesPicturesTheReaderWouldNotRead) {
    const struct {
        const char* name;
        std::function<void(ClipPictures&)> spoil;
    } cases[] = {
        {"no frames", [](ClipPictures& p) { p.frames.clear(); }},
        {"frame of the wrong size", [](ClipPictures& p) { p.frames[1].pop_back(); }},
        {"index past the palette", [](ClipPictures& p) { p.frames[0][5] = 200; }},
        {"no frame time", [](ClipPictures& p) { p.microSecondsPerFrame = 0; }},
        {"empty palette", [](ClipPictures& p) { p.palette.clear(); }},
        {"palette of 257", [](ClipPictures& p) { p.palette.resize(257); }},
        {"width zero", [](ClipPictures& p) { p.width = 0; }},
        {"width beyond the limit", [](ClipPictures& p) { p.width = kMaxClipSide + 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipPictures pictures = demandingPictures();
        c.spoil(pictures);
        EXPECT_THROW(writeAviClip(pictures), std::invalid_argument);
    }
}

}  // namespace
