// zelvo-make-clips OUTDIR: draws the program's animation clips and writes
// them as OUTDIR/153.avi (about box) and OUTDIR/136.avi (dedication).
#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/clip/avi_writer.h"
#include "tools/clips/clip_art.h"
#include "tools/clips/files.h"

namespace {

constexpr const char* kUsage =
    "Usage: zelvo-make-clips OUTDIR\n"
    "Draws the animation clips of the about box and the dedication dialog and\n"
    "writes them as RLE8 AVI files OUTDIR/153.avi and OUTDIR/136.avi; OUTDIR is\n"
    "created if missing.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 written, 1 a file could not be written, 2 wrong arguments.\n";

}  // namespace

int main(int argc, char** argv) {
    // A result of -1 also means that argv[1] exists.
    if (const int exitCode = checkArguments(argc, argv, "zelvo-make-clips", kUsage, 1);
        exitCode >= 0) {
        return exitCode;
    }
    const std::filesystem::path dir = argv[1];
    std::string error;
    if (!makeDirectory(dir.string(), error)) {
        std::fprintf(stderr, "zelvo-make-clips: %s\n", error.c_str());
        return 1;
    }
    // Pairs each file name with the function that draws it. The functions are only called in the
    // loop below, so one clip at a time is held in memory.
    const struct {
        const char* name;
        ClipPictures (*draw)();
    } clips[] = {{"153.avi", drawAboutClip}, {"136.avi", drawDedicationClip}};
    for (const auto& clip : clips) {
        // The clip is drawn and encoded completely before its file is opened.
        const std::vector<std::uint8_t> bytes = writeAviClip(clip.draw());
        // The first failure ends the run: if 136.avi cannot be written, 153.avi is already in
        // place and stays. Each file is complete or not replaced, but the pair is not written as a
        // unit.
        if (!writeBinaryFile((dir / clip.name).string(), bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "zelvo-make-clips: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
