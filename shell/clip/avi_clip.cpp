/*
 * Parses the bytes of a RIFF AVI file into a clip with one 8-bit video stream, and expands its
 * frames into packed pictures of palette indices. readClip splits the file into nested chunks,
 * takes size, encoding and palette from the first video stream, and then copies that stream's
 * frames out of the movie list. decodeFrame later expands one stored frame into a buffer the
 * caller provides. Errors travel up as text, and an empty string means success.
 */
#include "shell/clip/avi_clip.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "shell/clip/avi_layout.h"
#include "shell/clip/le_bytes.h"

using namespace clip_bytes;
using namespace avi_layout;

namespace {

using ByteView = std::span<const std::uint8_t>;

// The attribute lets the compiler check the arguments against fmt. A message longer than the
// buffer is cut off, not overrun.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    char buffer[160];
    std::va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// A four-character code as text, non-printable characters shown as '?'.
std::string codeText(std::uint32_t code) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // The first character of a code sits in its lowest byte.
        const char c = static_cast<char>(code >> (8 * i));
        if (c >= 0x20 && c < 0x7f) {
            text[static_cast<std::size_t>(i)] = c;
        }
    }
    return text;
}

// data is a view into the file's bytes, not a copy, so a Chunk is valid only as long as those
// bytes are.
struct Chunk {
    std::uint32_t id = 0;
    std::uint32_t listType = 0;  // for a LIST chunk: its type; data follows it
    ByteView data;
};

// Splits the body of a list into its chunks. Every chunk must lie within the
// body; the pad byte after an odd-sized chunk may be missing at the very end.
// Fewer than a header's bytes left over at the end are ignored.
std::string splitChunks(ByteView body, std::vector<Chunk>& chunks) {
    std::size_t pos = 0;
    // pos never passes body.size(), which keeps this subtraction from wrapping below zero.
    while (body.size() - pos >= kChunkHeaderSize) {
        Chunk chunk;
        chunk.id = loadLe32(&body[pos]);
        const std::uint32_t size = loadLe32(&body[pos + 4]);
        pos += kChunkHeaderSize;
        // The size comes from the file. Comparing it with what is left avoids a sum of pos and
        // size that could overflow.
        if (size > body.size() - pos) {
            return format("chunk '%s' of %" PRIu32
                          " bytes runs past the end of its list (%zu left)",
                          codeText(chunk.id).c_str(), size, body.size() - pos);
        }
        chunk.data = body.subspan(pos, size);
        if (chunk.id == kList) {
            if (size < kListTypeSize) {
                return format("LIST chunk of %" PRIu32 " bytes has no type", size);
            }
            chunk.listType = loadLe32(chunk.data.data());
            // The view now starts after the list type, so it can be handed to splitChunks again.
            // pos still moves on by the full size, which includes the type.
            chunk.data = chunk.data.subspan(kListTypeSize);
        }
        chunks.push_back(chunk);
        pos += size;
        // Chunks start at even offsets: one of 5 bytes moves pos on by 6, unless the body ends
        // right after it.
        pos += (size & 1) != 0 && pos < body.size() ? 1 : 0;
    }
    return {};
}

// Returns the first match as a pointer into chunks, so the vector must not change while the result
// is in use. The default listType of 0 finds plain chunks, whose listType was left at 0.
const Chunk* findChunk(const std::vector<Chunk>& chunks, std::uint32_t id,
                       std::uint32_t listType = 0) {
    for (const Chunk& chunk : chunks) {
        if (chunk.id == id && chunk.listType == listType) {
            return &chunk;
        }
    }
    return nullptr;
}

struct VideoStream {
    int number = -1;  // position among the stream lists; -1 while none found
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
};

// Reads the BITMAPINFOHEADER and colour table of the video stream into clip.
std::string readStreamFormat(ByteView strf, AviClip& clip) {
    if (strf.size() < kBitmapInfoHeaderSize) {
        return format("stream format of %zu bytes is shorter than a BITMAPINFOHEADER", strf.size());
    }
    const std::uint32_t headerSize = loadLe32(&strf[kBiSize]);
    // Held in 64 bits so that neither the absolute value of the smallest 32-bit height nor width
    // times rows can overflow before the range check.
    const std::int64_t width = loadLe32Signed(&strf[kBiWidth]);
    const std::int64_t height = loadLe32Signed(&strf[kBiHeight]);
    const std::uint16_t bitCount = loadLe16(&strf[kBiBitCount]);
    const std::uint32_t compression = loadLe32(&strf[kBiCompression]);
    const std::uint32_t colorsUsed = loadLe32(&strf[kBiClrUsed]);

    // The upper bound also keeps strf.size() - headerSize, used for the colour table below, from
    // wrapping.
    if (headerSize < kBitmapInfoHeaderSize || headerSize > strf.size()) {
        return format("bitmap header size %" PRIu32 " does not fit the stream format of %zu bytes",
                      headerSize, strf.size());
    }
    if (bitCount != 8) {
        return format("%u bits per pixel; only 8 are supported", unsigned{bitCount});
    }
    if (compression == kBiRle8) {
        clip.encoding = FrameEncoding::rle8;
    } else if (compression == kBiRgb) {
        clip.encoding = FrameEncoding::rgb8;
    } else {
        return format("unsupported compression %" PRIu32 " ('%s')", compression,
                      codeText(compression).c_str());
    }
    const std::int64_t rows = std::llabs(height);
    // Each side is bounded before the product is formed. Sides of at least 1 also mean that
    // pixelCount() is not 0 where readClip divides by it.
    if (width < 1 || width > kMaxClipSide || rows < 1 || rows > kMaxClipSide ||
        static_cast<std::uint64_t>(width * rows) > kMaxFramePixels) {
        return format("frame size %" PRId64 " x %" PRId64 " is out of range", width, height);
    }
    clip.width = static_cast<std::int32_t>(width);
    clip.height = static_cast<std::int32_t>(rows);
    // A negative height marks a picture stored from the top row down; a positive one is stored
    // from the bottom up.
    clip.topDown = height < 0;

    if (colorsUsed > kMaxPaletteEntries) {
        return format("%" PRIu32 " palette entries; at most %zu fit 8 bits", colorsUsed,
                      kMaxPaletteEntries);
    }
    // A count of 0 stands for a full table.
    const std::size_t entries = colorsUsed == 0 ? kMaxPaletteEntries : colorsUsed;
    if (entries * kRgbQuadSize > strf.size() - headerSize) {
        return format("colour table of %zu entries runs past the stream format of %zu bytes",
                      entries, strf.size());
    }
    clip.palette.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        // The table follows the header at its stated size, which may exceed the minimum. Stored
        // bytes 10 20 30 (hex) become 0x302010, with red in the high byte.
        const std::uint8_t* quad = &strf[headerSize + i * kRgbQuadSize];  // blue, green, red, 0
        clip.palette[i] = (std::uint32_t{quad[2]} << 16) | (std::uint32_t{quad[1]} << 8) | quad[0];
    }
    return {};
}

// Reads the stream lists of hdrl and the format of the first video stream.
std::string readStreams(const std::vector<Chunk>& hdrl, AviClip& clip, VideoStream& video) {
    int number = 0;
    for (const Chunk& strl : hdrl) {
        if (strl.id != kList || strl.listType != kStrl) {
            continue;
        }
        // Streams of every kind are counted, audio included, because the chunk ids in movi carry
        // this position. With sound first and video second, the video stream is number 1.
        const int thisNumber = number++;
        std::vector<Chunk> parts;
        if (std::string error = splitChunks(strl.data, parts); !error.empty()) {
            return error;
        }
        const Chunk* strh = findChunk(parts, kStrh);
        // A stream without a usable header fails the whole file, even if it is no video stream,
        // since its type cannot be told.
        if (strh == nullptr || strh->data.size() < kStrhMinSize) {
            return format("stream %d has no stream header", thisNumber);
        }
        if (loadLe32(&strh->data[kStrhType]) != kVids) {
            continue;
        }
        const Chunk* strf = findChunk(parts, kStrf);
        if (strf == nullptr) {
            return format("video stream %d has no stream format", thisNumber);
        }
        if (std::string error = readStreamFormat(strf->data, clip); !error.empty()) {
            return error;
        }
        video.number = thisNumber;
        video.scale = loadLe32(&strh->data[kStrhScale]);
        video.rate = loadLe32(&strh->data[kStrhRate]);
        // Ends at the first video stream; the lists after it are not examined.
        return {};
    }
    return "the file has no video stream";
}

constexpr int kMaxListDepth = 4;  // movi may group chunks in 'rec ' lists

// Collects the frame chunks ('##dc', '##db') of the video stream from movi.
std::string collectFrames(ByteView body, int stream, int depth, AviClip& clip) {
    std::vector<Chunk> chunks;
    if (std::string error = splitChunks(body, chunks); !error.empty()) {
        return error;
    }
    // The chunk id starts with the stream number as two decimal digits, so stream 1 has "01dc" and
    // "01db". This holds for 0 to 99, which readClip checks before calling.
    const char tens = static_cast<char>('0' + stream / 10);
    const char units = static_cast<char>('0' + stream % 10);
    const std::uint32_t compressed = fourCc({tens, units, 'd', 'c', 0});
    const std::uint32_t uncompressed = fourCc({tens, units, 'd', 'b', 0});
    for (const Chunk& chunk : chunks) {
        if (chunk.id == kList && chunk.listType == kRec) {
            // movi itself has depth 0, so four levels of 'rec ' lists are accepted. The bound
            // keeps a file from driving the recursion as deep as it likes.
            if (depth >= kMaxListDepth) {
                return "'rec ' lists nested too deeply";
            }
            if (std::string error = collectFrames(chunk.data, stream, depth + 1, clip);
                !error.empty()) {
                return error;
            }
        } else if (chunk.id == compressed || chunk.id == uncompressed) {
            // Copied, so the clip does not depend on the file's bytes afterwards. Frames keep the
            // order in which they stand in movi, and an empty chunk is kept too, as it takes up a
            // frame's time.
            clip.frames.emplace_back(chunk.data.begin(), chunk.data.end());
        }
    }
    return {};
}

std::string readClip(ByteView bytes, AviClip& clip) {
    if (bytes.size() < kChunkHeaderSize + kListTypeSize || loadLe32(&bytes[0]) != kRiff ||
        loadLe32(&bytes[kChunkHeaderSize]) != kAviForm) {
        return "not a RIFF AVI file";
    }
    const std::uint32_t riffSize = loadLe32(&bytes[4]);
    // The lower bound keeps riffSize - kListTypeSize from wrapping. Bytes after the RIFF chunk are
    // allowed and ignored.
    if (riffSize < kListTypeSize || riffSize > bytes.size() - kChunkHeaderSize) {
        return format("the RIFF chunk claims %" PRIu32
                      " bytes; the file holds %zu after its header",
                      riffSize, bytes.size() - kChunkHeaderSize);
    }
    std::vector<Chunk> top;
    const ByteView form = bytes.subspan(kChunkHeaderSize + kListTypeSize, riffSize - kListTypeSize);
    if (std::string error = splitChunks(form, top); !error.empty()) {
        return error;
    }
    const Chunk* hdrlList = findChunk(top, kList, kHdrl);
    const Chunk* moviList = findChunk(top, kList, kMovi);
    if (hdrlList == nullptr) {
        return "the file has no header list (hdrl)";
    }
    if (moviList == nullptr) {
        return "the file has no movie list (movi)";
    }

    std::vector<Chunk> hdrl;
    if (std::string error = splitChunks(hdrlList->data, hdrl); !error.empty()) {
        return error;
    }
    const Chunk* avih = findChunk(hdrl, kAvih);
    if (avih == nullptr || avih->data.size() < kAvihSize) {
        return "the file has no main header (avih)";
    }
    VideoStream video;
    if (std::string error = readStreams(hdrl, clip, video); !error.empty()) {
        return error;
    }

    // The main header's frame time first; the stream's rate where it is 0.
    std::uint64_t frameTime = loadLe32(&avih->data[kAvihMicroSecPerFrame]);
    if (frameTime == 0 && video.scale != 0 && video.rate != 0) {
        // scale / rate is the length of a frame in seconds: scale 1 and rate 15 give 66666
        // microseconds. The 64-bit product cannot overflow.
        frameTime = std::uint64_t{video.scale} * 1000000 / video.rate;
    }
    // Also catches a header time of 0 with no usable rate, and a quotient that came out as 0.
    if (frameTime == 0 || frameTime > UINT32_MAX) {
        return "the clip has no usable frame time";
    }
    clip.microSecondsPerFrame = static_cast<std::uint32_t>(frameTime);

    if (video.number > 99) {
        return format("video stream %d cannot be named in a chunk id", video.number);
    }
    if (std::string error = collectFrames(moviList->data, video.number, 0, clip); !error.empty()) {
        return error;
    }
    if (clip.frames.empty()) {
        return "the clip holds no frames";
    }
    // Limits the pixels of all frames together, which the caller may want to hold decoded at once.
    // Dividing avoids a product that could overflow.
    if (clip.frames.size() > kMaxClipPixels / clip.pixelCount()) {
        return format("%zu frames of %d x %d pixels are too many", clip.frames.size(), clip.width,
                      clip.height);
    }
    return {};
}

}  // namespace

AviReadResult readAviClip(std::span<const std::uint8_t> bytes) {
    AviReadResult result;
    AviClip clip;
    result.error = readClip(bytes, clip);
    // A clip that was only partly filled when an error turned up is not handed out.
    if (result.error.empty()) {
        result.clip = std::move(clip);
    }
    return result;
}

// Carries out the codes one after another, each starting with two bytes: 03 07 writes three pixels
// of index 7. Only pixels covered by a run are written; those skipped by a delta or an early end
// of line keep what the buffer held. After an error the buffer may be partly changed.
std::string decodeRle8(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                       bool topDown, std::span<std::uint8_t> pixels) {
    if (width < 1 || height < 1 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return "the picture does not match the frame size";
    }
    const auto rowOffset = [&](std::int64_t y) {
        // Stored rows become rows counted from the top: in a bottom-up picture of height 4, row 0
        // goes to row 3.
        const std::int64_t row = topDown ? y : height - 1 - y;
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    };
    // Position of the next pixel: column x of row y, counted in stored order.
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 2) {
            return format("the frame ends inside a code at byte %zu", pos);
        }
        const std::uint8_t first = data[pos];
        const std::uint8_t second = data[pos + 1];
        pos += 2;
        // Tests only the codes that write pixels. y may equal height after the last row's end of
        // line, and an end of bitmap must still be accepted there.
        if (first > 0 || second >= kRle8MinAbsolute) {
            if (y >= height) {
                return format("pixels below the last row at byte %zu", pos - 2);
            }
        }
        if (first > 0) {  // encoded run: first pixels of index second
            // Runs do not wrap into the next row. The sum is formed in 64 bits, and reaching width
            // exactly is allowed.
            if (x + first > width) {
                return format("a run of %u pixels at column %" PRId64 " of row %" PRId64
                              " passes the end of the row",
                              unsigned{first}, x, y);
            }
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(rowOffset(y) + x), first,
                        second);
            x += first;
            continue;
        }
        switch (second) {
            case kRle8EndOfLine:
                x = 0;
                if (++y > height) {
                    return format("an end of line below the last row (%" PRId64 ")", y);
                }
                break;
            case kRle8EndOfBitmap:
                return {};
            case kRle8Delta: {
                if (data.size() - pos < 2) {
                    return "the frame ends inside a delta code";
                }
                x += data[pos];
                y += data[pos + 1];
                pos += 2;
                // Standing just past the last column or row is accepted, since nothing is written
                // yet; a later run from there fails its own check.
                if (x > width || y > height) {
                    return format("a delta moves to column %" PRId64 " of row %" PRId64
                                  ", past the bitmap",
                                  x, y);
                }
                break;
            }
            default: {  // absolute run of second indices, padded to an even count
                const std::size_t count = second;
                if (count > data.size() - pos) {
                    return format("an absolute run of %zu pixels passes the end of the frame",
                                  count);
                }
                if (x + second > width) {
                    return format("an absolute run of %zu pixels at column %" PRId64
                                  " of row %" PRId64 " passes the end of the row",
                                  count, x, y);
                }
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), count,
                            pixels.begin() + static_cast<std::ptrdiff_t>(rowOffset(y) + x));
                x += second;
                // A run of 5 indices takes up 6 bytes. If the pad byte is missing at the very end,
                // pos lands one past the data, and the loop condition still ends the loop.
                pos += count + (count & 1);
                break;
            }
        }
    }
    // Data that runs out between two codes counts as complete, even without an end of bitmap.
    return {};
}

// For run-length frames pixels must still hold the picture of the frame before, as unwritten
// pixels are taken over from it. The result has the top row first, whichever way the clip stores
// its rows.
std::string decodeFrame(const AviClip& clip, std::size_t index, std::span<std::uint8_t> pixels) {
    if (index >= clip.frames.size()) {
        return format("no frame %zu in a clip of %zu", index, clip.frames.size());
    }
    if (pixels.size() != clip.pixelCount()) {
        return "the picture does not match the frame size";
    }
    const std::vector<std::uint8_t>& data = clip.frames[index];
    if (data.empty()) {  // a dropped frame repeats the previous picture
        return {};
    }
    if (clip.encoding == FrameEncoding::rle8) {
        return decodeRle8(data, clip.width, clip.height, clip.topDown, pixels);
    }
    const std::size_t width = static_cast<std::size_t>(clip.width);
    const std::size_t height = static_cast<std::size_t>(clip.height);
    // Uncompressed rows are padded to a multiple of 4 bytes: a width of 5 gives a stride of 8.
    const std::size_t stride = (width + 3) & ~std::size_t{3};
    // Longer data is accepted and its surplus ignored; shorter data would be read past its end
    // below.
    if (data.size() < stride * height) {
        return format("frame %zu holds %zu bytes; %zu are needed", index, data.size(),
                      stride * height);
    }
    for (std::size_t row = 0; row < height; ++row) {
        const std::size_t stored = clip.topDown ? row : height - 1 - row;
        // Copies width bytes, not stride, so the padding does not reach the packed picture.
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(stored * stride), width,
                    pixels.begin() + static_cast<std::ptrdiff_t>(row * width));
    }
    return {};
}
