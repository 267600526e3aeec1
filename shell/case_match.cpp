/*
 * Finds a directory entry by name, first by its exact spelling and then by comparing every entry
 * without regard to case. matchNameIgnoringCase reads the directory and leaves each comparison to
 * sameNameIgnoringCase, which folds characters where both names decode and bytes otherwise. Two
 * further helpers work on names alone: one lists them in a sentence, the other measures how far
 * two spellings lie apart.
 */
#include "shell/case_match.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

unsigned char foldedAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
}

// The name's characters, each case folded; nothing when it is not UTF-8.
std::optional<std::u32string> foldedCharacters(std::string_view name) {
    // Stateless makes a sequence cut off at the end of the name an error instead of keeping it for
    // a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    std::u32string folded;
    for (const char32_t c : text.toUcs4()) {
        folded += QChar::toCaseFolded(c);
    }
    return folded;
}

// An empty dir stays empty, so the path remains relative instead of starting at the root.
std::string withSeparator(const std::string& dir) {
    return dir.empty() || dir.back() == '/' ? dir : dir + '/';
}

}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    const auto foldedA = foldedCharacters(a);
    const auto foldedB = foldedCharacters(b);
    // If just one of the names decodes, both are compared as bytes.
    if (foldedA && foldedB) {
        return *foldedA == *foldedB;
    }
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return foldedAscii(static_cast<unsigned char>(x)) ==
               foldedAscii(static_cast<unsigned char>(y));
    });
}

NameMatch matchNameIgnoringCase(const std::string& dir, const std::string& name) {
    NameMatch match{name, {}};
    const std::string exact = withSeparator(dir) + name;
    struct stat st {};
    // lstat looks at the entry itself, not at a link's target.
    if (::lstat(exact.c_str(), &st) == 0) {
        return match;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(dir.empty() ? "." : dir.c_str()),
                                                      ::closedir);
    if (!entries) {
        return match;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view entryName(entry->d_name);
        if (entryName != "." && entryName != ".." && sameNameIgnoringCase(entryName, name)) {
            match.variants.emplace_back(entryName);
        }
    }
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(match.variants.begin(), match.variants.end());
    if (match.variants.size() == 1) {
        match.name = match.variants.front();
    }
    return match;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? " and " : ", ";
        }
        text += names[i];
    }
    return text;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    // A single row of the distance table is enough. Before round i, row[j] is the distance between
    // the first i - 1 bytes of a and the first j of b. For "ab" and "b" the row goes from 0 1 to 1
    // 1 to 2 1, so the distance is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = above;
        }
    }
    return row[b.size()];
}
