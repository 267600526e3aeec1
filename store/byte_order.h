// Little-endian loads and stores of fixed-width integers at any byte offset.
// The table files are packed, so a field may start at an odd offset: every
// access copies the bytes with memcpy, never casts the buffer.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

// The table files are little-endian, as are the hosts this store is built for;
// a big-endian port would swap the bytes in the two functions below.
static_assert(std::endian::native == std::endian::little, "the table files are little-endian");

// Returns the integer stored little-endian at p.
template <std::integral T>
inline T loadLittleEndian(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Stores value little-endian at p.
template <std::integral T>
inline void storeLittleEndian(std::uint8_t* p, T value) {
    std::memcpy(p, &value, sizeof value);
}
