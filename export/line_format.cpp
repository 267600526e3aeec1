#include "export/line_format.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr int kFromArgument = -2;

// Writes the decimal or hexadecimal digits of value, most significant first,
// into the end of buf; returns where they start.
char* digits(std::uint64_t value, unsigned base, bool upper, char* end) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = set[value % base];
        value /= base;
    } while (value != 0);
    return p;
}

void pad(std::string& out, char c, int n) {
    if (n > 0) {
        out.append(static_cast<std::size_t>(n), c);
    }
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
    const std::size_t start = out.size();
    std::size_t next = 0;
    auto integerArg = [&]() -> std::int64_t {
        return next < args.size() ? args[next++].integer : 0;
    };
    for (const Piece& piece : pieces_) {
        out += piece.literal;
        if (piece.conversion == '\0') {
            break;
        }
        int width = piece.width == kFromArgument ? static_cast<int>(integerArg()) : piece.width;
        int precision =
            piece.precision == kFromArgument ? static_cast<int>(integerArg()) : piece.precision;
        bool leftAlign = piece.leftAlign;
        if (width < -1) {  // a negative width from an argument means '-'
            leftAlign = true;
            width = -width;
        }
        const FormatArg* arg = next < args.size() ? &args[next++] : nullptr;

        if (piece.conversion == 's') {
            const char* text = arg != nullptr && arg->text != nullptr ? arg->text : "(null)";
            std::size_t length = precision >= 0
                                     ? ::strnlen(text, static_cast<std::size_t>(precision))
                                     : std::strlen(text);
            const int fill = width - static_cast<int>(length);
            if (!leftAlign) {
                pad(out, ' ', fill);
            }
            out.append(text, length);
            if (leftAlign) {
                pad(out, ' ', fill);
            }
            continue;
        }

        // Integers, read as the conversion reads them.
        const std::int64_t raw = arg != nullptr ? arg->integer : 0;
        bool negative = false;
        std::uint64_t magnitude;
        const bool isSigned = piece.conversion == 'd' || piece.conversion == 'i';
        if (isSigned) {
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
        const bool hex = piece.conversion == 'x' || piece.conversion == 'X';
        char* first = (precision == 0 && magnitude == 0)
                          ? end
                          : digits(magnitude, hex ? 16 : 10, piece.conversion == 'X', end);
        const int numberLength = static_cast<int>(end - first);
        const int zeros = precision > numberLength ? precision - numberLength : 0;
        const int signLength = negative ? 1 : 0;
        int fill = width - (signLength + zeros + numberLength);
        const bool zeroFill = piece.zeroPad && !leftAlign && precision < 0;
        if (!leftAlign && !zeroFill) {
            pad(out, ' ', fill);
        }
        if (negative) {
            out += '-';
        }
        if (zeroFill) {
            pad(out, '0', fill);
        }
        pad(out, '0', zeros);
        out.append(first, static_cast<std::size_t>(numberLength));
        if (leftAlign) {
            pad(out, ' ', fill);
        }
    }
    if (out.size() - start > maxChars) {
        out.resize(start + maxChars);
    }
    out += "\r\n";
}
