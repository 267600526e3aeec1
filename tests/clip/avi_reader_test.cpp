// The AVI reader on files laid out by other encoders and on damaged files.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "shell/clip/avi_clip.h"
#include "shell/clip/avi_writer.h"
#include "tests/clip/decode_all.h"
#include "tests/clip/riff_builder.h"

namespace {

using riff::Bytes;

// Feeds byte vectors to readAviClip and checks the clip or the error text that comes back. Good
// files are laid out by hand with the riff helpers or made by writeAviClip, and their frames go on
// through decodeAll to compare pixels. The damage tests start from sampleClip and patch it in
// place, finding a chunk by the first occurrence of its four-character code. They compare part of
// the message too, so that a file refused for some other reason does not pass.
TEST(AviReader, ReadsAnotherEncodersLayout) {
    // Audio stream first, so video is stream 01; an unknown 'strn' chunk; a
    // JUNK chunk of odd size; a 'rec ' list in movi; audio chunks between the
    // frames; a longer bitmap header; top-down rows; the frame time only in
    // the stream header (8 frames a second).
    // Odd size, padded in the file; ends in an absolute run without its pad
    // byte and without end of bitmap.
    const Bytes frame1 = {3, 1, 0, 0, 0, 3, 2, 1, 2};
    // Delta one right and one down, to column 1 of the second row, then a run of two 2s and end of
    // bitmap. The other four pixels keep their values from frame1.
    const Bytes frame2 = {0, 2, 1, 1, 2, 2, 0, 1};
    const std::vector<std::uint32_t> palette = {0x102030, 0xa0b0c0, 0xffeedd};
    // The index is 48 zero bytes and describes no frame, so the frames have to be found by walking
    // the movi list, including the nested 'rec ' list.
    const Bytes file = riff::list(
        "AVI ",
        {riff::list(
             "hdrl",
             {riff::avih(0),
              riff::list("strl", {riff::strh("auds", 1, 22050), riff::chunk("strf", Bytes(18))}),
              riff::list("strl", {riff::strh("vids", 1, 8), riff::bitmapInfo(3, -2, 1, palette, 84),
                                  riff::chunk("strn", {'c', 'l', 'i', 'p', 0})})}),
         riff::chunk("JUNK", Bytes(3, 0xaa)),
         riff::list("movi", {riff::chunk("00wb", Bytes(7, 0x11)),
                             riff::list("rec ", {riff::chunk("01dc", frame1),
                                                 riff::chunk("00wb", Bytes(4, 0x22))}),
                             riff::chunk("01dc", frame2)}),
         riff::chunk("idx1", Bytes(48))},
        "RIFF");

    const AviReadResult read = readAviClip(file);
    ASSERT_TRUE(read.clip) << read.error;
    const AviClip& clip = *read.clip;
    EXPECT_EQ(clip.width, 3);
    EXPECT_EQ(clip.height, 2);
    EXPECT_TRUE(clip.topDown);
    // 1,000,000 / 8 frames a second, since the main header gives 0.
    EXPECT_EQ(clip.microSecondsPerFrame, 125000u);
    EXPECT_EQ(clip.encoding, FrameEncoding::rle8);
    EXPECT_EQ(clip.palette, palette);
    ASSERT_EQ(clip.frames.size(), 2u);
    // Nine bytes: the pad byte that follows in the file is not part of the frame.
    EXPECT_EQ(clip.frames[0], frame1);
    EXPECT_EQ(clip.frames[1], frame2);

    std::string error;
    const auto pictures = decodeAll(clip, error);
    ASSERT_EQ(error, "");
    // Top-down, so the first stored row is the top one: the run of three 1s, then 2, 1, 2.
    EXPECT_EQ(pictures[0], (Bytes{1, 1, 1, 2, 1, 2}));
    EXPECT_EQ(pictures[1], (Bytes{1, 1, 1, 2, 2, 2}));
}

TEST(AviReader, ReadsUncompressedFrames) {
    // 3 × 2, bottom-up, rows padded to 4 bytes; an empty chunk repeats the
    // picture; a chunk shorter than the picture cannot be decoded.
    const Bytes bottomRowFirst = {4, 5, 6, 0, 1, 2, 3, 0};
    const Bytes file = riff::list(
        "AVI ",
        {riff::list("hdrl", {riff::avih(50000),
                             riff::list("strl", {riff::strh("vids", 1, 20),
                                                 riff::bitmapInfo(3, 2, 0, {0, 0xffffff})})}),
         riff::list("movi", {riff::chunk("00db", bottomRowFirst), riff::chunk("00db", {}),
                             riff::chunk("00db", Bytes(7))})},
        "RIFF");
    const AviReadResult read = readAviClip(file);
    ASSERT_TRUE(read.clip) << read.error;
    EXPECT_EQ(read.clip->encoding, FrameEncoding::rgb8);
    EXPECT_EQ(read.clip->microSecondsPerFrame, 50000u);

    std::string error;
    const auto pictures = decodeAll(*read.clip, error);
    // decodeAll stores the picture before it checks the error, so the frame that failed is counted
    // too.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0], (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(pictures[1], pictures[0]);
    // The rows take 2 × 4 = 8 bytes and the last chunk has 7.
    EXPECT_NE(error.find("needed"), std::string::npos) << error;
}

// A well-formed clip of 5 frames of 2 × 2 pixels, 4 palette entries.
Bytes sampleClip() {
    ClipPictures pictures;
    pictures.width = 2;
    pictures.height = 2;
    pictures.microSecondsPerFrame = 100000;
    pictures.palette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff};
    // The modulo keeps indices inside the four palette entries: frame 1 is 1, 1, 2, 2 and frame 4
    // repeats frame 0 as 0, 1, 2, 3.
    for (std::uint8_t f = 0; f < 5; ++f) {
        pictures.frames.push_back(
            {static_cast<std::uint8_t>(f % 4), 1, 2, static_cast<std::uint8_t>(3 - f % 4)});
    }
    return writeAviClip(pictures);
}

TEST(AviReader, EveryTruncationIsAnError) {
    const Bytes whole = sampleClip();
    ASSERT_TRUE(readAviClip(whole).clip);
    // A cut from here on leaves the frames whole, so the second check below stops at this offset.
    const std::size_t moviEnd = riff::find(whole, "idx1");
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(readAviClip(cut).clip);
        // With the RIFF size made to match, the cut chunk itself must be noticed.
        if (size >= 12 && size < moviEnd) {
            // The RIFF size leaves out its own 8 bytes of code and size. Below 12 bytes the RIFF
            // header with its type would not be complete.
            riff::store32(cut, 4, static_cast<std::uint32_t>(size - 8));
            const AviReadResult read = readAviClip(cut);
            EXPECT_FALSE(read.clip);
            EXPECT_NE(read.error, "");
        }
    }
}

struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* error;  // part of the expected error text
};

// The offset counts from the chunk's data, past the 8 bytes of code and size. The chunk must be
// present in the file.
void setField(Bytes& file, const char* chunk, std::size_t offset, std::uint32_t value) {
    riff::store32(file, riff::find(file, chunk) + 8 + offset, value);
}

// Replaces each occurrence, index entries included. Both codes must have four characters, so that
// sizes and offsets in the file stay valid.
void rename(Bytes& file, const char* from, const char* to) {
    for (std::size_t at = riff::find(file, from); at != std::string::npos;
         at = riff::find(file, from, at + 4)) {
        std::copy(to, to + 4, file.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

TEST(AviReader, DamagedHeadersGiveAnError) {
    // Offsets into 'strf' follow BITMAPINFOHEADER: 0 header size, 4 width, 8 height, 14 bits per
    // pixel, 16 compression, 32 colours used. The lowest int is a case of its own because a
    // negative height means top-down and this one has no positive counterpart in 32 bits.
    const Damage damages[] = {
        {"not RIFF", [](Bytes& f) { f[0] = 'X'; }, "not a RIFF AVI"},
        {"RIFF size past the file", [](Bytes& f) { riff::store32(f, 4, f.size()); }, "claims"},
        {"frame chunk size past the end",
         [](Bytes& f) { riff::store32(f, riff::find(f, "00dc") + 4, 0x7ffffff0); }, "runs past"},
        {"no header list", [](Bytes& f) { rename(f, "hdrl", "hdrX"); }, "no header list"},
        {"no movie list", [](Bytes& f) { rename(f, "movi", "movX"); }, "no movie list"},
        {"no main header", [](Bytes& f) { rename(f, "avih", "avX "); }, "no main header"},
        {"no video stream", [](Bytes& f) { rename(f, "vids", "txts"); }, "no video stream"},
        {"no stream format", [](Bytes& f) { rename(f, "strf", "strX"); }, "no stream format"},
        {"no frames", [](Bytes& f) { rename(f, "00dc", "01dc"); }, "no frames"},
        {"no frame time",
         [](Bytes& f) {
             setField(f, "avih", 0, 0);
             // The stream rate has to go as well, or the reader would fall back to it.
             setField(f, "strh", 24, 0);
         },
         "no usable frame time"},
        {"width zero", [](Bytes& f) { setField(f, "strf", 4, 0); }, "out of range"},
        {"width absurd", [](Bytes& f) { setField(f, "strf", 4, 100000); }, "out of range"},
        {"height of the lowest int", [](Bytes& f) { setField(f, "strf", 8, 0x80000000); },
         "out of range"},
        {"width × height absurd",
         [](Bytes& f) {
             // 33,554,432 pixels, twice the picture that the next case gets past this check.
             setField(f, "strf", 4, 8192);
             setField(f, "strf", 8, 4096);
         },
         "out of range"},
        {"frames × pixels absurd",
         [](Bytes& f) {
             // One picture of 16,777,216 pixels is accepted; five of them, 83,886,080 in all, are
             // not.
             setField(f, "strf", 4, 4096);
             setField(f, "strf", 8, 4096);
         },
         "too many"},
        {"24 bits per pixel", [](Bytes& f) { f[riff::find(f, "strf") + 8 + 14] = 24; },
         "bits per pixel"},
        {"RLE4 compression", [](Bytes& f) { setField(f, "strf", 16, 2); }, "unsupported"},
        {"header size past the format", [](Bytes& f) { setField(f, "strf", 0, 1000); },
         "does not fit"},
        {"colour table past the format", [](Bytes& f) { setField(f, "strf", 32, 200); },
         "colour table"},
        {"more colours than 8 bits", [](Bytes& f) { setField(f, "strf", 32, 300); }, "at most"},
        {"format shorter than a bitmap header",
         [](Bytes& f) {
             // Built anew, because a shorter format chunk would shift everything after it. Its 20
             // bytes are fewer than the 40 of the header, and the rest is well formed.
             f = riff::list(
                 "AVI ",
                 {riff::list("hdrl", {riff::avih(1000),
                                      riff::list("strl", {riff::strh("vids", 1, 1),
                                                          riff::chunk("strf", Bytes(20))})}),
                  riff::list("movi", {riff::chunk("00dc", {0, 1})})},
                 "RIFF");
         },
         "shorter than a BITMAPINFOHEADER"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // A fresh copy for each case, so damage does not add up.
        Bytes file = sampleClip();
        damage.apply(file);
        const AviReadResult read = readAviClip(file);
        EXPECT_FALSE(read.clip);
        EXPECT_NE(read.error, "");
        EXPECT_NE(read.error.find(damage.error), std::string::npos) << read.error;
    }
}

TEST(AviReader, FrameTimeFallsBackToTheStreamRate) {
    Bytes file = sampleClip();
    setField(file, "avih", 0, 0);
    setField(file, "strh", 20, 1);   // scale
    setField(file, "strh", 24, 15);  // rate: 15 frames a second
    const AviReadResult read = readAviClip(file);
    ASSERT_TRUE(read.clip) << read.error;
    // 1,000,000 × 1 / 15 = 66,666.67, rounded down.
    EXPECT_EQ(read.clip->microSecondsPerFrame, 66666u);
}

}  // namespace
