/*
 * Turns a list of palette-index pictures into the bytes of an AVI file held in memory.
 * writeAviClip first has checkPictures reject bad input, then run-length encodes each picture
 * against the one before it, and only then builds the headers, because they record the largest
 * encoded frame. The encoder works downwards: encodeRle8 picks the changed rows, encodeRow the
 * changed stretches in a row, and encodeSpan the codes for a stretch. Everything is appended to
 * one growing buffer, in which beginChunk and endChunk must pair up like brackets, the inner chunk
 * closed before the outer.
 */
#include "shell/clip/avi_writer.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "shell/clip/avi_clip.h"
#include "shell/clip/avi_layout.h"
#include "shell/clip/le_bytes.h"

using namespace clip_bytes;
using namespace avi_layout;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An unchanged stretch at least this long is skipped with a delta code (4 bytes).
constexpr std::size_t kMinSkip = 4;

void appendCode(Bytes& out, std::uint8_t first, std::uint8_t second) {
    out.push_back(first);
    out.push_back(second);
}

// Encodes n indices with runs where at least two repeat, absolute runs elsewhere.
void encodeSpan(const std::uint8_t* px, std::size_t n, Bytes& out) {
    // True when the times pixels starting at i all exist and are equal, so a run cut off by the
    // end of the span does not count.
    const auto repeats = [&](std::size_t i, std::size_t times) {
        return i + times <= n &&
               std::all_of(px + i + 1, px + i + times, [&](std::uint8_t v) { return v == px[i]; });
    };
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < kRle8MaxRun && px[i + run] == px[i]) {
            ++run;
        }
        if (run >= 2) {
            appendCode(out, static_cast<std::uint8_t>(run), px[i]);
            i += run;
            continue;
        }
        const std::size_t start = i;
        // Only three equal pixels end the literal stretch; a pair stays inside, since a run code
        // for it also takes two bytes and the literals after it could need a new header. 5 6 6 7
        // becomes 00 04 05 06 06 07. The first pass always advances, because run == 1 means the
        // next pixel differs or is missing.
        while (i < n && i - start < kRle8MaxRun && !repeats(i, 3)) {
            ++i;
        }
        const std::size_t length = i - start;
        if (length >= kRle8MinAbsolute) {
            appendCode(out, 0, static_cast<std::uint8_t>(length));
            out.insert(out.end(), px + start, px + i);
            // The padding byte is not part of length; it keeps the next code on an even offset.
            if (length % 2 != 0) {
                out.push_back(0);
            }
        } else {
            // Lengths 1 and 2 cannot be written as absolute runs, because after a zero byte those
            // values mean end of bitmap and delta. The pixels 5 6 become 01 05 01 06 instead.
            for (std::size_t k = start; k < i; ++k) {
                appendCode(out, 1, px[k]);
            }
        }
    }
}

// Moves the decoder's position without drawing. Each step is one byte, so longer moves are split:
// dx = 300 gives steps of 255 and 45. A move of 0, 0 appends nothing.
void appendDelta(Bytes& out, std::size_t dx, std::size_t dy) {
    while (dx > 0 || dy > 0) {
        const std::size_t stepX = std::min<std::size_t>(dx, kRle8MaxRun);
        const std::size_t stepY = std::min<std::size_t>(dy, kRle8MaxRun);
        appendCode(out, 0, kRle8Delta);
        appendCode(out, static_cast<std::uint8_t>(stepX), static_cast<std::uint8_t>(stepY));
        dx -= stepX;
        dy -= stepY;
    }
}

// Encodes one row; changed(x) tells whether column x differs from the
// previous picture. Stops before unchanged pixels at the end of the row.
void encodeRow(const std::uint8_t* row, std::size_t width, const auto& changed, Bytes& out) {
    const auto unchangedFrom = [&](std::size_t x) {
        std::size_t end = x;
        while (end < width && !changed(end)) {
            ++end;
        }
        return end - x;
    };
    std::size_t x = 0;
    while (x < width) {
        const std::size_t skip = unchangedFrom(x);
        // The decoder is left in the middle of the row here; the end-of-line or end-of-bitmap code
        // from encodeRle8 moves it on.
        if (x + skip == width) {
            return;
        }
        if (skip >= kMinSkip) {
            appendDelta(out, skip, 0);
            x += skip;
            continue;
        }
        // The changed stretch runs on over unchanged gaps too short to skip.
        std::size_t end = x + skip + 1;
        while (end < width) {
            if (changed(end)) {
                ++end;
                continue;
            }
            // With changes only at columns 2 and 5 of a 12-pixel row, the gaps of two are drawn
            // along with them and the stretch is columns 0 to 5; the unchanged six at the end are
            // left out.
            const std::size_t gap = unchangedFrom(end);
            if (gap >= kMinSkip || end + gap == width) {
                break;
            }
            end += gap;
        }
        encodeSpan(row + x, end - x, out);
        x = end;
    }
}

}  // namespace

// A picture equal to previous yields just the end-of-bitmap code, 00 01.
std::vector<std::uint8_t> encodeRle8(std::span<const std::uint8_t> pixels,
                                     std::span<const std::uint8_t> previous, std::int32_t width,
                                     std::int32_t height) {
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // The sides are tested first, so a negative width or height is rejected before the products of
    // the converted values are used.
    if (width < 1 || height < 1 || pixels.size() != w * h ||
        (!previous.empty() && previous.size() != pixels.size())) {
        throw std::invalid_argument("encodeRle8: picture sizes do not match the frame size");
    }
    Bytes out;
    std::size_t cursorRow = 0;  // stored row where the decoder stands, at column 0
    for (std::size_t stored = 0; stored < h; ++stored) {
        const std::size_t offset = (h - 1 - stored) * w;  // rows are stored bottom up
        const auto changed = [&](std::size_t x) {
            return previous.empty() || pixels[offset + x] != previous[offset + x];
        };
        bool rowChanged = false;
        for (std::size_t x = 0; x < w && !rowChanged; ++x) {
            rowChanged = changed(x);
        }
        if (!rowChanged) {
            continue;
        }
        // One row down costs two bytes as an end-of-line code against four as a delta. A
        // difference of 0 falls to appendDelta, which then writes nothing.
        if (stored - cursorRow == 1) {
            appendCode(out, 0, kRle8EndOfLine);
        } else {
            appendDelta(out, 0, stored - cursorRow);
        }
        encodeRow(pixels.data() + offset, w, changed, out);
        // The end-of-line returns the decoder to column 0, so the next delta needs only a row
        // count. If rows 0 and 5 changed, cursorRow is 1 after the first and the delta is 0, 4.
        if (stored + 1 < h) {
            appendCode(out, 0, kRle8EndOfLine);
            cursorRow = stored + 1;
        }
    }
    appendCode(out, 0, kRle8EndOfBitmap);
    return out;
}

namespace {

// Appends a chunk header with a size to be filled in by endChunk.
std::size_t beginChunk(Bytes& out, std::uint32_t id, std::uint32_t listType = 0) {
    appendLe32(out, id);
    const std::size_t sizeAt = out.size();
    appendLe32(out, 0);
    if (listType != 0) {
        appendLe32(out, listType);
    }
    // An index rather than a pointer, since out may reallocate before endChunk uses it.
    return sizeAt;
}

// Fills in the size of the chunk begun at sizeAt and pads it to an even length.
void endChunk(Bytes& out, std::size_t sizeAt) {
    // Counts everything after the size field, including a list type, but not the padding byte
    // added below. That byte does count towards the enclosing chunk, which is why inner chunks
    // must be closed first.
    const std::size_t size = out.size() - sizeAt - 4;
    if (size > UINT32_MAX) {
        throw std::invalid_argument("writeAviClip: the clip does not fit a RIFF file");
    }
    storeLe32(&out[sizeAt], static_cast<std::uint32_t>(size));
    if (size % 2 != 0) {
        out.push_back(0);
    }
}

void appendChunk(Bytes& out, std::uint32_t id, const Bytes& data) {
    const std::size_t chunk = beginChunk(out, id);
    out.insert(out.end(), data.begin(), data.end());
    endChunk(out, chunk);
}

// A fixed-size header, zero but for the fields set at their offsets.
struct Header {
    // The setters do not check offsets, so size must cover every field that is set.
    explicit Header(std::size_t size) : bytes(size, 0) {}
    Header& u32(std::size_t offset, std::uint32_t value) {
        storeLe32(&bytes[offset], value);
        return *this;
    }
    Header& u16(std::size_t offset, std::uint16_t value) {
        storeLe16(&bytes[offset], value);
        return *this;
    }
    Bytes bytes;
};

void checkPictures(const ClipPictures& p) {
    const auto fail = [](const char* what) {
        throw std::invalid_argument(std::string("writeAviClip: ") + what);
    };
    if (p.width < 1 || p.width > kMaxClipSide || p.height < 1 || p.height > kMaxClipSide ||
        std::uint64_t(p.width) * std::uint64_t(p.height) > kMaxFramePixels) {
        fail("frame size out of range");
    }
    if (p.microSecondsPerFrame == 0) {
        fail("no frame time");
    }
    if (p.palette.empty() || p.palette.size() > kMaxPaletteEntries) {
        fail("the palette needs 1 to 256 entries");
    }
    const std::uint64_t pixels = std::uint64_t(p.width) * std::uint64_t(p.height);
    // Dividing avoids an overflow in the product, and pixels is nonzero thanks to the size check
    // above. At 8192 × 2048 pixels the limit is 4 frames.
    if (p.frames.empty() || p.frames.size() > kMaxClipPixels / pixels) {
        fail("frame count out of range");
    }
    for (const auto& frame : p.frames) {
        if (frame.size() != pixels) {
            fail("a frame does not match the frame size");
        }
        if (std::any_of(frame.begin(), frame.end(),
                        [&](std::uint8_t index) { return index >= p.palette.size(); })) {
            fail("a pixel's index lies past the palette");
        }
    }
}

}  // namespace

std::vector<std::uint8_t> writeAviClip(const ClipPictures& pictures) {
    checkPictures(pictures);
    std::vector<Bytes> encoded;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < pictures.frames.size(); ++i) {
        // The empty span makes the first frame encode every pixel, so it can be shown without an
        // earlier picture and marked as the key frame in idx1.
        encoded.push_back(encodeRle8(
            pictures.frames[i], i == 0 ? std::span<const std::uint8_t>{} : pictures.frames[i - 1],
            pictures.width, pictures.height));
        largest = std::max(largest, encoded.back().size());
    }
    const auto frameCount = static_cast<std::uint32_t>(encoded.size());
    const auto width = static_cast<std::uint32_t>(pictures.width);
    const auto height = static_cast<std::uint32_t>(pictures.height);
    const std::uint32_t frameTime = pictures.microSecondsPerFrame;
    const std::uint32_t stride = (width + 3) & ~3U;
    // The rate if every frame were as big as the largest, capped to fit the field: 5000 bytes
    // every 40000 microseconds gives 125000. checkPictures has ruled out a zero frameTime.
    const auto bytesPerSec = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{largest} * 1000000 / frameTime, UINT32_MAX));
    // Reduces the rate fraction without rounding: 40000 microseconds gives scale 1 and rate 25,
    // while 33333 stays 33333 over 1000000.
    const std::uint32_t divisor = std::gcd(frameTime, 1000000U);

    Header avih(kAvihSize);
    avih.u32(kAvihMicroSecPerFrame, frameTime)
        .u32(kAvihMaxBytesPerSec, bytesPerSec)
        .u32(kAvihFlags, kAvifHasIndex)
        .u32(kAvihTotalFrames, frameCount)
        .u32(kAvihStreams, 1)
        .u32(kAvihSuggestedBuffer, static_cast<std::uint32_t>(largest))
        .u32(kAvihWidth, width)
        .u32(kAvihHeight, height);

    Header strh(kStrhSize);
    strh.u32(kStrhType, kVids)
        .u32(kStrhHandler, kMrle)
        .u32(kStrhScale, frameTime / divisor)
        .u32(kStrhRate, 1000000U / divisor)
        .u32(kStrhLength, frameCount)
        .u32(kStrhSuggestedBuffer, static_cast<std::uint32_t>(largest))
        .u32(kStrhQuality, kStrhDefaultQuality)
        .u16(kStrhFrameRight, static_cast<std::uint16_t>(width))
        .u16(kStrhFrameBottom, static_cast<std::uint16_t>(height));

    Header strf(kBitmapInfoHeaderSize + pictures.palette.size() * kRgbQuadSize);
    strf.u32(kBiSize, kBitmapInfoHeaderSize)
        .u32(kBiWidth, width)
        .u32(kBiHeight, height)  // positive: rows bottom up
        .u16(kBiPlanes, 1)
        .u16(kBiBitCount, 8)
        .u32(kBiCompression, kBiRle8)
        .u32(kBiSizeImage, stride * height)
        .u32(kBiClrUsed, static_cast<std::uint32_t>(pictures.palette.size()));
    for (std::size_t i = 0; i < pictures.palette.size(); ++i) {
        const std::uint32_t rgb = pictures.palette[i];  // stored blue, green, red, 0
        // Little-endian storage puts blue first, so 0x112233 becomes 33 22 11 00; the mask keeps
        // the reserved byte zero.
        strf.u32(kBitmapInfoHeaderSize + i * kRgbQuadSize, rgb & 0xffffff);
    }

    Bytes out;
    const std::size_t riff = beginChunk(out, kRiff, kAviForm);
    const std::size_t hdrl = beginChunk(out, kList, kHdrl);
    appendChunk(out, kAvih, avih.bytes);
    const std::size_t strl = beginChunk(out, kList, kStrl);
    appendChunk(out, kStrh, strh.bytes);
    appendChunk(out, kStrf, strf.bytes);
    endChunk(out, strl);
    endChunk(out, hdrl);

    const std::size_t movi = beginChunk(out, kList, kMovi);
    const std::size_t moviType = movi + 4;  // idx1 offsets count from here
    const std::uint32_t frameId = fourCc("00dc");
    std::vector<std::size_t> offsets;
    for (const Bytes& frame : encoded) {
        // Taken before the chunk is appended, so it points at the chunk's header. The first is 4,
        // just past the list type; after a 10-byte frame the next is 4 + 8 + 10 = 22.
        offsets.push_back(out.size() - moviType);
        appendChunk(out, frameId, frame);
    }
    endChunk(out, movi);

    const std::size_t idx1 = beginChunk(out, kIdx1);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        appendLe32(out, frameId);
        appendLe32(out, i == 0 ? kAviifKeyFrame : 0);
        // The cast cannot cut off an offset, because endChunk has already thrown if the movi list,
        // which contains them all, outgrew 32 bits.
        appendLe32(out, static_cast<std::uint32_t>(offsets[i]));
        appendLe32(out, static_cast<std::uint32_t>(encoded[i].size()));
    }
    endChunk(out, idx1);
    // Closed last, so that its size takes in the header list, the frames and the index.
    endChunk(out, riff);
    return out;
}
