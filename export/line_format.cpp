#include "export/line_format.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kFromArgument = -2;

// Collects one line in a fixed buffer, keeping only its first `limit`
// characters, as the log cuts its lines.
class BoundedLine {
  public:
    explicit BoundedLine(std::size_t limit) : limit_(std::min(limit, sizeof buffer_)) {}

    void put(const char* text, std::size_t n) {
        const std::size_t room = limit_ - size_;
        n = std::min(n, room);
        std::memcpy(buffer_ + size_, text, n);
        size_ += n;
    }
    void fill(char c, int n) {
        if (n > 0) {
            const std::size_t k = std::min(static_cast<std::size_t>(n), limit_ - size_);
            std::memset(buffer_ + size_, c, k);
            size_ += k;
        }
    }
    std::string_view text() const { return {buffer_, size_}; }

  private:
    char buffer_[4096];
    std::size_t limit_;
    std::size_t size_ = 0;
};

// Writes the digits of value, most significant first, ending just before
// end; returns where they start.
char* decimalDigits(std::uint64_t value, char* end) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* p = end;
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    }
    if (value >= 10) {
        const auto pair = static_cast<std::size_t>(value) * 2;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    } else {
        *--p = static_cast<char>('0' + value);
    }
    return p;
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

}  // namespace

LineFormat::LineFormat(std::string_view format) {
    Piece piece;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            piece.literal += c;
            continue;
        }
        if (++i < format.size() && format[i] == '%') {
            piece.literal += '%';
            continue;
        }
        for (; i < format.size() && (format[i] == '-' || format[i] == '0'); ++i) {
            (format[i] == '-' ? piece.leftAlign : piece.zeroPad) = true;
        }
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
    pieces_.push_back(std::move(piece));
}

void LineFormat::appendLine(std::string& out, std::span<const FormatArg> args,
                            std::size_t maxChars) const {
    BoundedLine line(maxChars);
    std::size_t next = 0;
    auto integerArg = [&]() -> std::int64_t {
        return next < args.size() ? args[next++].integer : 0;
    };
    for (const Piece& piece : pieces_) {
        line.put(piece.literal.data(), piece.literal.size());
        if (piece.conversion == '\0') {
            break;
        }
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
            const std::int64_t v = piece.longArg ? static_cast<long>(raw) : static_cast<int>(raw);
            negative = v < 0;
            magnitude =
                negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        } else {
            magnitude =
                piece.longArg ? static_cast<unsigned long>(raw) : static_cast<unsigned>(raw);
        }
        char buf[32];
        char* end = buf + sizeof buf;
        char* first = end;
        if (precision != 0 || magnitude != 0) {
            first = piece.conversion == 'x' || piece.conversion == 'X'
                        ? hexDigits(magnitude, piece.conversion == 'X', end)
                        : decimalDigits(magnitude, end);
        }
        const int numberLength = static_cast<int>(end - first);
        const int zeros = precision > numberLength ? precision - numberLength : 0;
        const int fill = width - ((negative ? 1 : 0) + zeros + numberLength);
        const bool zeroFill = piece.zeroPad && !leftAlign && precision < 0;
        if (!leftAlign && !zeroFill) {
            line.fill(' ', fill);
        }
        if (negative) {
            line.put("-", 1);
        }
        if (zeroFill) {
            line.fill('0', fill);
        }
        line.fill('0', zeros);
        line.put(first, static_cast<std::size_t>(numberLength));
        if (leftAlign) {
            line.fill(' ', fill);
        }
    }
    out += line.text();
    out += '\n';
}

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
