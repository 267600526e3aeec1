// BI_RLE8 decoding on hand-built frames: every code, both row orders, and
// damaged data that must give an error without touching memory it does not own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/clip/avi_clip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kWidth = 6;
constexpr std::int32_t kHeight = 4;
constexpr std::uint8_t E = 0xee;  // the previous picture's pixels

// Rows in stored order: row 0 first.
const Bytes kEveryCode = {
    3, 7,              // row 0: run of three 7s
    0, 3, 1, 2, 3, 0,  //        absolute run, odd length, pad byte
    0, 0,              //        end of line
    2, 5,              // row 1: run of two 5s
    0, 2, 1, 1,        //        delta: one right, one down, to column 3 of row 2
    3, 9,              // row 2: run of three 9s, then the row's end
    0, 0,              //        end of line
    0, 4, 4, 5, 6, 8,  // row 3: absolute run, even length, no pad
    0, 1,              //        end of bitmap
    5, 1, 0, 0, 7,     //        beyond it: ignored
};

// The picture kEveryCode leaves, stored row 0 first.
const std::vector<Bytes> kEveryCodeRows = {
    {7, 7, 7, 1, 2, 3},
    {5, 5, E, E, E, E},
    {E, E, E, 9, 9, 9},
    {4, 5, 6, 8, E, E},
};

Bytes picture(const std::vector<Bytes>& rowsTopFirst) {
    Bytes out;
    for (const Bytes& row : rowsTopFirst) {
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TEST(Rle8Decoder, EveryCodeBottomUpAndTopDown) {
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        Bytes pixels(kWidth * kHeight, E);
        ASSERT_EQ(decodeRle8(kEveryCode, kWidth, kHeight, topDown, pixels), "");
        std::vector<Bytes> rows = kEveryCodeRows;
        if (!topDown) {
            std::reverse(rows.begin(), rows.end());  // stored row 0 is the bottom row
        }
        EXPECT_EQ(pixels, picture(rows));
    }
}

TEST(Rle8Decoder, DataEndingWithoutEndOfBitmapEndsTheFrame) {
    Bytes pixels(kWidth * kHeight, E);
    ASSERT_EQ(decodeRle8(Bytes{2, 4}, kWidth, kHeight, false, pixels), "");
    Bytes expected(kWidth * kHeight, E);
    expected[(kHeight - 1) * kWidth] = expected[(kHeight - 1) * kWidth + 1] = 4;
    EXPECT_EQ(pixels, expected);

    ASSERT_EQ(decodeRle8(Bytes{}, kWidth, kHeight, false, pixels), "");
    EXPECT_EQ(pixels, expected);
}

TEST(Rle8Decoder, RowEndsAndBitmapEdgesAreReachableButNotPassable) {
    // A run that fills the last row exactly, then an end of line onto the row
    // below the bitmap, then end of bitmap: all fine.
    const Bytes fillLastRow = {0, 2, 0, kHeight - 1, kWidth, 3, 0, 0, 0, 1};
    Bytes pixels(kWidth * kHeight, E);
    ASSERT_EQ(decodeRle8(fillLastRow, kWidth, kHeight, false, pixels), "");
    EXPECT_EQ(pixels[0], 3);
    EXPECT_EQ(pixels[kWidth - 1], 3);
    EXPECT_EQ(pixels[kWidth], E);

    // A delta to the very end of the bitmap is a position, not a write.
    Bytes edge(kWidth * kHeight, E);
    EXPECT_EQ(decodeRle8(Bytes{0, 2, kWidth, kHeight, 0, 1}, kWidth, kHeight, false, edge), "");
    EXPECT_EQ(edge, Bytes(kWidth * kHeight, E));
}

struct MalformedCase {
    const char* name;
    Bytes data;
    const char* error;  // part of the expected error text
};

TEST(Rle8Decoder, MalformedDataGivesAnErrorAndStaysInBounds) {
    const MalformedCase cases[] = {
        {"run longer than the row", {kWidth + 1, 1}, "passes the end of the row"},
        {"run past the row's end", {4, 1, 3, 1}, "passes the end of the row"},
        {"absolute run past the row", {2, 1, 0, 5, 1, 2, 3, 4, 5, 0}, "passes the end of the row"},
        {"absolute run past the data", {0, 5, 1, 2}, "passes the end of the frame"},
        {"delta down past the bitmap", {0, 2, 0, kHeight + 1}, "past the bitmap"},
        {"delta right past the row", {0, 2, kWidth + 1, 0}, "past the bitmap"},
        {"delta after a run past the row", {4, 1, 0, 2, 3, 0}, "past the bitmap"},
        {"delta cut short", {0, 2, 1}, "inside a delta code"},
        {"code cut short", {2, 1, 3}, "ends inside a code"},
        {"run below the last row", {0, 2, 0, kHeight, 1, 1}, "below the last row"},
        {"absolute run below the last row",
         {0, 2, 0, kHeight, 0, 3, 1, 2, 3, 0},
         "below the last row"},
        {"end of line below the last row", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "below the last row"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture sits inside guard bytes that must stay as they are.
        Bytes memory(kWidth * kHeight + 2 * kWidth, 0x5a);
        const std::span<std::uint8_t> pixels(memory.data() + kWidth, kWidth * kHeight);
        const std::string error = decodeRle8(c.data, kWidth, kHeight, false, pixels);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        for (int i = 0; i < kWidth; ++i) {
            EXPECT_EQ(memory[static_cast<std::size_t>(i)], 0x5a);
            EXPECT_EQ(memory[memory.size() - 1 - static_cast<std::size_t>(i)], 0x5a);
        }
    }
}

TEST(Rle8Decoder, PictureOfTheWrongSizeIsRefused) {
    Bytes small(kWidth * kHeight - 1);
    EXPECT_NE(decodeRle8(Bytes{1, 1}, kWidth, kHeight, false, small), "");
    Bytes none;
    EXPECT_NE(decodeRle8(Bytes{1, 1}, 0, 0, false, none), "");
}

}  // namespace
