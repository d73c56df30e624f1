// UTF-8 as the program checks it: every reader of text that must be valid (the screen model, the
// map's JSON and HTML) asks the same two questions.
#pragma once

// Bytes a character needs in all, from its first byte; 0 for a byte that cannot begin one.
inline int utf8_length(unsigned char c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// Whether c may stand at place i (1 or later) of a character beginning with first: no overlong
// form, no surrogate, nothing beyond U+10FFFF.
inline bool utf8_fits(unsigned char first, int i, unsigned char c) {
    if ((c & 0xC0) != 0x80) return false;
    if (i != 1) return true;
    if (first == 0xE0) return c >= 0xA0;
    if (first == 0xED) return c <= 0x9F;
    if (first == 0xF0) return c >= 0x90;
    if (first == 0xF4) return c <= 0x8F;
    return true;
}

// The length of the valid character at p (before end), or 0 where none begins there.
inline int utf8_character(const unsigned char* p, const unsigned char* end) {
    int n = utf8_length(*p);
    if (n == 0 || end - p < n) return 0;
    for (int i = 1; i < n; ++i)
        if (!utf8_fits(p[0], i, p[i])) return 0;
    return n;
}
