// Decimal digits written straight into a buffer: the record lines' numbers
// and the integers of the CSV and JSON files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace decimal {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of value, most significant first, ending just before
// end; returns where they start.
template <class Unsigned>
inline char* digitsOf(Unsigned value, char* end) {
    char* p = end;
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + pair, 2);
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + static_cast<std::size_t>(value) * 2, 2);
    } else {
        *--p = static_cast<char>('0' + value);
    }
    return p;
}

// The same for any value; most fit 32 bits, whose divisions are cheaper.
inline char* digits(std::uint64_t value, char* end) {
    return value <= 0xffffffffu ? digitsOf(static_cast<std::uint32_t>(value), end)
                                : digitsOf(value, end);
}

// How many digits value has.
inline int count(std::uint64_t value) {
    int n = 1;
    for (; value >= 10000; value /= 10000) {
        n += 4;
    }
    return n + (value >= 10) + (value >= 100) + (value >= 1000);
}

// The most characters write writes: "-9223372036854775808".
inline constexpr std::size_t kMaxChars = 20;

// Writes value as printf's %ld does, at p; returns the end.
inline char* write(char* p, std::int64_t value) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = 0 - magnitude;
    }
    p += count(magnitude);
    digits(magnitude, p);
    return p;
}

}  // namespace decimal
