// Hand-built RIFF pieces for the clip tests: chunks, lists and the headers of
// an AVI file, written field by field as another encoder might lay them out.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace riff {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

inline void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void putCode(Bytes& out, const char* code) {
    out.insert(out.end(), code, code + 4);
}

// A chunk with its pad byte when the data's size is odd.
inline Bytes chunk(const char* id, const Bytes& data) {
    Bytes out;
    putCode(out, id);
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// A LIST (or, with kind "RIFF", the file) of the given type holding parts.
inline Bytes list(const char* type, std::initializer_list<Bytes> parts, const char* kind = "LIST") {
    Bytes body;
    putCode(body, type);
    for (const Bytes& part : parts) {
        body.insert(body.end(), part.begin(), part.end());
    }
    Bytes out;
    putCode(out, kind);
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes avih(std::uint32_t microSecondsPerFrame) {
    Bytes data;
    put32(data, microSecondsPerFrame);
    data.resize(56, 0);
    return chunk("avih", data);
}

inline Bytes strh(const char* type, std::uint32_t scale, std::uint32_t rate) {
    Bytes data;
    putCode(data, type);
    data.resize(20, 0);
    put32(data, scale);
    put32(data, rate);
    data.resize(56, 0);
    return chunk("strh", data);
}

// BITMAPINFOHEADER with extra zero bytes after its 40 (a longer header
// version), then the colour table of rgb values.
inline Bytes bitmapInfo(std::int32_t width, std::int32_t height, std::uint32_t compression,
                        const std::vector<std::uint32_t>& palette, std::uint32_t extraHeader = 0) {
    Bytes data;
    put32(data, 40 + extraHeader);
    put32(data, static_cast<std::uint32_t>(width));
    put32(data, static_cast<std::uint32_t>(height));
    put16(data, 1);
    put16(data, 8);
    put32(data, compression);
    put32(data, 0);
    put32(data, 0);
    put32(data, 0);
    put32(data, static_cast<std::uint32_t>(palette.size()));
    put32(data, 0);
    data.resize(data.size() + extraHeader, 0);
    for (const std::uint32_t rgb : palette) {
        data.push_back(static_cast<std::uint8_t>(rgb));
        data.push_back(static_cast<std::uint8_t>(rgb >> 8));
        data.push_back(static_cast<std::uint8_t>(rgb >> 16));
        data.push_back(0);
    }
    return chunk("strf", data);
}

// Offset of the first occurrence of a four-character code at or after from.
inline std::size_t find(const Bytes& bytes, const char* code, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], code, 4) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

inline std::uint32_t load32(const Bytes& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | bytes.at(at + static_cast<std::size_t>(i));
    }
    return v;
}

inline void store32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace riff
