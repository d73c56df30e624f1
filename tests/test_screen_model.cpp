// The screen model: characters, not bytes, reach the terminal. Every frame is valid UTF-8 whatever
// the texts hold and however they are cut, and no byte of a text reaches the terminal as a control.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "terminal/screen_model.h"

namespace {

// True when text is valid UTF-8 (no overlong form, no surrogate, nothing beyond U+10FFFF) and its
// only control bytes are those of the screen sequences (ESC) and the line end of a scroll.
bool frame_is_valid(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != 0x1B && c != '\n') return false;
            if (c == 0x7F) return false;
            ++i;
            continue;
        }
        int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        uint32_t cp = c & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x80 && cp <= 0x9F) return false;  // C1 controls
        i += static_cast<size_t>(n);
    }
    return true;
}

// The characters of row r (1-based) of the model, trailing blanks left out.
std::string row_text(const ScreenModel& s, int r) {
    std::string out;
    for (ScreenCell cell : s.model.cells[r - 1]) {
        if (cell == 0) { out.push_back(' '); continue; }
        for (unsigned i = 1; i <= (cell & 0xFF); ++i) out.push_back(static_cast<char>(cell >> (8 * i)));
    }
    return out.erase(out.find_last_not_of(' ') + 1);
}

TEST(ScreenModel, EveryFrameIsValidUtf8WhenTextsComeOneByteAtATime) {
    const std::string pieces[] = {"profilo_\xc3\xa8", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "plain text ", "\n",
                                  "\x1b[31m", "\x1b", "\r", "\b", "\t", "\x7f", "\x80", "\xc3", "\xc3(",
                                  "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf", "\xf5\x80\x80\x80", "\xc2\x9b", "\xff",
                                  std::string(79, 'x')};
    uint64_t seed = 11;
    for (int round = 0; round < 200; ++round) {
        ScreenModel s;
        screen_clear(s);
        std::string frames;
        for (int k = 0; k < 40; ++k) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const std::string& text = pieces[(seed >> 33) % (sizeof pieces / sizeof pieces[0])];
            for (char byte : text) {
                ConsoleFrame ops;
                screen_put(s, ops, std::string_view(&byte, 1));
                screen_draw(s, ops);
                std::string frame;
                frame_serialize(ops, frame);
                ASSERT_TRUE(frame_is_valid(frame)) << "round " << round << ": " << testing::PrintToString(frame);
            }
        }
    }
}

// The operations a frame holds, written as a terminal takes them: the bytes the screen has always
// written.
TEST(ScreenModel, FramesSerializeToTheTerminalsSequences) {
    ConsoleFrame f;
    frame_clear(f);
    frame_move(f, 4, 37);
    frame_text(f, "ab", 2);
    frame_text(f, "c", 1);
    frame_move(f, 25, 1);
    frame_text(f, "\n", 1);
    EXPECT_EQ(f.ops.size(), 5u) << "a text just after a text joins it";
    std::string bytes;
    frame_serialize(f, bytes);
    EXPECT_EQ(bytes, "\x1b[H\x1b[2J\x1b[3J\x1b[4;37Habc\x1b[25;1H\n");

    ScreenModel s;
    screen_clear(s);
    ConsoleFrame out;
    screen_put(s, out, "ab");
    screen_draw(s, out);
    bytes.clear();
    frame_serialize(out, bytes);
    EXPECT_EQ(bytes, "\x1b[1;1Hab\x1b[1;3H");
}

TEST(ScreenModel, CharactersAndWhatShowsAsAQuestionMark) {
    struct Case { std::string text, row; };
    const Case cases[] = {
        {"nome: profilo_\xc3\xa8", "nome: profilo_\xc3\xa8"},
        {"\x1b[2J\x1b[31mred", "?[2J?[31mred"},              // no sequence from a text
        {"a\rb\bc\td\x7f" "e", "a?b?c?d?e"},                 // control bytes and DEL
        {"\xc2\x9b" "1m", "?1m"},                            // a C1 control
        {"\xc3(x", "?(x"},                                   // a character broken off
        {"\xff\xc0\xaf\xed\xa0\x80!", std::string(6, '?') + "!"},  // no first byte, overlong, surrogate
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ScreenModel s;
        screen_clear(s);
        ConsoleFrame out;
        screen_put(s, out, c.text);
        EXPECT_EQ(row_text(s, 1), c.row);
        std::string safe;
        screen_safe_text(c.text, safe);
        EXPECT_EQ(safe, c.row) << "the same text for a terminal the model does not draw";
    }
}

TEST(ScreenModel, ACharacterCutBetweenTwoTextsIsOneCell) {
    ScreenModel s;
    screen_clear(s);
    ConsoleFrame out;
    screen_put(s, out, "ab\xc3");
    screen_draw(s, out);
    EXPECT_EQ(row_text(s, 1), "ab") << "nothing of the character before its last byte";
    EXPECT_EQ(s.model.column, 3);
    screen_put(s, out, "\xa8" "c");
    EXPECT_EQ(row_text(s, 1), "ab\xc3\xa8" "c");
    EXPECT_EQ(s.model.column, 5);
}

TEST(ScreenModel, EightyColumnsAndBackspace) {
    ScreenModel s;
    screen_clear(s);
    ConsoleFrame out;
    screen_put(s, out, std::string(79, 'x') + "\xc3\xa8\n");  // 80 characters, then the line end
    EXPECT_EQ(s.model.row, 3) << "a text of exactly 80 characters and its line end move two rows";
    EXPECT_EQ(row_text(s, 1), std::string(79, 'x') + "\xc3\xa8");
    screen_put(s, out, "ab\xc3\xa8");
    screen_erase_left(s);
    EXPECT_EQ(row_text(s, 3), "ab");
    EXPECT_EQ(s.model.column, 3);
}

}  // namespace

