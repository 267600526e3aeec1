// Builds table-file records byte by byte for fixtures: little-endian
// integers, NUL-padded texts of a fixed width, live and free headers.
#pragma once

#include <cstdint>
#include <string>

class RecordBytes {
  public:
    // A live record: header with the in-use bit and id.
    static RecordBytes live(std::uint32_t id) { return RecordBytes(id | 0x80000000u); }
    // A free slot of size bytes: header id without the in-use bit, zeros after it.
    static std::string freeSlot(std::uint32_t id, std::size_t size) {
        return RecordBytes(id).bytes_ + std::string(size - 4, '\0');
    }

    RecordBytes& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v), 4); }
    RecordBytes& u32(std::uint32_t v) { return le(v, 4); }
    RecordBytes& u16(std::uint16_t v) { return le(v, 2); }
    RecordBytes& u8(std::uint8_t v) { return le(v, 1); }
    // text, cut or NUL-padded to width bytes
    RecordBytes& text(const std::string& s, std::size_t width) {
        std::string field = s.substr(0, width);
        field.resize(width, '\0');
        bytes_ += field;
        return *this;
    }

    operator std::string() const { return bytes_; }
    const std::string& str() const { return bytes_; }

  private:
    explicit RecordBytes(std::uint32_t header) { le(header, 4); }
    RecordBytes& le(std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            bytes_ += static_cast<char>((v >> (8 * i)) & 0xff);
        }
        return *this;
    }

    std::string bytes_;
};
