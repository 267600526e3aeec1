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
#include <array>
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
#include "export/writer_support.h"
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

// Writes value, which has K or K - 1 digits (K even, at most 8), in plain
// decimal at p; returns the end. As fixedDigits<K>, but the first pair is
// one digit where the value has K - 1.
template <int K>
[[gnu::always_inline]] inline char* leadingDigits(char* p, std::uint32_t value) {
    constexpr int kBits = 57;
    constexpr std::uint64_t kMask = (std::uint64_t{1} << kBits) - 1;
    constexpr std::uint64_t kScale =
        ((std::uint64_t{1} << kBits) + powerOfTen(K - 2) - 1) / powerOfTen(K - 2);
    std::uint64_t t = std::uint64_t{value} * kScale;
    const auto first = static_cast<std::size_t>(t >> kBits);
    if (first < 10) {
        *p++ = static_cast<char>('0' + first);
    } else {
        std::memcpy(p, decimal::kDigitPairs + first * 2, 2);
        p += 2;
    }
    for (int k = 0; k < (K - 2) / 2; ++k) {
        t = (t & kMask) * 100;
        std::memcpy(p, decimal::kDigitPairs + (t >> kBits) * 2, 2);
        p += 2;
    }
    return p;
}

// Writes value, of nine or ten digits, in plain decimal at p; returns the end.
char* writeLongPlain(char* p, std::uint32_t value);

// Writes value in plain decimal at p; returns the end.
[[gnu::always_inline]] inline char* writePlain(char* p, std::uint32_t value) {
    if (value < 100) {
        return leadingDigits<2>(p, value);
    }
    if (value < 1000000) {
        return value < 10000 ? leadingDigits<4>(p, value) : leadingDigits<6>(p, value);
    }
    return value < 100000000 ? leadingDigits<8>(p, value) : writeLongPlain(p, value);
}

inline char* writePlain(char* p, std::uint16_t value) {
    return writePlain(p, std::uint32_t{value});
}

inline char* writePlain(char* p, std::uint8_t value) {
    return writePlain(p, std::uint32_t{value});
}

inline char* writePlain(char* p, std::int32_t value) {
    if (value < 0) {
        *p++ = '-';
        return writePlain(p, 0 - static_cast<std::uint32_t>(value));
    }
    return writePlain(p, static_cast<std::uint32_t>(value));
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
    return writePlain(p, value);
}

// Copies a text field (Capacity characters, then at least one NUL) up to its
// NUL at p while none of its bytes is special; returns the end, or null at
// the first special byte (what was copied before it is then of no use). It
// may write up to kOvershoot bytes beyond the end. Special takes a block of
// 16 bytes and gives a bit for each special one. With Utf8, a byte from 0x80
// on is written as the UTF-8 of its Windows-1252 character on the way (a
// block holding one is copied byte by byte from it), whatever special says
// of it.
template <std::size_t Capacity, bool Utf8 = false, class Special>
inline char* copyPlainText(char* p, const char* text, [[maybe_unused]] Special special) {
#ifdef __SSE2__
    if constexpr (Capacity % 16 == 0) {
        // The field in blocks of 16 bytes: a block without a special byte
        // before its NUL is copied whole.
        for (std::size_t at = 0; at < Capacity; at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            const auto ends = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
            const unsigned length = ends != 0 ? static_cast<unsigned>(__builtin_ctz(ends)) : 16;
            const unsigned live = (1u << length) - 1;
            const unsigned high = Utf8 ? static_cast<unsigned>(_mm_movemask_epi8(block)) & live : 0;
            if ((special(block) & live & ~high) != 0) {
                return nullptr;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
            if (high == 0) {
                p += length;
            } else {
                const auto first = static_cast<unsigned>(__builtin_ctz(high));
                p += first;
                for (unsigned i = first; i < length; ++i) {
                    p = writer::writeByte(p, static_cast<unsigned char>(text[at + i]), true);
                }
            }
            if (ends != 0) {
                return p;
            }
        }
        return p;
    }
#endif
    (void)p;
    (void)text;
    return nullptr;
}

#ifdef __SSE2__
// The bytes of a block equal to c.
inline unsigned bytesEqual(__m128i block, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
#endif

// Writes a text field (Capacity characters, then at least one NUL) up to its
// NUL at p, each line feed as CR LF; returns the end. It may write up to
// kOvershoot bytes beyond the end.
template <std::size_t Capacity>
inline char* copyText(char* p, const char* text) {
#ifdef __SSE2__
    if (char* end = copyPlainText<Capacity>(
            p, text, [](__m128i block) { return bytesEqual(block, '\n'); })) {
        return end;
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

// The same record as a row of CSV and as an object of JSON: the line's
// fields (not the fixed values of '*' widths) in its order, integers in
// plain decimal, texts up to their NUL; named by the column labels of the
// report's header.

template <auto... Values>
struct Fields {
    static constexpr std::size_t kCount =
        (std::size_t{0} + ... + (std::is_member_object_pointer_v<decltype(Values)> ? 1 : 0));
    // The line's value that field k is.
    static constexpr std::array<std::size_t, kCount> kValue = [] {
        std::array<std::size_t, kCount> index{};
        std::size_t k = 0;
        std::size_t value = 0;
        ((std::is_member_object_pointer_v<decltype(Values)> ? (index[k++] = value, ++value)
                                                            : ++value),
         ...);
        return index;
    }();
    // The most bytes a field writes: a number's sign and digits; a text's
    // bytes each as at most perTextByte bytes, and two more (quotes).
    static constexpr std::size_t maxBytes(std::size_t perTextByte) {
        return (std::size_t{0} + ... +
                (textCapacityOf<Values>() > 0 ? textCapacityOf<Values>() * perTextByte + 2
                 : std::is_member_object_pointer_v<decltype(Values)> ? 11
                                                                     : 0));
    }
};

#ifdef __SSE2__
// The bytes of a CSV field that are not written as they are: those that
// make it quoted, and in UTF-8 the bytes above 0x7F.
inline unsigned csvSpecial(__m128i block, bool utf8) {
    const unsigned high = utf8 ? static_cast<unsigned>(_mm_movemask_epi8(block)) : 0;
    return high | bytesEqual(block, ',') | bytesEqual(block, '"') | bytesEqual(block, '\r') |
           bytesEqual(block, '\n');
}
// The bytes of a JSON string that are not written as they are: control
// characters, the quote, the backslash, and the bytes above 0x7F (compared
// as signed bytes, these are below 0x20 too).
inline unsigned jsonSpecial(__m128i block) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)))) |
           bytesEqual(block, '"') | bytesEqual(block, '\\');
}
#endif

template <auto Value, class Record>
inline char* writeCsvValue(char* p, const Record& record, bool utf8) {
    using T = MemberType<Value>;
    if constexpr (kIsText<T>) {
        constexpr std::size_t kCapacity = std::extent_v<T> - 1;
        const char* text = record.*Value;
#ifdef __SSE2__
        const auto special = [](__m128i block) { return csvSpecial(block, false); };
        if (char* end = utf8 ? copyPlainText<kCapacity, true>(p, text, special)
                             : copyPlainText<kCapacity>(p, text, special)) {
            return end;
        }
#endif
        return writer::writeCsvField(p, {text, ::strnlen(text, kCapacity)}, utf8);
    } else {
        return writePlain(p, record.*Value);
    }
}

template <auto Value, class Record>
inline char* writeJsonValue(char* p, const Record& record) {
    using T = MemberType<Value>;
    if constexpr (kIsText<T>) {
        constexpr std::size_t kCapacity = std::extent_v<T> - 1;
        const char* text = record.*Value;
        *p++ = '"';
#ifdef __SSE2__
        if (char* end = copyPlainText<kCapacity, true>(p, text, jsonSpecial)) {
            *end = '"';
            return end + 1;
        }
#endif
        p = writer::writeJsonString(p, {text, ::strnlen(text, kCapacity)});
        *p = '"';
        return p + 1;
    } else {
        return writePlain(p, record.*Value);
    }
}

// The most bytes writeCsvRow writes.
template <auto... Values>
consteval std::size_t maxCsvBytes(const ReportLine<Values...>&) {
    // A byte in UTF-8 takes up to 3, a quote doubled 2; commas, CR LF.
    return Fields<Values...>::maxBytes(3) + Fields<Values...>::kCount + 2;
}

// Writes record's row of CSV (RFC 4180) at p, its texts as stored or in
// UTF-8; returns the end. Up to maxCsvBytes(line) + kOvershoot bytes at p
// may be written.
template <auto... Values, class Record>
inline char* writeCsvRow(char* p, const Record& record, const ReportLine<Values...>&, bool utf8) {
    using F = Fields<Values...>;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((K > 0 ? void(*p++ = ',') : void(),
          p = writeCsvValue<valueAt<F::kValue[K], Values...>()>(p, record, utf8)),
         ...);
    }
    (std::make_index_sequence<F::kCount>());
    std::memcpy(p, "\r\n", 2);
    return p + 2;
}

// The keys of a JSON object, each with what comes before it: {"ID": for
// the first, ,"FSK": for the next.
template <std::size_t N>
struct JsonKeys {
    static constexpr std::size_t kMaxKey = 32;
    char text[N][kMaxKey];
    std::size_t length[N];
};

// The keys of line's fields: the labels of header, split at blanks and
// commas (the catalogue checks that they name the fields one for one).
template <auto... Values>
consteval JsonKeys<Fields<Values...>::kCount> jsonKeys(const char* header,
                                                       const ReportLine<Values...>&) {
    JsonKeys<Fields<Values...>::kCount> keys{};
    const std::string_view labels(header);
    std::size_t k = 0;
    for (std::size_t at = 0; at < labels.size();) {
        if (labels[at] == ' ' || labels[at] == ',') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(labels.find_first_of(" ,", at), labels.size());
        const std::string_view label = labels.substr(at, end - at);
        if (label.size() + 4 > JsonKeys<1>::kMaxKey ||
            label.find_first_of("\"\\") != std::string_view::npos) {
            throw "a column label does not make a plain JSON key";
        }
        std::size_t n = 0;
        keys.text[k][n++] = k == 0 ? '{' : ',';
        keys.text[k][n++] = '"';
        for (const char c : label) {
            keys.text[k][n++] = c;
        }
        keys.text[k][n++] = '"';
        keys.text[k][n++] = ':';
        keys.length[k++] = n;
        at = end;
    }
    return keys;
}

// The most bytes writeJsonRow writes.
template <std::size_t N, auto... Values>
consteval std::size_t maxJsonBytes(const JsonKeys<N>& keys, const ReportLine<Values...>&) {
    std::size_t bytes = 3;  // ",\n" before the object and "}" after it
    for (std::size_t k = 0; k < N; ++k) {
        bytes += keys.length[k];
    }
    return bytes + Fields<Values...>::maxBytes(6);  // \u00XX for a control character
}

// Writes record as an object of a JSON array at p, after its separator
// ",\n": keys in column order, integers as numbers, texts as strings of
// UTF-8; returns the end. Up to maxJsonBytes + kOvershoot bytes at p may be
// written.
template <auto Keys, auto... Values, class Record>
inline char* writeJsonRow(char* p, const Record& record, const ReportLine<Values...>&) {
    using F = Fields<Values...>;
    static_assert(F::kCount > 0, "an object of no fields");
    std::memcpy(p, ",\n", 2);
    p += 2;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
        ((std::memcpy(p, Keys.text[K], Keys.length[K]), p += Keys.length[K],
          p = writeJsonValue<valueAt<F::kValue[K], Values...>()>(p, record)),
         ...);
    }
    (std::make_index_sequence<F::kCount>());
    *p++ = '}';
    return p;
}

}  // namespace recordline
