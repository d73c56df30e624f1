// The screen model's widths against the POSIX terminals' own: glibc's wcwidth, which tmux and the
// Linux terminals draw by. Built with the Linux tests only, where wcwidth is the terminals' rule.
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "terminal/screen_model.h"

// What takes no cell on the POSIX terminals takes none in the model: every character that glibc's
// wcwidth gives 0 (the marks, the format characters but the soft hyphen, Hangul's vowel and final
// jamo), and no other.
TEST(ScreenModel, NoCellWhereTheTerminalGivesNone) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    ScreenModel s;
    std::string missed, extra;
    for (uint32_t c = 0xA0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const int terminal = ::wcwidth(static_cast<wchar_t>(c));
        if (terminal < 0) continue;  // unassigned, or a control: no character a terminal shows
        char u[4];
        int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        u[0] = static_cast<char>(n == 2 ? 0xC0 | c >> 6 : n == 3 ? 0xE0 | c >> 12 : 0xF0 | c >> 18);
        for (int k = 1; k < n; ++k) u[k] = static_cast<char>(0x80 | (c >> (6 * (n - 1 - k)) & 0x3F));
        const bool none = text_width(s, std::string_view(u, static_cast<size_t>(n))) == 0;
        if (terminal == 0 && !none && missed.size() < 200) missed += " U+" + std::to_string(c);
        if (terminal != 0 && none && extra.size() < 200) extra += " U+" + std::to_string(c);
    }
    EXPECT_EQ(missed, "") << "no cell on the terminal, one in the model";
    EXPECT_EQ(extra, "") << "a cell on the terminal, none in the model";
    std::setlocale(LC_CTYPE, "C");
}
