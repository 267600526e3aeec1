// zelvo-clip-to-ppm run as a program: the frames it writes and its exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "shell/clip/avi_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the converter through the shell and checks its exit code and the PPM files it leaves.
// runTool drops the program's output and gives -1 when the shell did not exit normally. Arguments
// are not quoted, so paths must be free of spaces.
int runTool(const std::string& arguments) {
    const int status = std::system(
        (std::string(ZELVO_CLIP_TO_PPM) + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ClipToPpm, WritesEveryFrameAsBinaryPpm) {
    TempDir dir;
    const ClipPictures pictures{2, 2, 1000, {0x102030, 0xa0b0c0}, {{0, 1, 1, 0}, {1, 1, 1, 0}}};
    const auto bytes = writeAviClip(pictures);
    writeFile(dir.path() + "clip.avi", std::string(bytes.begin(), bytes.end()));

    // The test does not create the out directory; the tool has to.
    ASSERT_EQ(runTool(dir.path() + "clip.avi " + dir.path() + "out"), 0);
    // Palette entry 0x102030 as PPM stores it, red byte first.
    const std::string dark = "\x10\x20\x30";
    const std::string light = "\xa0\xb0\xc0";
    EXPECT_EQ(readFile(dir.path() + "out/frame-000.ppm"),
              "P6\n2 2\n255\n" + dark + light + light + dark);
    EXPECT_EQ(readFile(dir.path() + "out/frame-001.ppm"),
              "P6\n2 2\n255\n" + light + light + light + dark);
    EXPECT_FALSE(fileExists(dir.path() + "out/frame-002.ppm"));
}

TEST(ClipToPpm, ExitCodes) {
    TempDir dir;
    writeFile(dir.path() + "bad.avi", "RIFF");
    EXPECT_EQ(runTool(dir.path() + "bad.avi " + dir.path() + "out"), 1);
    EXPECT_FALSE(fileExists(dir.path() + "out/frame-000.ppm"));
    EXPECT_EQ(runTool(dir.path() + "missing.avi " + dir.path() + "out"), 1);
    // A missing output argument is a usage error, with a code distinct from that of an unreadable
    // clip.
    EXPECT_EQ(runTool(dir.path() + "bad.avi"), 2);
    EXPECT_EQ(runTool("--help"), 0);
}

}  // namespace
