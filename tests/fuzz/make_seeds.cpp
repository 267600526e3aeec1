// Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/):
// table files cut from a small sample database, command lines, text and
// pattern pairs, small AVI clips from the clip writer, Wine registry files,
// data-version records and the dialog's settings files. The corpora in the repository were made
// with it:
//     zelvo-fuzz-seeds tests/fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/clip/avi_writer.h"
#include "tests/support/wine_registry_text.h"
#include "tools/sampledb/sample_db.h"

namespace {

namespace fs = std::filesystem;

void writeSeed(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string le32(std::uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>(v >> (8 * i));
    }
    return bytes;
}

// table_fuzzer: per layout, the first records of its sample table file, once
// with an empty example and once, with the log on, with the file's second
// record as the example.
void tableSeeds(const fs::path& corpus) {
    const fs::path install = fs::temp_directory_path() / "zelvo_fuzz_seeds";
    writeSampleInstallation(install.string(), SampleOptions{120, 3});
    const char* tables[16] = {"DatenVersion", "Alias",  "Box_Extras",      "Film_Person",
                              "Titel",        "Film",   "Film_Sprachen",   "DVD_Box",
                              "Person",       "DVD",    "Film_Bildformat", "TagStempel",
                              "Box",          "Filter", "Vormerk",         "Vormerk2"};
    const fs::path dir = corpus / "table_fuzzer";
    for (int layout = 0; layout < 16; ++layout) {
        const std::string file =
            readAll(install / "Daten" / (std::string(tables[layout]) + ".dat"));
        char name[32];
        if (layout == 0) {
            const std::string choice(1, '\0');
            writeSeed(dir, "version-valid", choice + file);
            writeSeed(dir, "version-empty", choice);
            writeSeed(dir, "version-27-bytes", choice + file.substr(0, 27));
            continue;
        }
        const std::size_t size = sampleRecordSize(tables[layout]);
        const std::string records = file.substr(0, 8 * size);
        std::snprintf(name, sizeof name, "layout%02d-all", layout);
        writeSeed(dir, name,
                  std::string(1, static_cast<char>(layout)) + std::string(size, '\0') + le32(3) +
                      records);
        std::snprintf(name, sizeof name, "layout%02d-example-logged", layout);
        writeSeed(dir, name,
                  std::string(1, static_cast<char>(0x80 | layout)) + file.substr(size, size) +
                      le32(2) + records);
    }
    fs::remove_all(install);
}

void commandLineSeeds(const fs::path& corpus) {
    const fs::path dir = corpus / "command_line_fuzzer";
    const std::string nul(1, '\0');
    writeSeed(dir, "logdatei", "logdatei" + nul + "-logdatei" + nul + "/var/log/z.log");
    writeSeed(dir, "log-level", "log " + nul + "-log 3" + nul + "-LogDatei" + nul + "\"/tmp/a b\"");
    writeSeed(dir, "hyphens", "x" + nul + "a-b-c" + nul + "--" + nul + " - \t-" + nul + "\"q");
}

// matchPattern: flags, the text's length (16 bits), the text, the pattern.
std::string patternSeed(bool caseSensitive, const std::string& text, const std::string& pattern) {
    std::string seed(1, caseSensitive ? '\0' : '\1');
    seed += static_cast<char>(text.size() & 0xff);
    seed += static_cast<char>(text.size() >> 8);
    return seed + text + pattern;
}

void patternSeeds(const fs::path& corpus) {
    const fs::path dir = corpus / "match_pattern_fuzzer";
    writeSeed(dir, "prefix", patternSeed(true, "Action", "A*"));
    writeSeed(dir, "prefix-folded", patternSeed(false, "action", "A*"));
    writeSeed(dir, "two-stars", patternSeed(true, "banana", "*a*a"));
    writeSeed(dir, "question-marks", patternSeed(true, "abc", "a?c"));
    writeSeed(dir, "blanks", patternSeed(true, "  abc   ", "  abc  "));
    writeSeed(dir, "empty", patternSeed(true, "", "*"));
}

// avi_clip_fuzzer: small clips of the writer, and one bare RLE8 frame (width,
// height and row order in the first three bytes).
void clipSeeds(const fs::path& corpus) {
    const fs::path dir = corpus / "avi_clip_fuzzer";
    for (const auto& [width, height, frames] : {std::tuple{4, 3, 2}, std::tuple{7, 5, 3}}) {
        ClipPictures pictures;
        pictures.width = width;
        pictures.height = height;
        pictures.microSecondsPerFrame = 100000;
        pictures.palette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff};
        for (int f = 0; f < frames; ++f) {
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
            for (std::size_t p = 0; p < pixels.size(); ++p) {
                pixels[p] = static_cast<std::uint8_t>((p / 3 + static_cast<std::size_t>(f)) % 4);
            }
            pictures.frames.push_back(pixels);
        }
        const std::vector<std::uint8_t> clip = writeAviClip(pictures);
        writeSeed(dir, "clip-" + std::to_string(width) + "x" + std::to_string(height),
                  std::string(clip.begin(), clip.end()));
    }
    // 8 x 4, bottom up: a run, an absolute run, end of line, a delta, end of bitmap.
    const unsigned char frame[] = {8, 4, 0, 3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 1, 2, 5, 0, 1};
    writeSeed(dir, "rle8-frame", std::string(reinterpret_cast<const char*>(frame), sizeof frame));
}

// wine_registry_fuzzer: user.reg files as Wine writes them (flags 0), and
// values to write and read back (flags 1: the unit count, the units, text).
void wineRegistrySeeds(const fs::path& corpus) {
    const fs::path dir = corpus / "wine_registry_fuzzer";
    const std::string plain(1, '\0');
    writeSeed(dir, "user-reg",
              plain + wineUserReg(wineStringLine(u"BinaryPath", u"C:\\Programme\\Größe")));
    writeSeed(dir, "user-reg-expand",
              plain + wineUserReg("\"BinaryPath\"=str(2):\"%A%\\\\\\x00e4\"\n"));
    writeSeed(dir, "user-reg-dword", plain + wineUserReg("\"BinaryPath\"=dword:00000001\n"));
    const std::u16string value = u"D:\\Gr\u00f6\u00dfe\t\U0001F600\"[x]\"";
    std::string roundTrip(1, '\1');
    roundTrip += static_cast<char>(value.size());
    roundTrip += '\0';
    for (const char16_t unit : value) {
        roundTrip += static_cast<char>(unit & 0xff);
        roundTrip += static_cast<char>(unit >> 8);
    }
    writeSeed(dir, "round-trip",
              roundTrip + "[Software\\\\Halvik\\\\TOLVANE]\n\"BinaryPath\"=\"C:\"");
}

// version_record_fuzzer: flags, a record another process writes meanwhile,
// and DatenVersion.dat: the expected version, another, none, a free first
// record, and a record written meanwhile.
std::string versionRecord(std::uint32_t header, std::uint32_t build, const std::string& date) {
    std::string date8 = date;
    date8.resize(8, '\0');
    return le32(header) + le32(4) + le32(0) + le32(0) + le32(build) + date8;
}

void versionRecordSeeds(const fs::path& corpus) {
    const fs::path dir = corpus / "version_record_fuzzer";
    const std::string none(28, '\0');
    const std::string expected = versionRecord(0x80000001u, 1, "20070406");
    writeSeed(dir, "expected", std::string(1, '\0') + none + expected);
    writeSeed(dir, "other-version",
              std::string(1, '\0') + none +
                  versionRecord(0x80000001u, 2,
                                "\x1b[31m\x9b"
                                "2m"));
    writeSeed(dir, "empty", std::string(1, '\0') + none);
    writeSeed(dir, "27-bytes", std::string(1, '\0') + none + expected.substr(0, 27));
    writeSeed(dir, "free-first",
              std::string(1, '\0') + none + versionRecord(1, 1, "2007") + expected);
    writeSeed(dir, "written-meanwhile",
              std::string(1, '\1') + versionRecord(0x80000001u, 2, "20080101"));
}

// own_settings_fuzzer: the key, the value's length and the value, then the
// settings file as the dialog writes it.
void ownSettingsSeeds(const fs::path& corpus) {
    const fs::path dir = corpus / "own_settings_fuzzer";
    const auto seed = [](int key, const std::string& value, const std::string& file) {
        return std::string(1, static_cast<char>(key)) +
               std::string(1, static_cast<char>(value.size())) + value + file;
    };
    const std::string file =
        "[Export]\nFile=/home/anna/zelvo.sqlite\nFolder=/home/anna/Export\nFormat=csv\n\n"
        "[Installation]\nFolder=\"/srv/Zelvo, Inc; Archiv\"\n";
    writeSeed(dir, "format", seed(0, "json", file));
    writeSeed(dir, "folder-quoted", seed(1, "/srv/a, b; c \"d\" \\e", file));
    writeSeed(dir, "file-umlauts", seed(2, "/home/j\xc3\xb6rg/zelvo.sqlite", ""));
    writeSeed(dir, "installation-variant",
              seed(3, "/mnt/win", "[Installation]\nFolder=@Variant(\\0\\0\\0\\x7f)\n"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelvo-fuzz-seeds <corpus directory>\n");
        return 1;
    }
    const fs::path corpus = argv[1];
    tableSeeds(corpus);
    commandLineSeeds(corpus);
    patternSeeds(corpus);
    clipSeeds(corpus);
    wineRegistrySeeds(corpus);
    versionRecordSeeds(corpus);
    ownSettingsSeeds(corpus);
    return 0;
}
