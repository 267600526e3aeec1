/*
 * Writes the integers and texts that need printf's general rules or line feeds turned into CR LF.
 * The writers take a position p and return the end of what they wrote, so calls chain. No size is
 * checked: the caller provides the room.
 */
#include "export/record_line.h"

namespace recordline {

namespace {

// Rounds the significant bits up to whole digits: 0x1F has 5 bits, so (5 + 3) / 4 = 2. Zero is
// handled apart because __builtin_clzll(0) is undefined.
int hexCount(std::uint64_t value) {
    return value == 0 ? 1 : (64 - __builtin_clzll(value) + 3) / 4;
}

char* hexDigits(std::uint64_t value, bool upper, char* end) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = set[value & 0xf];
        value >>= 4;
    } while (value != 0);
    return p;
}

char* fill(char* p, char c, int n) {
    if (n <= 0) {
        return p;
    }
    std::memset(p, c, static_cast<std::size_t>(n));
    return p + n;
}

}  // namespace

char* writeInteger(char* p, std::int64_t value, NumberFormat format) {
    const bool isSigned = format.conversion == 'd' || format.conversion == 'i';
    const bool negative = isSigned && value < 0;
    // Negating as unsigned also works for the lowest int64, whose magnitude no int64 can hold.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const bool hex = format.conversion == 'x' || format.conversion == 'X';
    const int digits = (format.precision == 0 && magnitude == 0) ? 0
                       : hex                                     ? hexCount(magnitude)
                                                                 : decimal::count(magnitude);
    const int zeros = format.precision > digits ? format.precision - digits : 0;
    const int padding = format.width - ((negative ? 1 : 0) + zeros + digits);
    // As in printf, a precision switches off the 0 flag. For -42 with width 5, padding is 5 - (1 +
    // 0 + 2) = 2, giving "-0042".
    const bool zeroFill = format.zeroPad && !format.leftAlign && format.precision < 0;
    if (!format.leftAlign && !zeroFill) {
        p = fill(p, ' ', padding);
    }
    if (negative) {
        *p++ = '-';
    }
    if (zeroFill) {
        p = fill(p, '0', padding);
    }
    p = fill(p, '0', zeros);
    if (digits > 0) {
        // Digits are written backwards, so p first moves to their end.
        p += digits;
        if (hex) {
            hexDigits(magnitude, format.conversion == 'X', p);
        } else {
            decimal::digits(magnitude, p);
        }
    }
    if (format.leftAlign) {
        p = fill(p, ' ', padding);
    }
    return p;
}

// 1234567890 splits into 12 and 34567890; the lower part keeps its leading zeros.
char* writeLongPlain(char* p, std::uint32_t value) {
    const std::uint32_t high = value / 100000000;  // 1 to 42
    p = leadingDigits<2>(p, high);
    fixedDigits<8>(p, value - high * 100000000);
    return p + 8;
}

char* copyLines(char* p, const char* text, std::size_t n) {
    while (const void* found = std::memchr(text, '\n', n)) {
        const auto before = static_cast<std::size_t>(static_cast<const char*>(found) - text);
        std::memcpy(p, text, before);
        p += before;
        std::memcpy(p, "\r\n", 2);
        p += 2;
        text += before + 1;
        n -= before + 1;
    }
    std::memcpy(p, text, n);
    return p + n;
}

}  // namespace recordline
