#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/decimal.h"
#include "export/formats.h"
#include "export/table_rows.h"
#include "export/writer_support.h"

namespace {

using namespace writer;

// The bytes of a text that a JSON string holds as they are.
constexpr ByteSet kJsonAscii =
    bytesWhere([](unsigned c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; });

// One array per table, one object per record and line, keys in column order,
// integers as numbers, texts as UTF-8 strings; lines end in LF.
class JsonWriter : public RowWriter {
  public:
    JsonWriter(ListedTable table, Output& out) : columns_(tableColumns(table)), chunk_(out) {
        // The keys with their quotes and colons, made once.
        for (const Column& column : columns_) {
            std::string key(6 * column.name.size() + 3, '\0');
            char* p = key.data();
            *p++ = '"';
            p = writeString(p, column.name);
            *p++ = '"';
            *p++ = ':';
            const auto length = static_cast<std::size_t>(p - key.data());
            key.resize(std::max(length, Key::kPadded), '\0');
            keys_.push_back({std::move(key), length});
        }
        chunk_.append("[");
        chunk_.flush();
    }

    void row(std::span<const FormatArg> values) override {
        std::size_t bound = 4;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            bound += 1 + std::max(keys_[i].length, Key::kPadded) +
                     (columns_[i].kind == ColumnKind::integer
                          ? decimal::kMaxChars
                          : 2 + 6 * std::strlen(values[columns_[i].value].text));
        }
        char* p = chunk_.room(bound);
        if (rows_++ > 0) {
            *p++ = ',';
        }
        *p++ = '\n';
        *p++ = '{';
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) {
                *p++ = ',';
            }
            const Key& key = keys_[i];
            if (key.length <= Key::kPadded) {
                std::memcpy(p, key.text.data(), Key::kPadded);  // one fixed-size copy
            } else {
                std::memcpy(p, key.text.data(), key.length);
            }
            p += key.length;
            const FormatArg& value = values[columns_[i].value];
            if (columns_[i].kind == ColumnKind::integer) {
                p = decimal::write(p, value.integer);
            } else {
                *p++ = '"';
                p = writeString(p, value.text);
                *p++ = '"';
            }
        }
        *p++ = '}';
        chunk_.commit(p);
    }
    void endOfRows() override {
        chunk_.append(rows_ == 0 ? "]\n" : "\n]\n");
        chunk_.flush();
    }

  private:
    // A JSON string's content, from Windows-1252 bytes: the quote, the
    // backslash and every control character below U+0020 escaped (\n, \r,
    // \t by name, the rest as \u00XX); everything else as UTF-8. Room: at
    // most 6 bytes for each byte of text.
    static char* writeString(char* p, std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (std::size_t i = copyRun(p, text, 0, kJsonAscii); i < text.size();
             i = copyRun(p, text, i, kJsonAscii)) {
            const auto c = static_cast<unsigned char>(text[i++]);
            if (c >= 0x20 && c != '"' && c != '\\') {
                p = writeByte(p, c, true);
                continue;
            }
            *p++ = '\\';
            switch (c) {
                case '"':
                case '\\':
                    *p++ = static_cast<char>(c);
                    break;
                case '\n':
                    *p++ = 'n';
                    break;
                case '\r':
                    *p++ = 'r';
                    break;
                case '\t':
                    *p++ = 't';
                    break;
                default:
                    *p++ = 'u';
                    *p++ = '0';
                    *p++ = '0';
                    *p++ = kHex[c >> 4];
                    *p++ = kHex[c & 0xf];
            }
        }
        return p;
    }

    const std::vector<Column>& columns_;
    // A key with its quotes and colon, NUL-padded to at least kPadded bytes.
    struct Key {
        static constexpr std::size_t kPadded = 32;
        std::string text;
        std::size_t length;
    };
    std::vector<Key> keys_;
    std::size_t rows_ = 0;
    Chunk chunk_;
};

}  // namespace

std::unique_ptr<TableWriter> makeJsonWriter(ListedTable table, TextEncoding, Output& out) {
    return std::make_unique<JsonWriter>(table, out);
}
