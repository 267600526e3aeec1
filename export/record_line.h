// Record lines compiled while compiling. A catalogue record line
// (store/table_entry.h) is a printf format and the fields it prints. Its
// format becomes a fixed sequence of typed steps (literal text, integers
// plain or zero-padded, texts plain or padded, each with the field it
// prints), and a record becomes its line through code made for those steps:
// nothing of the format is read while the export runs.
//
// A line is written in text mode: it ends in CR LF, and a line feed inside a
// text is written as CR LF as well (only a text can hold one). The bytes are
// those of snprintf with the format and the fields, every line feed then
// written as CR LF. A line is never cut: the catalogue's lines are shorter
// than any limit a log line has (checked where they are compiled).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "export/decimal.h"
#include "store/table_entry.h"

namespace recordline {

using catalogue_detail::ValueKind;

// One step: the literal text before a conversion, then the conversion; the
// last step has no conversion and ends the line. Flags, width and precision
// are fixed: a '*' takes the line's constant value, a negative width meaning
// '-'.
struct Step {
    static constexpr std::size_t kMaxLiteral = 32;
    char literal[kMaxLiteral];
    std::size_t literalLength;
    char conversion;  // d, i, u, x, X or s; '\0' for the last step
    bool leftAlign;
    bool zeroPad;
    bool longArg;       // %ld: reads a long (the same value as an int of 32 bits)
    int width;          // 0: none
    int precision;      // -1: none
    std::size_t value;  // the line's value it prints
    ValueKind kind;
    std::size_t textCapacity;  // of a text field: its characters, without the NUL
};

// The steps of a line with at most N - 1 conversions, and the most a line
// of them can be.
template <std::size_t N>
struct Program {
    Step steps[N];
    std::size_t count;
    std::size_t maxChars;  // characters of the longest line, before its line end
    std::size_t maxBytes;  // bytes of it as written: CR LF, and a CR before each text's line feed
};

// What a conversion of a numeric field writes at most (sign and digits).
consteval std::size_t maxNumberChars(ValueKind kind, bool hex) {
    switch (kind) {
        case ValueKind::signed32:
            return hex ? 8 : 11;  // -2147483648
        case ValueKind::unsignedSmall:
            return hex ? 4 : 5;  // 65535
        default:
            return hex ? 8 : 10;  // 4294967295
    }
}

template <auto Value>
consteval int constantOf() {
    if constexpr (std::is_member_object_pointer_v<decltype(Value)>) {
        return 0;
    } else {
        return Value;
    }
}

template <auto Value>
consteval std::size_t textCapacityOf() {
    if constexpr (std::is_member_object_pointer_v<decltype(Value)>) {
        if constexpr (kIsText<MemberType<Value>>) {
            return std::extent_v<MemberType<Value>> - 1;
        }
    }
    return 0;
}

// The steps of line's format. The catalogue has checked that the format
// takes the line's values; a flag other than '-' and '0' does not compile.
template <auto... Values>
consteval Program<sizeof...(Values) + 1> compile(const ReportLine<Values...>& line) {
    constexpr std::size_t kValues = sizeof...(Values);
    constexpr ValueKind kinds[kValues + 1] = {catalogue_detail::kindOf<Values>()...,
                                              ValueKind::constant};
    constexpr int constants[kValues + 1] = {constantOf<Values>()..., 0};
    constexpr std::size_t capacities[kValues + 1] = {textCapacityOf<Values>()..., 0};

    Program<kValues + 1> program{};
    const std::string_view format(line.format);
    std::size_t next = 0;
    Step step{};
    step.precision = -1;
    const auto addLiteral = [&](char c) {
        if (step.literalLength == Step::kMaxLiteral) {
            throw "a record line's literal text is longer than a step holds";
        }
        step.literal[step.literalLength++] = c;
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            addLiteral(format[i]);
            continue;
        }
        if (format[++i] == '%') {
            addLiteral('%');
            continue;
        }
        for (; format[i] == '-' || format[i] == '0'; ++i) {
            (format[i] == '-' ? step.leftAlign : step.zeroPad) = true;
        }
        if (std::string_view("+ #").find(format[i]) != std::string_view::npos) {
            throw "a record line uses a flag that the steps do not write";
        }
        const auto number = [&]() {
            if (format[i] == '*') {
                ++i;
                return constants[next++];
            }
            int n = 0;
            for (; format[i] >= '0' && format[i] <= '9'; ++i) {
                n = n * 10 + (format[i] - '0');
            }
            return n;
        };
        step.width = number();
        if (step.width < 0) {
            step.leftAlign = true;
            step.width = -step.width;
        }
        if (format[i] == '.') {
            ++i;
            step.precision = std::max(number(), -1);
        }
        step.longArg = format[i] == 'l';
        i += step.longArg ? 1 : 0;
        step.conversion = format[i];
        step.value = next;
        step.kind = kinds[next];
        step.textCapacity = capacities[next];
        ++next;
        program.steps[program.count++] = step;
        step = Step{};
        step.precision = -1;
    }
    program.steps[program.count++] = step;

    for (std::size_t s = 0; s < program.count; ++s) {
        const Step& p = program.steps[s];
        std::size_t chars = 0;
        std::size_t textChars = 0;
        if (p.conversion == 's') {
            textChars = p.precision >= 0 ? std::min<std::size_t>(p.precision, p.textCapacity)
                                         : p.textCapacity;
            chars = textChars;
        } else if (p.conversion != '\0') {
            const bool hex = p.conversion == 'x' || p.conversion == 'X';
            chars = std::max<std::size_t>(maxNumberChars(p.kind, hex),
                                          static_cast<std::size_t>(p.precision + 1));
        }
        chars = p.literalLength + std::max(chars, static_cast<std::size_t>(p.width));
        program.maxChars += chars;
        program.maxBytes += chars + textChars;
    }
    program.maxBytes += 2;  // CR LF
    return program;
}

// Bytes a step may write beyond the line's end: a text is copied in blocks.
inline constexpr std::size_t kOvershoot = 16;

// How a number is written where the steps leave it to the general rules
// (negative values, hex, space padding, precision).
struct NumberFormat {
    char conversion;
    bool leftAlign;
    bool zeroPad;
    int width;
    int precision;
};

// Writes value as printf writes it by format (the value of an unsigned
// field as it is), at p; returns the end.
char* writeInteger(char* p, std::int64_t value, NumberFormat format);

// Writes the text's n characters at p, each line feed as CR LF; returns the end.
char* copyLines(char* p, const char* text, std::size_t n);

constexpr std::uint64_t powerOfTen(int k) {
    std::uint64_t power = 1;
    for (; k > 0; --k) {
        power *= 10;
    }
    return power;
}

// Writes exactly K digits of value (below 10^K) at p, most significant
// first, by fixed-point arithmetic: value / 10^j with 57 fraction bits, j
// the digits after the first one or two, whose fraction then gives two
// digits for each multiplication by 100. The fraction is off by less than
// value / 2^57, and a digit comes out right while that is below 10^-j, which
// holds for every value below 10^K as long as 10^(K + j) <= 2^57: up to
// nine digits; ten are two digits, then eight.
template <int K>
[[gnu::always_inline]] inline void fixedDigits(char* p, std::uint32_t value) {
    static_assert(K >= 1 && K <= 10);
    if constexpr (K == 10) {
        const std::uint32_t high = value / 100000000;
        std::memcpy(p, decimal::kDigitPairs + static_cast<std::size_t>(high) * 2, 2);
        fixedDigits<8>(p + 2, value - high * 100000000);
    } else if constexpr (K == 1) {
        *p = static_cast<char>('0' + value);
    } else {
        constexpr int kBits = 57;
        constexpr std::uint64_t kMask = (std::uint64_t{1} << kBits) - 1;
        constexpr int kAfter = K % 2 == 0 ? K - 2 : K - 1;
        constexpr std::uint64_t kScale =
            ((std::uint64_t{1} << kBits) + powerOfTen(kAfter) - 1) / powerOfTen(kAfter);
        std::uint64_t t = std::uint64_t{value} * kScale;
        if constexpr (K % 2 == 0) {
            std::memcpy(p, decimal::kDigitPairs + (t >> kBits) * 2, 2);
            p += 2;
        } else {
            *p++ = static_cast<char>('0' + (t >> kBits));
        }
        for (int k = 0; k < kAfter / 2; ++k) {
            t = (t & kMask) * 100;
            std::memcpy(p, decimal::kDigitPairs + (t >> kBits) * 2, 2);
            p += 2;
        }
    }
}

// Writes value in decimal at p, zero-padded to Width digits; returns the end.
template <int Width>
[[gnu::always_inline]] inline char* writeDigits(char* p, std::uint32_t value) {
    if constexpr (Width > 1) {
        constexpr int kFixed = std::min(Width, 10);
        if (value < powerOfTen(kFixed)) {
            std::memset(p, '0', Width - kFixed);
            fixedDigits<kFixed>(p + (Width - kFixed), value);
            return p + Width;
        }
    }
    p += decimal::count(value);
    decimal::digitsOf(value, p);
    return p;
}

// Writes a text field (Capacity characters, then at least one NUL) up to its
// NUL at p, each line feed as CR LF; returns the end. It may write up to
// kOvershoot bytes beyond the end.
template <std::size_t Capacity>
inline char* copyText(char* p, const char* text) {
#ifdef __SSE2__
    if constexpr (Capacity % 16 == 0) {
        // The field in blocks of 16 bytes: a block without a line feed
        // before its NUL is copied whole.
        const __m128i nul = _mm_setzero_si128();
        const __m128i lf = _mm_set1_epi8('\n');
        for (std::size_t at = 0; at < Capacity; at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, nul)));
            const unsigned length = ends != 0 ? static_cast<unsigned>(__builtin_ctz(ends)) : 16;
            const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf))) &
                               ((1u << length) - 1);
            if (feeds == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
                p += length;
            } else {
                p = copyLines(p, text + at, length);
            }
            if (ends != 0) {
                return p;
            }
        }
        return p;
    }
#endif
    return copyLines(p, text, ::strnlen(text, Capacity));
}

template <std::size_t K, auto... Values>
consteval auto valueAt() {
    if constexpr (K < sizeof...(Values)) {
        return std::get<K>(std::tuple{Values...});
    } else {
        return 0;
    }
}

// Writes step S of program P for record at p; returns the end.
template <auto P, std::size_t S, auto Value, class Record>
inline char* writeStep(char* p, const Record& record) {
    constexpr const Step& step = P.steps[S];
    if constexpr (step.literalLength > 0) {
        std::memcpy(p, step.literal, step.literalLength);
        p += step.literalLength;
    }
    if constexpr (step.conversion == '\0') {
        std::memcpy(p, "\r\n", 2);
        return p + 2;
    } else if constexpr (step.conversion == 's') {
        const char* text = record.*Value;
        if constexpr (step.width == 0 &&
                      (step.precision < 0 ||
                       static_cast<std::size_t>(step.precision) >= step.textCapacity)) {
            return copyText<step.textCapacity>(p, text);
        } else {
            constexpr std::size_t limit =
                step.precision < 0 ? step.textCapacity
                                   : std::min<std::size_t>(step.precision, step.textCapacity);
            const std::size_t n = ::strnlen(text, limit);
            constexpr auto kWidth = static_cast<std::size_t>(step.width);
            const std::size_t fill = kWidth > n ? kWidth - n : 0;
            if constexpr (!step.leftAlign) {
                std::memset(p, ' ', fill);
                p += fill;
            }
            p = copyLines(p, text, n);
            if constexpr (step.leftAlign) {
                std::memset(p, ' ', fill);
                p += fill;
            }
            return p;
        }
    } else {
        const auto value = record.*Value;
        constexpr bool kDecimal =
            step.conversion == 'd' || step.conversion == 'i' || step.conversion == 'u';
        if constexpr (kDecimal && !step.leftAlign && step.precision < 0 &&
                      (step.zeroPad || step.width <= 1)) {
            // Plain digits, or zero-padded to the width: the common lines.
            bool nonNegative = true;
            if constexpr (std::is_signed_v<decltype(value)>) {
                nonNegative = value >= 0;
            }
            if (nonNegative) {
                return writeDigits < step.zeroPad ? step.width
                                                  : 0 > (p, static_cast<std::uint32_t>(value));
            }
        }
        return writeInteger(
            p, static_cast<std::int64_t>(value),
            {step.conversion, step.leftAlign, step.zeroPad, step.width, step.precision});
    }
}

template <auto P, auto... Values, class Record, std::size_t... S>
inline char* writeSteps(char* p, const Record& record, std::index_sequence<S...>) {
    ((p = writeStep<P, S, valueAt<P.steps[S].value, Values...>()>(p, record)), ...);
    return p;
}

// Writes the line of record by program P, the steps of line's format
// (compile(line)), at p; returns the end. Up to P.maxBytes + kOvershoot
// bytes at p may be written.
template <auto P, auto... Values, class Record>
inline char* write(char* p, const Record& record, const ReportLine<Values...>&) {
    return writeSteps<P, Values...>(p, record, std::make_index_sequence<P.count>());
}

}  // namespace recordline
