// The building blocks of a record layout description: where each field of a
// record class lies in the file record, how select by example tests it, and
// the log lines of a layout with the values they print.
//
// A description is checked while compiling: the fields must cover the record
// after its header without gap or overlap, each test must suit its field's
// type, and each log format must take exactly the values given to it.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "shell/applikation.h"
#include "shell/log.h"
#include "store/byte_order.h"
#include "store/tabelle.h"

// How select by example tests a field; a test passes when the example does not
// narrow by the field or when the values are equal.
enum class FieldTest {
    none,     // never narrows (positions)
    number,   // signed 32-bit ID or number: narrows when the example's value is 1 or more
    small,    // unsigned 8- or 16-bit: narrows when the example's value is not 0
    nonzero,  // unsigned 32-bit: narrows when the example's value is not 0
    text,     // wildcard pattern (matchPattern): narrows when the example's text is not empty
};

template <class M>
struct MemberPointerTraits;
template <class C, class T>
struct MemberPointerTraits<T C::*> {
    using Type = T;
};
// The type of the data member that a member pointer names.
template <auto Member>
using MemberType = typename MemberPointerTraits<decltype(Member)>::Type;

// A text field: a character array one byte longer than its file field.
template <class T>
inline constexpr bool kIsText = std::is_array_v<T>&& std::is_same_v<std::remove_extent_t<T>, char>;

// Width of a member's field in the file record.
template <class T>
consteval std::size_t fileWidth() {
    if constexpr (kIsText<T>) {
        return std::extent_v<T> - 1;
    } else {
        return sizeof(T);
    }
}

template <class T>
consteval bool testSuits(FieldTest test) {
    switch (test) {
        case FieldTest::none:
            return true;
        case FieldTest::number:
            return std::is_same_v<T, std::int32_t>;
        case FieldTest::small:
            return std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>;
        case FieldTest::nonzero:
            return std::is_same_v<T, std::uint32_t>;
        case FieldTest::text:
            return kIsText<T>;
    }
    return false;
}

// Copies a text field of the file into its array: up to the first NUL, the
// rest of the array NUL, so that the text is always terminated.
template <std::size_t N>
inline void copyText(char (&out)[N], const std::uint8_t* field) {
    const void* nul = std::memchr(field, 0, N - 1);
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field)
                       : N - 1;
    std::memcpy(out, field, length);
    std::memset(out + length, 0, N - length);
}

// One field: the member it lands in, its offset in the file record and its test.
template <std::size_t Offset, auto Member, FieldTest Test>
struct Field {
    using Type = MemberType<Member>;
    static_assert(testSuits<Type>(Test), "the test does not suit the field's type");
    static constexpr std::size_t kOffset = Offset;
    static constexpr std::size_t kEnd = Offset + fileWidth<Type>();

    template <class R>
    static void decode(R& record, const std::uint8_t* bytes) {
        if constexpr (kIsText<Type>) {
            copyText(record.*Member, bytes + Offset);
        } else {
            record.*Member = loadLittleEndian<Type>(bytes + Offset);
        }
    }

    template <class R>
    static void encode(const R& record, std::uint8_t* bytes) {
        if constexpr (kIsText<Type>) {
            const char* text = record.*Member;
            std::memset(bytes + Offset, 0, fileWidth<Type>());
            std::memcpy(bytes + Offset, text, ::strnlen(text, fileWidth<Type>()));
        } else {
            storeLittleEndian<Type>(bytes + Offset, record.*Member);
        }
    }

    // Whether the stored record passes the example's test of this field.
    template <class R>
    static bool passes(const R& example, const R& stored) {
        if constexpr (Test == FieldTest::none) {
            return true;
        } else if constexpr (Test == FieldTest::text) {
            const char* pattern = example.*Member;
            return pattern[0] == '\0' || getApp()->matchPattern(stored.*Member, pattern);
        } else if constexpr (Test == FieldTest::number) {
            return example.*Member < 1 || example.*Member == stored.*Member;
        } else {
            return example.*Member == 0 || example.*Member == stored.*Member;
        }
    }

    // Ends a text field of a caller's record within its array.
    template <class R>
    static void terminate(R& record) {
        if constexpr (kIsText<Type>) {
            (record.*Member)[fileWidth<Type>()] = '\0';
        }
    }
};

// Two adjacent unsigned 32-bit fields tested together: they narrow when the
// example's pair is not (0, 0), and then both must be equal.
template <std::size_t Offset, auto First, auto Second>
struct FieldPair {
    using FirstField = Field<Offset, First, FieldTest::none>;
    using SecondField = Field<FirstField::kEnd, Second, FieldTest::none>;
    static_assert(std::is_same_v<MemberType<First>, std::uint32_t> &&
                      std::is_same_v<MemberType<Second>, std::uint32_t>,
                  "a pair is two unsigned 32-bit fields");
    static constexpr std::size_t kOffset = Offset;
    static constexpr std::size_t kEnd = SecondField::kEnd;

    template <class R>
    static void decode(R& record, const std::uint8_t* bytes) {
        FirstField::decode(record, bytes);
        SecondField::decode(record, bytes);
    }
    template <class R>
    static void encode(const R& record, std::uint8_t* bytes) {
        FirstField::encode(record, bytes);
        SecondField::encode(record, bytes);
    }
    template <class R>
    static bool passes(const R& example, const R& stored) {
        if (example.*First == 0 && example.*Second == 0) {
            return true;
        }
        return example.*First == stored.*First && example.*Second == stored.*Second;
    }
    template <class R>
    static void terminate(R&) {}
};

// The fields of a file record after its header, in file order, which is also
// the order of the tests of select by example.
template <class... F>
struct FieldList {
    template <class R>
    static void decode(R& record, const std::uint8_t* bytes) {
        (F::decode(record, bytes), ...);
    }
    template <class R>
    static void encode(const R& record, std::uint8_t* bytes) {
        (F::encode(record, bytes), ...);
    }
    // The tests in order; the first that fails ends them.
    template <class R>
    static bool passes(const R& example, const R& stored) {
        return (F::passes(example, stored) && ...);
    }
    template <class R>
    static void terminateTexts(R& record) {
        (F::terminate(record), ...);
    }
    // Whether the fields cover a record of recordSize bytes after its header,
    // one after another without gap or overlap.
    static consteval bool coverRecord(std::size_t recordSize) {
        std::size_t end = kHeaderSize;
        for (auto [offset, fieldEnd] : {std::pair{F::kOffset, F::kEnd}...}) {
            if (offset != end) {
                return false;
            }
            end = fieldEnd;
        }
        return end == recordSize;
    }
};

// The printf conversion a member's value is logged with, and the value passed
// for it: 32-bit signed as long (%ld), 8- and 16-bit as unsigned values
// promoted to int (%d), 32-bit unsigned as unsigned (%u), texts as %s.
template <class T>
consteval std::string_view logConversion() {
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return "ld";
    } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>) {
        return "d";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "u";
    } else {
        static_assert(kIsText<T>, "no log conversion for this type");
        return "s";
    }
}

inline long logValue(std::int32_t value) {
    return value;
}
inline int logValue(std::uint8_t value) {
    return value;
}
inline int logValue(std::uint16_t value) {
    return value;
}
inline unsigned logValue(std::uint32_t value) {
    return value;
}
inline const char* logValue(const char* text) {
    return text;
}

// An address as the log prints it: at least eight lower-case hex digits.
inline constexpr std::string_view kAddressConversion = "08" PRIxPTR;

// Whether the conversions of a printf format are exactly the expected ones,
// in order (each conversion without its '%').
consteval bool conversionsAre(std::string_view format,
                              std::initializer_list<std::string_view> expected) {
    auto next = expected.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        const std::size_t start = ++i;
        while (i < format.size() &&
               std::string_view("0123456789.-+ #lh").find(format[i]) != std::string_view::npos) {
            ++i;
        }
        if (i == format.size() || next == expected.end() ||
            format.substr(start, i + 1 - start) != *next) {
            return false;
        }
        ++next;
    }
    return next == expected.end();
}

// A level-2 line of select by example: the values of Members, then the table name.
template <auto... Members>
struct RecordLine {
    consteval RecordLine(const char* text) : format(text) {
        if (!conversionsAre(text, {logConversion<MemberType<Members>>()..., "s"})) {
            throw "the format does not take the line's values";
        }
    }
    template <class R>
    void write(const R& record, const std::string& tableName) const {
        if (logEnabled(kLevelTable)) {
            writeLog(kLevelTable, format, logValue(record.*Members)..., tableName.c_str());
        }
    }
    const char* format;
};

// A level-8 allocation line: the result record's address, then the values of Members.
template <auto... Members>
struct AllocationLine {
    consteval AllocationLine(const char* text) : format(text) {
        if (!conversionsAre(text, {kAddressConversion, logConversion<MemberType<Members>>()...})) {
            throw "the format does not take the line's values";
        }
    }
    template <class R>
    void write(const R& record) const {
        if (logEnabled(kLevelMemory)) {
            writeLog(kLevelMemory, format, reinterpret_cast<std::uintptr_t>(&record),
                     logValue(record.*Members)...);
        }
    }
    const char* format;
};
