/*
 * Formats log lines by a printf-like format that is parsed once and then used for many lines. The
 * constructor splits the format into pieces, a literal and the conversion after it, and, when
 * every piece is simple enough, also into steps for a faster path. formatLine tries the steps
 * first; when they give up with a null pointer, formatGeneral writes the line again from its
 * start. The general path alone cuts a line at the limit. A line ends in LF without a terminating
 * NUL, so the caller's buffer needs maxChars + 1 bytes.
 */
#include "export/line_format.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "export/decimal.h"

namespace {

// A width or precision given as '*'. It differs from -1, which the checks below take as not given.
constexpr int kFromArgument = -2;

// Writes one line into a caller's buffer, keeping only its first `limit`
// characters, as the log cuts its lines.
class BoundedLine {
  public:
    BoundedLine(char* out, std::size_t limit) : pos_(out), end_(out + limit) {}

    // What exceeds the room is dropped; once the line is full, n becomes 0 and later calls change
    // nothing.
    void put(const char* text, std::size_t n) {
        n = std::min(n, static_cast<std::size_t>(end_ - pos_));
        std::memcpy(pos_, text, n);
        pos_ += n;
    }
    // text is readable for kPadded bytes, of which the first n count: one
    // fixed-size copy where the line has room for it.
    static constexpr std::size_t kPadded = 16;
    // The copy may write bytes past the n that count; pos_ moves by n alone, so the next write
    // covers them. n must not exceed kPadded.
    void putPadded(const char* text, std::size_t n) {
        if (static_cast<std::size_t>(end_ - pos_) >= kPadded) {
            std::memcpy(pos_, text, kPadded);
            pos_ += n;
        } else {
            put(text, n);
        }
    }
    // A count of zero or less writes nothing, so callers may pass width minus length without a
    // check. Short fills set 16 bytes at once and leave the surplus to be overwritten.
    void fill(char c, int n) {
        if (n > 0 && n <= static_cast<int>(kPadded) &&
            static_cast<std::size_t>(end_ - pos_) >= kPadded) {
            std::memset(pos_, c, kPadded);
            pos_ += n;
        } else if (n > 0) {
            const std::size_t k =
                std::min(static_cast<std::size_t>(n), static_cast<std::size_t>(end_ - pos_));
            for (std::size_t i = 0; i < k; ++i) {
                pos_[i] = c;
            }
            pos_ += k;
        }
    }
    // The digits of value, count of them, written where the line has room;
    // digits(end) writes them just before end and returns where they start.
    template <class Digits>
    void putNumber(int count, Digits digits) {
        const auto n = static_cast<std::size_t>(count);
        if (static_cast<std::size_t>(end_ - pos_) >= n) {
            digits(pos_ + n);
            pos_ += n;
        } else {
            // With too little room the number is made aside and its leading digits are kept: 12345
            // with room for 3 leaves 123. This needs count to be the exact number of digits, as
            // put starts where digits says they begin. 32 bytes hold the 20 decimal digits of any
            // 64-bit value.
            char buf[32];
            put(digits(buf + sizeof buf), n);
        }
    }
    char* end() const { return pos_; }

  private:
    char* pos_;
    char* end_;
};

int hexCount(std::uint64_t value) {
    // Zero is taken apart because __builtin_clzll is undefined for it. Otherwise the bits in use
    // are rounded up to groups of four: 0x1ff has 9 bits, and (9 + 3) / 4 gives 3 digits.
    return value == 0 ? 1 : (64 - __builtin_clzll(value) + 3) / 4;
}

char* hexDigits(std::uint64_t value, bool upper, char* end) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    // The loop runs at least once, so zero gives one digit, as hexCount counts it.
    do {
        *--p = set[value & 0xf];
        value >>= 4;
    } while (value != 0);
    return p;
}

}  // namespace

// Throws std::invalid_argument for a conversion other than d, i, u, x, X or s, and for a format
// that ends inside a conversion. Of the flags '-' and '0' are known, of the length modifiers a
// single 'l'.
LineFormat::LineFormat(std::string_view format) {
    Piece piece;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            piece.literal += c;
            continue;
        }
        // "%%" adds one percent sign to the current literal and starts no new piece.
        if (++i < format.size() && format[i] == '%') {
            piece.literal += '%';
            continue;
        }
        for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i) {
            (format[i] == '-' ? piece.leftAlign : piece.zeroPad) = true;
        }
        // Reads '*' or digits at i and moves past them; when neither is there, target keeps its
        // value.
        auto number = [&](int& target) {
            if (i < format.size() && format[i] == '*') {
                target = kFromArgument;
                ++i;
                return;
            }
            if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                target = 0;
                for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
                    target = target * 10 + (format[i] - '0');
                }
            }
        };
        number(piece.width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            // Set before the digits are read, so that a dot with nothing after it means precision
            // 0, as in printf.
            piece.precision = 0;
            number(piece.precision);
        }
        if (i < format.size() && format[i] == 'l') {
            piece.longArg = true;
            ++i;
        }
        if (i >= format.size() || std::strchr("diuxXs", format[i]) == nullptr) {
            throw std::invalid_argument("unsupported conversion in line format");
        }
        piece.conversion = format[i];
        pieces_.push_back(std::move(piece));
        piece = Piece{};
    }
    // The text after the last conversion, even when empty, becomes a piece without a conversion.
    // It marks the end of the line for both ways of formatting.
    pieces_.push_back(std::move(piece));
    // Short literals are copied with one fixed-size copy: pad them to that size.
    for (Piece& p : pieces_) {
        // The true length is noted before the padding, which the literal's own size then includes.
        p.literalLength = p.literal.size();
        p.literal.resize(std::max(p.literalLength, BoundedLine::kPadded), '\0');
    }

    // Steps are made for all pieces or for none: one piece that does not fit leaves steps_ empty,
    // and formatLine then uses the pieces. Fit are a short literal with nothing after it, a bare
    // text, a bare decimal number, or one padded with zeros to a fixed width of 1 to 32.
    for (const Piece& p : pieces_) {
        Step step{};
        const bool plain = !p.zeroPad && !p.leftAlign && p.width == -1 && p.precision == -1;
        const bool text = p.conversion == 's' && plain;
        const bool number = p.conversion == 'd' || p.conversion == 'i' || p.conversion == 'u';
        const bool paddedNumber = number && p.zeroPad && !p.leftAlign && p.width >= 1 &&
                                  p.width <= 32 && p.precision == -1;
        if (p.literalLength > sizeof step.literal ||
            !(p.conversion == '\0' || text || (number && plain) || paddedNumber)) {
            steps_.clear();
            return;
        }
        std::memcpy(step.literal, p.literal.data(), sizeof step.literal);
        step.literalLength = static_cast<std::uint8_t>(p.literalLength);
        step.kind = p.conversion == '\0' ? Step::Kind::end
                    : text               ? Step::Kind::text
                                         : Step::Kind::number;
        step.longArg = p.longArg;
        step.unsignedArg = p.conversion == 'u';
        if (paddedNumber) {
            step.width = static_cast<std::uint8_t>(p.width);
            // Values below fillsWidth are written by filling the width with zeros first. For width
            // 5 it is 100000, the first value with more than five digits. From width 10 on the
            // bound stays at 2^32, because the digits are then written by a 32-bit function.
            step.fillsWidth = 0x100000000u;  // the most that the digits of 32 bits write
            if (p.width < 10) {
                step.fillsWidth = 1;
                for (int k = 0; k < p.width; ++k) {
                    step.fillsWidth *= 10;
                }
            }
        }
        stepArguments_ += step.kind == Step::Kind::end ? 0 : 1;
        steps_.push_back(step);
    }
}

void LineFormat::appendLine(std::string& out, std::span<const FormatArg> args,
                            std::size_t maxChars) const {
    // One byte more than maxChars, for the line end.
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(maxChars + 1);
    out.append(buffer.get(),
               static_cast<std::size_t>(formatLine(buffer.get(), args, maxChars) - buffer.get()));
}

char* LineFormat::formatLine(char* out, std::span<const FormatArg> args,
                             std::size_t maxChars) const {
    // With fewer arguments than the steps take, the general path is used, which puts 0 or "(null)"
    // for those missing.
    if (!steps_.empty() && args.size() >= stepArguments_) {
        if (char* end = formatSteps(out, args.data(), maxChars)) {
            return end;
        }
    }
    return formatGeneral(out, args, maxChars);
}

// Returns null when a step may not fit or a number needs the general path. What was written by
// then is of no use and is overwritten, since formatGeneral starts at out again.
char* LineFormat::formatSteps(char* out, const FormatArg* args, std::size_t maxChars) const {
    // What a step writes besides its text: its literal, copied as 16 bytes,
    // and a number, written as up to 32 digits.
    constexpr std::ptrdiff_t kStepRoom = 16 + 32;
    char* p = out;
    char* const end = out + maxChars;
    for (const Step& step : steps_) {
        // Checked before every step, so the fixed-size copies below need no checks of their own. A
        // line that comes within 48 characters of the limit therefore goes the general way even if
        // it would fit.
        if (end - p < kStepRoom) {
            return nullptr;
        }
        std::memcpy(p, step.literal, sizeof step.literal);
        p += step.literalLength;
        if (step.kind == Step::Kind::end) {
            *p++ = '\n';
            return p;
        }
        const FormatArg& arg = *args++;
        if (step.kind == Step::Kind::text) {
            const char* text = arg.text != nullptr ? arg.text : "(null)";
            // A text has no fixed bound, so it is checked apart from kStepRoom.
            const std::size_t n = std::strlen(text);
            if (static_cast<std::size_t>(end - p) < n) {
                return nullptr;
            }
            std::memcpy(p, text, n);
            p += n;
            continue;
        }
        // Read as the conversion reads it: long is 64 bits here.
        const std::int64_t value =
            step.longArg       ? arg.integer
            : step.unsignedArg ? static_cast<std::int64_t>(static_cast<std::uint32_t>(arg.integer))
                               : static_cast<std::int64_t>(static_cast<std::int32_t>(arg.integer));
        if (value < 0) {
            return nullptr;
        }
        const auto magnitude = static_cast<std::uint64_t>(value);
        if (magnitude < step.fillsWidth) {
            // For width 5 and value 42, zeros are laid down, p moves on by 5, and the digits are
            // written backwards from there: 00042. Zeros beyond p are overwritten by what follows.
            // Zero itself needs no digits, as the fill already shows it.
            std::memset(p, '0', 32);
            p += step.width;
            if (magnitude != 0) {
                decimal::digitsOf(static_cast<std::uint32_t>(magnitude), p);
            }
            continue;
        }
        const int digits = decimal::count(magnitude);
        if (digits < step.width) {
            return nullptr;  // a zero-padded number beyond 32 bits
        }
        // p moves first because the digits are written backwards from their end.
        p += digits;
        decimal::digits(magnitude, p);
    }
    return nullptr;  // not reached: the last step ends the line
}

char* LineFormat::formatGeneral(char* out, std::span<const FormatArg> args,
                                std::size_t maxChars) const {
    BoundedLine line(out, maxChars);
    std::size_t next = 0;
    auto integerArg = [&]() -> std::int64_t {
        return next < args.size() ? args[next++].integer : 0;
    };
    for (const Piece& piece : pieces_) {
        if (piece.literalLength <= BoundedLine::kPadded) {
            line.putPadded(piece.literal.data(), piece.literalLength);
        } else {
            line.put(piece.literal.data(), piece.literalLength);
        }
        if (piece.conversion == '\0') {
            break;
        }
        // Arguments are taken in printf's order: width, precision, then the value. Changing it
        // would also break the indexes that conversions gives.
        int width = piece.width == kFromArgument ? static_cast<int>(integerArg()) : piece.width;
        const int precision =
            piece.precision == kFromArgument ? static_cast<int>(integerArg()) : piece.precision;
        bool leftAlign = piece.leftAlign;
        if (width < -1) {  // a negative width from an argument means '-'
            leftAlign = true;
            width = -width;
        }
        const FormatArg* arg = next < args.size() ? &args[next++] : nullptr;

        if (piece.conversion == 's') {
            const char* text = arg != nullptr && arg->text != nullptr ? arg->text : "(null)";
            // With a precision at most that many bytes are read, so such a text needs no NUL
            // within them.
            const std::size_t length = precision >= 0
                                           ? ::strnlen(text, static_cast<std::size_t>(precision))
                                           : std::strlen(text);
            const int fill = width - static_cast<int>(length);
            if (!leftAlign) {
                line.fill(' ', fill);
            }
            line.put(text, length);
            if (leftAlign) {
                line.fill(' ', fill);
            }
            continue;
        }

        // Integers, read as the conversion reads them.
        const std::int64_t raw = arg != nullptr ? arg->integer : 0;
        bool negative = false;
        std::uint64_t magnitude;
        if (piece.conversion == 'd' || piece.conversion == 'i') {
            // Without 'l' just the low 32 bits count: 0x100000005 is read as 5.
            const std::int64_t v = piece.longArg ? static_cast<long>(raw) : static_cast<int>(raw);
            negative = v < 0;
            // Negated as unsigned, so that the smallest 64-bit value does not overflow.
            magnitude =
                negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        } else {
            magnitude =
                piece.longArg ? static_cast<unsigned long>(raw) : static_cast<unsigned>(raw);
        }
        const bool hex = piece.conversion == 'x' || piece.conversion == 'X';
        // Precision 0 with the value 0 writes no digits, as in C.
        const int numberLength = (precision == 0 && magnitude == 0) ? 0
                                 : hex                              ? hexCount(magnitude)
                                                                    : decimal::count(magnitude);
        const int zeros = precision > numberLength ? precision - numberLength : 0;
        // For "%8.5d" and -42 there are 2 digits and 3 zeros; with the sign that makes 6
        // characters, and fill is 2.
        const int fill = width - ((negative ? 1 : 0) + zeros + numberLength);
        // The '0' flag has no effect with left alignment or a precision; a negative precision from
        // an argument counts as none.
        const bool zeroFill = piece.zeroPad && !leftAlign && precision < 0;
        if (!leftAlign && !zeroFill) {
            line.fill(' ', fill);
        }
        // The sign goes before the zeros but after the spaces: "%05d" of -42 gives -0042.
        if (negative) {
            line.put("-", 1);
        }
        if (zeroFill) {
            line.fill('0', fill);
        }
        line.fill('0', zeros);
        if (numberLength > 0) {
            line.putNumber(numberLength, [&](char* end) {
                return hex ? hexDigits(magnitude, piece.conversion == 'X', end)
                           : decimal::digits(magnitude, end);
            });
        }
        if (leftAlign) {
            line.fill(' ', fill);
        }
    }
    // The line end is not counted in the limit, so a full line puts it at out[maxChars].
    char* end = line.end();
    *end++ = '\n';
    return end;
}

// Gives each conversion with the index of the argument that holds its value, skipping those used
// up by '*': for "%*d %s" these are d at 1 and s at 2.
std::vector<LineFormat::Conversion> LineFormat::conversions() const {
    std::vector<Conversion> result;
    std::size_t next = 0;
    for (const Piece& piece : pieces_) {
        if (piece.conversion == '\0') {
            break;
        }
        next += (piece.width == kFromArgument ? 1 : 0) + (piece.precision == kFromArgument ? 1 : 0);
        result.push_back({piece.conversion, next++});
    }
    return result;
}
