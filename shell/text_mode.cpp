#include "shell/text_mode.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

std::string_view toTextMode(std::string_view text, TextModeBuffer& buffer) {
    // Room for a CR before every line feed, and for a whole last block.
    const std::size_t room = 2 * text.size() + 16;
    if (buffer.capacity < room) {
        buffer.bytes = std::make_unique_for_overwrite<char[]>(room);
        buffer.capacity = room;
    }
    const char* in = text.data();
    const char* const inEnd = in + text.size();
    char* const out = buffer.bytes.get();
    char* o = out;
#ifdef __SSE2__
    // Sixteen bytes at a time: a block without a line feed is copied whole;
    // otherwise the bytes up to its first line feed, then CR LF.
    const __m128i lf = _mm_set1_epi8('\n');
    while (inEnd - in >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), block);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        if (mask == 0) {
            in += 16;
            o += 16;
            continue;
        }
        const int first = __builtin_ctz(mask);
        o += first;
        *o++ = '\r';
        *o++ = '\n';
        in += first + 1;
    }
#endif
    for (; in < inEnd; ++in) {
        if (*in == '\n') {
            *o++ = '\r';
        }
        *o++ = *in;
    }
    return {out, static_cast<std::size_t>(o - out)};
}
