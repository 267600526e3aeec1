// Strict readers of the exporter's CSV and JSON, for the fuzz targets: they
// accept exactly RFC 4180 with CR LF rows and JSON (RFC 8259) with valid
// UTF-8, and hand back the values they read, so that a fuzz target can check
// both that the output parses and what it says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rows of an RFC 4180 text whose every row ends in CR LF, each a list
// of field values (quotes removed, doubled quotes made single); nothing
// when the text is not such a file.
inline std::optional<std::vector<std::vector<std::string>>> readCsv(std::string_view text) {
    // An empty text gives an empty list of rows, not a failure. A line with nothing on it is still
    // a row, holding one empty field.
    std::vector<std::vector<std::string>> rows;
    std::size_t i = 0;
    while (i < text.size()) {
        std::vector<std::string> row;
        // One pass reads one field. For a,"b""c" followed by CR LF the first pass stores a and
        // steps over the comma, the second stores b"c and leaves the loop at the row end. A comma
        // right before CR LF leads to one more pass, which stores an empty last field.
        for (;;) {
            std::string field;
            if (i < text.size() && text[i] == '"') {
                for (++i;; ++i) {
                    if (i >= text.size()) {
                        return std::nullopt;
                    }
                    if (text[i] == '"') {
                        // Two quotes in a row stand for one: this step passes the first and the
                        // loop's own increment the second. A quote with anything else after it, or
                        // at the end of the text, closes the field.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i];
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"') {
                        return std::nullopt;  // a quote inside an unquoted field
                    }
                    field += text[i++];
                }
            }
            row.push_back(std::move(field));
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // This also refuses text after a closing quote, as in "a"b, a lone CR or LF, and a
            // last row without its line end. At the end of the text i equals the size, for which
            // substr gives an empty view instead of throwing.
            if (text.substr(i, 2) != "\r\n") {
                return std::nullopt;
            }
            i += 2;
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A JSON value as far as the exporter writes them: an array of objects whose
// members are integers or strings.
struct JsonMember {
    std::string key;
    // Tells which of the two values below was read; the other keeps its default.
    bool isText = false;
    std::int64_t integer = 0;
    std::string text;  // UTF-8
};
using JsonObject = std::vector<JsonMember>;

// A recursive descent reader: readArray calls readObject for each element, which calls readString
// and readInteger, all moving the one position i_ forward. White space is skipped only where
// space() is called, so each token reader expects to stand on its first character. A reader serves
// for one readArray call, since nothing sets i_ back.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // The objects of the array that is the whole text; nothing on any fault.
    std::optional<std::vector<JsonObject>> readArray() {
        std::vector<JsonObject> objects;
        space();
        if (!take('[')) {
            return std::nullopt;
        }
        space();
        // Only an array without elements may close here. After a comma the loop demands another
        // object, so [{"a":1},] is refused.
        if (!take(']')) {
            do {
                space();
                std::optional<JsonObject> object = readObject();
                if (!object) {
                    return std::nullopt;
                }
                objects.push_back(std::move(*object));
                space();
            } while (take(','));
            if (!take(']')) {
                return std::nullopt;
            }
        }
        space();
        if (i_ != s_.size()) {
            return std::nullopt;
        }
        return objects;
    }

  private:
    std::optional<JsonObject> readObject() {
        JsonObject object;
        if (!take('{')) {
            return std::nullopt;
        }
        // The body runs at least once, so an object needs a member and {} is refused. Members stay
        // in the order of the text, and a repeated key is kept twice.
        do {
            space();
            JsonMember member;
            std::optional<std::string> key = readString();
            space();
            if (!key || !take(':')) {
                return std::nullopt;
            }
            member.key = std::move(*key);
            space();
            if (i_ < s_.size() && s_[i_] == '"') {
                std::optional<std::string> text = readString();
                if (!text) {
                    return std::nullopt;
                }
                member.isText = true;
                member.text = std::move(*text);
            } else if (!readInteger(member.integer)) {
                return std::nullopt;
            }
            object.push_back(std::move(member));
            space();
        } while (take(','));
        if (!take('}')) {
            return std::nullopt;
        }
        return object;
    }

    // Reads an optional minus and decimal digits; value is set only on success. It stops at the
    // first character that is no digit, so for 1.5 it yields 1 and the caller then fails on the
    // point, finding neither comma nor brace.
    bool readInteger(std::int64_t& value) {
        const bool negative = take('-');
        // At least one digit is needed, and a leading zero must stand alone: 0 passes, 07 does
        // not.
        if (i_ >= s_.size() || s_[i_] < '0' || s_[i_] > '9' ||
            (s_[i_] == '0' && i_ + 1 < s_.size() && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9')) {
            return false;
        }
        std::uint64_t magnitude = 0;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(s_[i_++] - '0');
            if (magnitude > (std::uint64_t{1} << 62)) {
                return false;
            }
        }
        value =
            negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
    }

    // Returns the unescaped text between two quotes, with i_ left after the closing one. An empty
    // string is a value, distinct from nothing.
    std::optional<std::string> readString() {
        if (!take('"')) {
            return std::nullopt;
        }
        std::string out;
        while (i_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c < 0x20) {
                return std::nullopt;  // control characters must be escaped
            }
            if (c == '\\') {
                if (++i_ >= s_.size()) {
                    return std::nullopt;
                }
                const char e = s_[i_++];
                const std::string_view simple = "\"\\/bfnrt";
                const std::string_view meant = "\"\\/\b\f\n\r\t";
                // The two lists run in parallel: n is at index 5 of simple, and index 5 of meant
                // is the line feed.
                if (const auto k = simple.find(e); k != std::string_view::npos) {
                    out += meant[k];
                    continue;
                }
                if (e != 'u' || i_ + 4 > s_.size()) {
                    return std::nullopt;
                }
                unsigned code = 0;
                for (int d = 0; d < 4; ++d) {
                    const char h = s_[i_++];
                    const int v = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                    if (v < 0) {
                        return std::nullopt;
                    }
                    // Four hex digits, highest first: 001f gives 1 * 16 + 15 = 31. Below 0x80 the
                    // code is a single UTF-8 byte, so it can be appended as one char.
                    code = code * 16 + static_cast<unsigned>(v);
                }
                if (code >= 0x80) {
                    return std::nullopt;  // the exporter escapes only controls
                }
                out += static_cast<char>(code);
                continue;
            }
            // One UTF-8 character, checked whole.
            const int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
            // The length is checked against the rest of the text before the loop below reads the
            // following bytes. 0xC0 and 0xC1 could only begin overlong forms of ASCII characters.
            if (length == 0 || i_ + static_cast<std::size_t>(length) > s_.size() ||
                (length == 2 && c < 0xC2)) {
                return std::nullopt;
            }
            for (int k = 1; k < length; ++k) {
                if ((static_cast<unsigned char>(s_[i_ + static_cast<std::size_t>(k)]) & 0xC0) !=
                    0x80) {
                    return std::nullopt;
                }
            }
            out.append(s_.substr(i_, static_cast<std::size_t>(length)));
            i_ += static_cast<std::size_t>(length);
        }
        return std::nullopt;
    }

    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) {
            ++i_;
        }
    }
    // Moves on only when c is next; otherwise the position stays, so callers can use it to test
    // for an optional character.
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // A view, not a copy: the text must outlive the reader.
    std::string_view s_;
    std::size_t i_ = 0;
};
