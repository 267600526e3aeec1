// zelvo-clip-to-ppm CLIP OUTDIR: decodes an RLE8 (or 8-bit uncompressed) AVI
// clip and writes each frame as a binary PPM, OUTDIR/frame-000.ppm onwards.
#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/clip/avi_clip.h"
#include "tools/clips/files.h"

namespace {

constexpr const char* kUsage =
    "Usage: zelvo-clip-to-ppm CLIP OUTDIR\n"
    "Decodes the 8-bit AVI clip CLIP and writes every frame as a binary PPM\n"
    "(P6) file OUTDIR/frame-NNN.ppm, numbered from 000; OUTDIR is created if\n"
    "missing. Prints the clip's frame count, size and frame time.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 written, 1 the clip is unreadable or malformed or a file\n"
    "could not be written, 2 wrong arguments.\n";

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "zelvo-clip-to-ppm: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Going on past this check also means that argv[1] and argv[2] exist.
    if (const int exitCode = checkArguments(argc, argv, "zelvo-clip-to-ppm", kUsage, 2);
        exitCode >= 0) {
        return exitCode;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!readBinaryFile(argv[1], bytes, error)) {
        return fail(error);
    }
    const AviReadResult read = readAviClip(bytes);
    if (!read.clip) {
        return fail(std::string(argv[1]) + ": " + read.error);
    }
    const AviClip& clip = *read.clip;
    const std::filesystem::path dir = argv[2];
    // Comes after the clip has been parsed, so an unreadable clip does not leave a new directory
    // behind.
    if (!makeDirectory(dir.string(), error)) {
        return fail(error);
    }

    // One buffer serves all frames: from the second on, decodeFrame receives it with the previous
    // frame's indices still in it.
    std::vector<std::uint8_t> pixels(clip.pixelCount());
    const std::string header =
        "P6\n" + std::to_string(clip.width) + " " + std::to_string(clip.height) + "\n255\n";
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
        // An empty string means success. On an error the frames already written stay in the
        // directory.
        if (std::string decodeError = decodeFrame(clip, i, pixels); !decodeError.empty()) {
            return fail(std::string(argv[1]) + ": frame " + std::to_string(i) + ": " + decodeError);
        }
        std::string ppm = header;
        for (const std::uint8_t index : pixels) {
            const std::uint32_t rgb = clip.color(index);
            // Each cast keeps the low byte, so 0xff8000 is written as ff, 80, 00: red, green,
            // blue, as P6 expects.
            ppm += static_cast<char>(rgb >> 16);
            ppm += static_cast<char>(rgb >> 8);
            ppm += static_cast<char>(rgb);
        }
        char name[32];
        // Three digits are a minimum: frame 1000 gets four. Even a 20-digit number fits, with 6
        // characters before it, 4 after and the terminator making 31.
        std::snprintf(name, sizeof name, "frame-%03zu.ppm", i);
        if (!writeBinaryFile((dir / name).string(), ppm.data(), ppm.size(), error)) {
            return fail(error);
        }
    }
    std::printf("%s: %zu frames of %d x %d pixels, %u microseconds per frame\n", argv[1],
                clip.frames.size(), clip.width, clip.height, clip.microSecondsPerFrame);
    return 0;
}
