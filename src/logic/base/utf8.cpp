/*
 * Walks the bytes once from front to back, taking eight ASCII bytes or one whole character per
 * step, and stops at the first byte that breaks the encoding. Empty input is valid.
 */
#include "logic/base/utf8.h"

#include <cstdint>
#include <cstring>

bool Utf8::isValid(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            // One set top bit among the eight bytes drops to the path below for a single
            // character, after which the word test is tried again.
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0; // no overlong forms
            else if (c == 0xED)
                high = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            // Continuation bytes 80..BF cannot start a character, C0 and C1 could start only
            // overlong forms, and F5..FF lie past the range.
            return false;
        }
        // Guards the reads below: for E2 82 at the very end, end - p is 2 and extra is 2, so p[2]
        // is never touched.
        if (end - p <= extra)
            return false;
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += extra + 1;
    }
    return true;
}
