#include "terminal/screen_model.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "terminal/char_widths.h"
#include "textio/utf8.h"

namespace {

constexpr ScreenCell kQuestion = (ScreenCell{'?'} << 8) | 1;
constexpr ScreenCell kBlank = (ScreenCell{' '} << 8) | 1;

bool is_tail(ScreenCell c) { return c == kWideTail; }

bool in_ranges(uint32_t code, const CharRange* first, const CharRange* past) {
    const CharRange* r = std::upper_bound(first, past, code, [](uint32_t c, const CharRange& e) { return c < e.first; });
    return r != first && code <= (r - 1)->last;
}

// The code point of a cell's character (its bytes are valid UTF-8).
uint32_t code_of(ScreenCell cell) {
    uint32_t b0 = static_cast<uint32_t>(cell >> 8 & 0xFF);
    unsigned n = static_cast<unsigned>(utf8_length(static_cast<unsigned char>(b0)));
    if (n <= 1) return b0;
    uint32_t code = b0 & (0x7F >> n);
    for (unsigned i = 1; i < n && i < 4; ++i) code = code << 6 | (static_cast<uint32_t>(cell >> (8 * (i + 1))) & 0x3F);
    return code;
}

bool printable_ascii(unsigned char c) { return static_cast<unsigned char>(c - 0x20) < 0x5F; }

// The cell of a whole character; "?" for a C1 control (U+0080 to U+009F).
ScreenCell cell_of(const unsigned char* bytes, int n) {
    if (n == 2 && bytes[0] == 0xC2 && bytes[1] < 0xA0) return kQuestion;
    ScreenCell cell = static_cast<ScreenCell>(n);
    for (int i = 0; i < n; ++i) cell |= ScreenCell{bytes[i]} << (8 * (i + 1));
    return cell;
}

// Takes the bytes of text one character at a time, as cells or line ends, carrying a character
// cut off at the end of the text in partial: emit(cell), with 0 standing for a line end.
template <class Emit>
void decode(unsigned char* partial, int& length, int& needed, const unsigned char* p, const unsigned char* end,
            Emit&& emit) {
    while (p < end) {
        unsigned char c = *p;
        if (length > 0) {
            if (!utf8_fits(partial[0], length, c)) {  // the character breaks off: "?", and c starts anew
                length = needed = 0;
                emit(kQuestion);
                continue;
            }
            partial[length++] = c;
            ++p;
            if (length == needed) {
                emit(cell_of(partial, length));
                length = needed = 0;
            }
            continue;
        }
        ++p;
        if (c == '\n') { emit(ScreenCell{0}); continue; }
        if (printable_ascii(c)) { emit((ScreenCell{c} << 8) | 1); continue; }
        int n = utf8_length(c);
        if (n <= 1) { emit(kQuestion); continue; }  // a control byte, DEL, or no first byte
        partial[0] = c;
        length = 1;
        needed = n;
    }
}

// The cursor goes down a row; below the last row the screen scrolls up, on the terminal too, so
// that the row leaving the screen goes into the terminal's scroll-back as it stood.
void line_feed(ScreenModel& s, ConsoleFrame& out) {
    if (s.model.row < kScreenRows) { ++s.model.row; return; }
    screen_draw(s, out);
    frame_move(out, kScreenRows, 1);
    frame_text(out, "\n", 1);
    for (ScreenCells* c : {&s.model, &s.shown}) {
        std::copy(&c->cells[1][0], &c->cells[kScreenRows - 1][0] + kScreenColumns, &c->cells[0][0]);
        std::fill(c->cells[kScreenRows - 1], c->cells[kScreenRows - 1] + kScreenColumns, ScreenCell{0});
    }
    s.shown.row = kScreenRows;
    s.shown.column = 1;
}

// Writing over one half of a wide character leaves the other half blank, as terminals do.
void unpair(ScreenCell* row, int column) {
    if (is_tail(row[column - 1]) && column > 1) row[column - 2] = kBlank;
    if (column < kScreenColumns && is_tail(row[column])) row[column] = kBlank;
}

void place(ScreenModel& s, ConsoleFrame& out, ScreenCell cell) {
    int width = cell == 0 ? 1 : cell_width(s, cell);
    if (width == 0) {  // a combining mark joins the character before it, when it has room
        // After column 80 that is the last cell of the row above, as on a terminal, whose cursor
        // waits there for the next character.
        const bool above = s.wrapped && s.model.column == 1 && s.model.row > 1;
        ScreenCell* row = s.model.cells[s.model.row - (above ? 2 : 1)];
        int c = s.wrap_due || above ? kScreenColumns : s.model.column - 1;
        if (c >= 1 && is_tail(row[c - 1])) --c;
        if (c < 1 || row[c - 1] == 0) return;
        unsigned have = static_cast<unsigned>(row[c - 1] & 0xFF), more = static_cast<unsigned>(cell & 0xFF);
        if (have + more > kCellBytes) return;
        ScreenCell joined = (row[c - 1] & ~ScreenCell{0xFF}) | (have + more);
        for (unsigned i = 1; i <= more; ++i) joined |= (cell >> (8 * i) & 0xFF) << (8 * (have + i));
        row[c - 1] = joined;
        return;
    }
    s.wrapped = false;
    if (s.wrap_due) {
        s.wrap_due = false;
        s.model.column = 1;
        line_feed(s, out);
    }
    if (cell == 0) {
        s.model.column = 1;
        line_feed(s, out);
        return;
    }
    if (width == 2 && s.model.column == kScreenColumns) {  // no room: it starts the next row
        s.model.column = 1;
        line_feed(s, out);
    }
    ScreenCell* row = s.model.cells[s.model.row - 1];
    unpair(row, s.model.column);
    if (width == 2) unpair(row, s.model.column + 1);
    row[s.model.column - 1] = cell;
    if (width == 2) {
        row[s.model.column] = kWideTail;
        ++s.model.column;
    }
    if (s.model.column < kScreenColumns) ++s.model.column;
    else s.wrap_due = true;
}

}  // namespace

int cell_width(const ScreenModel& s, ScreenCell cell) {
    if ((cell & 0xFF) <= 1 || !s.unicode_widths) return 1;
    uint32_t code = code_of(cell);
    if (in_ranges(code, std::begin(kZeroWidthCharacters), std::end(kZeroWidthCharacters))) return 0;
    if (in_ranges(code, std::begin(kWideCharacters), std::end(kWideCharacters))) return 2;
    return 1;
}

int text_width(const ScreenModel& s, std::string_view character) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(character.data());
    int n = character.empty() ? 0 : utf8_character(p, p + character.size());
    if (n == 0 || n != static_cast<int>(character.size())) return 1;
    return cell_width(s, cell_of(p, n));
}

void screen_clear(ScreenModel& s) {
    s.model = ScreenCells{};
    s.shown = ScreenCells{};
    s.wrap_due = s.wrapped = false;
    s.partial_length = s.partial_needed = 0;
}

void screen_move(ScreenModel& s, int row, int column) {
    s.wrap_due = s.wrapped = false;
    s.model.row = row;
    s.model.column = column;
}

void screen_put(ScreenModel& s, ConsoleFrame& out, std::string_view text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        if (!s.wrap_due && s.partial_length == 0) {
            // A run of plain ASCII characters short of column 80, with the cursor in registers.
            ScreenCell* cells = s.model.cells[s.model.row - 1] + (s.model.column - 1);
            size_t room = std::min(static_cast<size_t>(end - p), static_cast<size_t>(kScreenColumns - s.model.column));
            size_t n = 0;
            for (; n + 8 <= room; n += 8) {  // eight at a time while all eight are plain
                uint64_t x;
                std::memcpy(&x, p + n, 8);
                if (((x - 0x2020202020202020ull) | x | (x + 0x0101010101010101ull)) & 0x8080808080808080ull) break;
#pragma GCC unroll 8
                for (int k = 0; k < 8; ++k) cells[n + k] = ((x >> (8 * k) & 0xFF) << 8) | 1;
            }
            for (; n < room && printable_ascii(p[n]); ++n) cells[n] = (ScreenCell{p[n]} << 8) | 1;
            if (n > 0) {  // the halves of wide characters the run wrote over
                s.wrapped = false;
                ScreenCell* row = s.model.cells[s.model.row - 1];
                unpair(row, s.model.column);
                unpair(row, s.model.column + static_cast<int>(n) - 1);
            }
            p += n;
            s.model.column += static_cast<int>(n);
            if (p == end) break;
        }
        // Anything else, up to the next plain character: one character at a time.
        const unsigned char* stop = p + 1;
        while (stop < end && !printable_ascii(*stop)) ++stop;
        decode(s.partial, s.partial_length, s.partial_needed, p, stop, [&](ScreenCell cell) { place(s, out, cell); });
        p = stop;
    }
    // The wrap after column 80 is made at once, unless a character is still to come whole.
    if (s.wrap_due && s.partial_length == 0) {
        s.wrap_due = false;
        s.wrapped = true;
        s.model.column = 1;
        line_feed(s, out);
    }
}

void screen_erase_left(ScreenModel& s) {
    s.wrap_due = s.wrapped = false;
    if (s.model.column <= 1) {
        if (s.model.row <= 1) return;
        --s.model.row;
        s.model.column = kScreenColumns + 1;
    }
    --s.model.column;
    ScreenCell* row = s.model.cells[s.model.row - 1];
    unpair(row, s.model.column);
    row[s.model.column - 1] = kBlank;
}

void screen_draw(ScreenModel& s, ConsoleFrame& out) {
    bool changed = false;
    for (int r = 0; r < kScreenRows; ++r) {
        const ScreenCell* m = s.model.cells[r];
        const ScreenCell* t = s.shown.cells[r];
        int first = 0;
        while (first < kScreenColumns && m[first] == t[first]) ++first;
        if (first == kScreenColumns) continue;
        int last = kScreenColumns - 1;
        while (m[last] == t[last]) --last;
        if (first > 0 && is_tail(m[first])) --first;  // a wide character is drawn from its first half
        frame_move(out, r + 1, first + 1);
        char bytes[kScreenColumns * kCellBytes];
        size_t n = 0;
        for (int c = first; c <= last; ++c) {
            ScreenCell cell = m[c];
            if (is_tail(cell)) continue;  // drawn with the character before it
            if (cell == 0) { bytes[n++] = ' '; continue; }  // shows as the blank it replaces
            for (unsigned i = 1; i <= (cell & 0xFF); ++i) bytes[n++] = static_cast<char>(cell >> (8 * i));
        }
        frame_text(out, bytes, n);
        std::copy(m, m + kScreenColumns, s.shown.cells[r]);
        changed = true;
    }
    if (changed || s.shown.row != s.model.row || s.shown.column != s.model.column) frame_move(out, s.model.row, s.model.column);
    s.shown.row = s.model.row;
    s.shown.column = s.model.column;
}

void screen_leave(ScreenModel& s, ConsoleFrame& out) {
    int lowest = 0;
    for (int r = kScreenRows; r >= 1 && lowest == 0; --r)
        for (ScreenCell cell : s.model.cells[r - 1])
            if (cell != 0) { lowest = r; break; }
    s.partial_length = s.partial_needed = 0;
    screen_move(s, lowest > 0 ? lowest : 1, 1);
    if (lowest > 0) screen_put(s, out, "\n");
    screen_draw(s, out);
}

void screen_safe_text(std::string_view text, std::string& out) {
    unsigned char partial[4];
    int length = 0, needed = 0;
    auto emit = [&](ScreenCell cell) {
        if (cell == 0) { out.push_back('\n'); return; }
        for (unsigned i = 1; i <= (cell & 0xFF); ++i) out.push_back(static_cast<char>(cell >> (8 * i)));
    };
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    decode(partial, length, needed, p, p + text.size(), emit);
    if (length > 0) emit(kQuestion);  // a character the text cuts off
}
