// The clips zelvo-make-clips writes for the about box (153) and the
// dedication dialog (136), read where the build put them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/clip/avi_clip.h"
#include "tests/clip/decode_all.h"
#include "tests/support/temp_dir.h"

namespace {

struct Expected {
    const char* file;
    std::size_t frames;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t microSecondsPerFrame;
};

TEST(GeneratedClips, HaveTheirSizeFrameCountAndTimeAndMove) {
    const Expected clips[] = {
        {"153.avi", 15, 60, 60, 100000},
        {"136.avi", 5, 131, 273, 300000},
    };
    for (const Expected& expected : clips) {
        SCOPED_TRACE(expected.file);
        const std::string bytes = readFile(std::string(ZELVO_CLIP_DIR) + "/" + expected.file);
        const AviReadResult read = readAviClip(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(read.clip) << read.error;
        const AviClip& clip = *read.clip;
        EXPECT_EQ(clip.frames.size(), expected.frames);
        EXPECT_EQ(clip.width, expected.width);
        EXPECT_EQ(clip.height, expected.height);
        EXPECT_EQ(clip.microSecondsPerFrame, expected.microSecondsPerFrame);
        EXPECT_EQ(clip.encoding, FrameEncoding::rle8);

        std::string error;
        const auto pictures = decodeAll(clip, error);
        ASSERT_EQ(error, "");
        // The top-left pixel is the background, which the player makes
        // transparent; every frame also draws something, and no two are alike.
        const std::uint32_t background = clip.color(pictures[0][0]);
        std::set<std::vector<std::uint8_t>> distinct;
        for (const auto& picture : pictures) {
            EXPECT_EQ(clip.color(picture[0]), background);
            EXPECT_TRUE(std::any_of(picture.begin(), picture.end(), [&](std::uint8_t index) {
                return clip.color(index) != background;
            }));
            distinct.insert(picture);
        }
        EXPECT_EQ(distinct.size(), expected.frames);
    }
}

}  // namespace
