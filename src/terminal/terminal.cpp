#include "terminal/terminal.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "os/console_device.h"
#include "textio/format.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr unsigned char kCtrlZ = 0x1A;
// A terminal is redrawn at most this often during a conversion; a pipe or a file gets its text
// in blocks of kBlock bytes, or when the oldest text gathered is kPipeDelay old.
constexpr auto kFrame = std::chrono::milliseconds(33);
constexpr auto kPipeDelay = std::chrono::milliseconds(100);
constexpr size_t kBlock = 1 << 16;
// The longest frame: every cell of the screen redrawn, each row placed, the cursor placed.
constexpr size_t kWholeFrame = kRows * (kColumns * 7 + 8) + 8;

using Clock = std::chrono::steady_clock;

bool started = false;
bool out_is_tty = false;
bool err_is_tty = false;
bool in_is_tty = false;
std::string pending;       // bytes for standard output, decided and not yet written
std::string err_frame;     // an error text as the terminal is to show it
Clock::time_point since;   // when the oldest pending text (pipe) or the last frame (terminal) was

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The screen of a terminal as the texts written so far leave it, and as the terminal shows it.
// Texts change the model only; a frame writes out the cells where the two differ and the cursor,
// so the terminal sees the latest state and not every state. A cell holds one character: its
// UTF-8 bytes (up to 7) above its length in the low byte; 0 is a cell never written.
using Cell = uint64_t;
struct Screen {
    Cell cells[kRows][kColumns] = {};
    int row = 1, column = 1;
};
Screen model, shown;
bool wrap_due = false;     // a character landed in column 80: the next row starts unless more of it follows

void move_to(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

// Appends to out what brings the terminal from shown to model.
void draw_frame(std::string& out) {
    bool changed = false;
    for (int r = 0; r < kRows; ++r) {
        const Cell* m = model.cells[r];
        const Cell* t = shown.cells[r];
        int first = 0;
        while (first < kColumns && m[first] == t[first]) ++first;
        if (first == kColumns) continue;
        int last = kColumns - 1;
        while (m[last] == t[last]) --last;
        move_to(out, r + 1, first + 1);
        for (int c = first; c <= last; ++c) {
            Cell cell = m[c];
            if (cell == 0) { out.push_back(' '); continue; }  // shows as the blank it replaces
            for (unsigned i = 1; i <= (cell & 0xFF); ++i) out.push_back(static_cast<char>(cell >> (8 * i)));
        }
        std::copy(m, m + kColumns, shown.cells[r]);
        changed = true;
    }
    if (changed || shown.row != model.row || shown.column != model.column) move_to(out, model.row, model.column);
    shown.row = model.row;
    shown.column = model.column;
}

// The cursor goes down a row; below the last row the screen scrolls up, on the terminal too, so
// that the row leaving the screen goes into the terminal's scroll-back as it stood.
void line_feed(std::string& out) {
    if (model.row < kRows) { ++model.row; return; }
    draw_frame(out);
    out += "\x1b[25;1H\n";
    for (Screen* s : {&model, &shown}) {
        std::copy(&s->cells[1][0], &s->cells[kRows - 1][0] + kColumns, &s->cells[0][0]);
        std::fill(s->cells[kRows - 1], s->cells[kRows - 1] + kColumns, Cell{0});
    }
    shown.row = kRows;
    shown.column = 1;
}

void wrap(std::string& out) {
    wrap_due = false;
    model.column = 1;
    line_feed(out);
}

// Applies text to the model: characters overwrite cells at the cursor, LF goes to column 1 of the
// next row, CR to column 1, Backspace one column left; after a character lands in column 80 the
// cursor moves to column 1 of the next row, so a text of exactly 80 characters and its line end
// move two rows.
void put(std::string& out, std::string_view text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        if (!wrap_due) {
            // A run of plain ASCII characters short of column 80, with the cursor in registers.
            Cell* cells = model.cells[model.row - 1] + (model.column - 1);
            size_t room = std::min(static_cast<size_t>(end - p), static_cast<size_t>(kColumns - model.column));
            size_t n = 0;
            for (; n + 8 <= room; n += 8) {  // eight at a time while all eight are plain
                uint64_t x;
                std::memcpy(&x, p + n, 8);
                if (((x - 0x2020202020202020ull) | x | (x + 0x0101010101010101ull)) & 0x8080808080808080ull) break;
#pragma GCC unroll 8
                for (int k = 0; k < 8; ++k) cells[n + k] = ((x >> (8 * k) & 0xFF) << 8) | 1;
            }
            for (; n < room && static_cast<unsigned char>(p[n] - 0x20) < 0x5F; ++n) cells[n] = (Cell{p[n]} << 8) | 1;
            p += n;
            model.column += static_cast<int>(n);
            if (p == end) break;
        }
        unsigned char c = *p++;
        if (is_continuation(c)) {
            if (!wrap_due && model.column == 1) continue;  // a piece of a character cut off before
            Cell& cell = model.cells[model.row - 1][wrap_due ? kColumns - 1 : model.column - 2];
            unsigned n = cell & 0xFF;
            if (n >= 1 && n < 7) cell = (cell & ~Cell{0xFF}) | (Cell{c} << (8 * (n + 1))) | (n + 1);
            continue;
        }
        if (wrap_due) wrap(out);
        if (c == '\n') {
            model.column = 1;
            line_feed(out);
        } else if (c == '\r') {
            model.column = 1;
        } else if (c == '\b') {
            if (model.column > 1) --model.column;
        } else {
            model.cells[model.row - 1][model.column - 1] = (Cell{c} << 8) | 1;
            if (model.column < kColumns) ++model.column;
            else wrap_due = true;
        }
    }
    if (wrap_due) wrap(out);
}

void echo(std::string_view text) {
    if (!out_is_tty) return;
    put(pending, text);
    terminal_flush();
}

long read_raw(unsigned char* dst, size_t cap) { return device_read(dst, cap); }

// Reads one typed line from the terminal with echo and Backspace editing. Enter ends the line
// (delivered with its LF); the end-of-input key ends it without echo, and a 0x1A byte after what
// was typed closes the input for every later read.
long edit_line(unsigned char* dst, size_t cap) {
    std::string line;
    for (;;) {
        unsigned char c;
        long n = read_raw(&c, 1);
        if (n < 0) return -1;
        if (n == 0 || c == kCtrlZ) {
            line.push_back(static_cast<char>(kCtrlZ));
            break;
        }
        if (c == '\r' || c == '\n') {
            echo("\n");
            line.push_back('\n');
            break;
        }
        if (c == 0x7F || c == '\b') {
            if (!line.empty()) {
                while (!line.empty() && is_continuation(static_cast<unsigned char>(line.back()))) line.pop_back();
                if (!line.empty()) line.pop_back();
                if (model.column > 1) echo("\b \b");
            }
            continue;
        }
        if (c == 0x1B) {  // an escape sequence (arrow keys and the like) is ignored whole
            unsigned char k;
            if (read_raw(&k, 1) == 1 && (k == '[' || k == 'O')) {
                while (read_raw(&k, 1) == 1 && !(k >= 0x40 && k <= 0x7E)) {}
            }
            continue;
        }
        if (c < 0x20) continue;  // other control keys are ignored
        if (line.size() >= kTypedLineLimit) continue;  // the rest of a long line is dropped
        line.push_back(static_cast<char>(c));
        echo(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
    size_t n = line.size() < cap ? line.size() : cap;
    std::memcpy(dst, line.data(), n);
    return static_cast<long>(n);
}

}  // namespace

void terminal_start(bool terminal_input) {
    if (started) return;
    started = true;
    ConsoleStreams streams = device_start(terminal_input);
    out_is_tty = streams.out_is_terminal;
    err_is_tty = streams.err_is_terminal;
    in_is_tty = streams.in_is_terminal;
    // Room taken at once for what the end of a run writes, so that it can still write when
    // memory has run out: a block for standard output, and a whole frame on each side.
    pending.reserve(kBlock + kWholeFrame);
    err_frame.reserve(kFormatWindow + kWholeFrame);
}

void terminal_give_back() { device_restore(); }

void terminal_end() {
    terminal_flush();
    device_finish();
    device_restore();
}

bool terminal_interrupted() { return device_interrupted(); }

void terminal_out(std::string_view text) {
    if (out_is_tty) {
        put(pending, text);
    } else {
        if (pending.empty()) since = Clock::now();
        pending.append(text);
    }
    if (pending.size() >= kBlock) {
        terminal_flush();
        return;
    }
    // The clock is read every few texts only: a text takes far less than a frame.
    static unsigned texts = 0;
    if (++texts % 8 == 0 && Clock::now() - since >= (out_is_tty ? kFrame : kPipeDelay)) terminal_flush();
}

void terminal_err(std::string_view text) {
    terminal_flush();
    if (out_is_tty && err_is_tty) {
        // The error stream shows on the same screen, at the cursor, in order with standard output.
        err_frame.clear();
        put(err_frame, text);
        draw_frame(err_frame);
        device_write(2, err_frame.data(), err_frame.size());
    } else {
        device_write(2, text.data(), text.size());
    }
}

void terminal_flush() {
    if (out_is_tty) {
        draw_frame(pending);
        since = Clock::now();
    }
    if (pending.empty()) return;
    device_write(1, pending.data(), pending.size());
    pending.clear();
}

void terminal_clear() {
    if (!out_is_tty) return;
    pending += "\x1b[H\x1b[2J\x1b[3J";
    model = Screen{};
    shown = Screen{};
    wrap_due = false;
}

void terminal_move(int c, int r) {
    if (c < 1) c = 1;
    if (r < 1) r = 1;
    if (c > kColumns) c = kColumns;
    if (r > kRows) r = kRows;
    if (!out_is_tty) return;
    model.row = r;
    model.column = c;
}

long terminal_fill(unsigned char* dst, size_t cap) {
    terminal_flush();
    if (in_is_tty) return edit_line(dst, cap);
    return read_raw(dst, cap);
}
