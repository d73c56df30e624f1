#include "terminal/terminal.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/console_device.h"
#include "terminal/screen_model.h"
#include "textio/format.h"
#include "textio/utf8.h"

namespace {

constexpr unsigned char kCtrlZ = 0x1A;
// A terminal is redrawn at most this often during a conversion; a pipe or a file gets its text
// in blocks of kBlock bytes, or when the oldest text gathered is kPipeDelay old.
constexpr auto kFrame = std::chrono::milliseconds(33);
constexpr auto kPipeDelay = std::chrono::milliseconds(100);
constexpr size_t kBlock = 1 << 16;

using Clock = std::chrono::steady_clock;

bool started = false;
bool out_is_tty = false;
bool err_is_tty = false;
bool in_is_tty = false;
bool out_is_null = false;  // standard output is the null device: what goes there is dropped
std::string pending;       // bytes for standard output on a pipe or a file, not yet written
ConsoleFrame frame;        // the screen's operations for standard output on a terminal, not yet shown
ConsoleFrame err_ops;      // an error text as the terminal is to show it, on the same screen
std::string err_frame;     // an error text for a terminal the screen model does not draw
constexpr size_t kFrameOps = 1024;  // operations a frame holds before it is shown
Clock::time_point since;   // when the oldest pending text (pipe) or the last frame (terminal) was

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

ScreenModel screen;

void echo(std::string_view text) {
    if (!out_is_tty) return;
    screen_put(screen, frame, text);
    terminal_flush();
}

// A frame that is full goes to the terminal at once.
void show_out(ConsoleFrame& f) {
    device_show(1, f);
    frame_reset(f);
}
void show_err(ConsoleFrame& f) {
    device_show(2, f);
    frame_reset(f);
}

long read_raw(unsigned char* dst, size_t cap) { return device_read(dst, cap); }

// How long a key after an Esc, or a character's next byte, may take to be part of it: a terminal
// sends a key's sequence and a character's bytes at once, a person types the next key far later.
constexpr int kEscapeWait = 60;

// The bytes of one typed character: a byte, and the continuation bytes its first one announces,
// each within kEscapeWait of the one before; a character cut short ends there, to be shown at
// once (a byte that cannot continue it is the next key, kept in next_key). -1 on an interrupt.
int read_character(std::string& bytes, int& next_key) {
    bytes.clear();
    unsigned char c;
    if (next_key >= 0) {
        c = static_cast<unsigned char>(next_key);
        next_key = -1;
    } else {
        long n = read_raw(&c, 1);
        if (n <= 0) return static_cast<int>(n);
    }
    bytes.push_back(static_cast<char>(c));
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    for (; more > 0; --more) {
        unsigned char k;
        long n = device_read_within(&k, 1, kEscapeWait);
        if (n == -1) return -1;
        if (n <= 0) break;  // the end of the input, or no byte within the wait
        if (!is_continuation(k)) {
            next_key = k;
            break;
        }
        bytes.push_back(static_cast<char>(k));
    }
    return 1;
}

// Drops the rest of an escape sequence after its Esc: CSI ("[" ... final byte) and SS3 ("O" and
// one byte), as the arrows, Home and Delete send. A key that does not continue a sequence is the
// next key, kept in next_key; a lone Esc takes nothing.
void drop_escape(int& next_key) {
    unsigned char k;
    if (device_read_within(&k, 1, kEscapeWait) != 1) return;
    if (k != '[' && k != 'O') {
        next_key = k;
        return;
    }
    bool csi = k == '[';
    while (device_read_within(&k, 1, kEscapeWait) == 1) {
        if (!csi || (k >= 0x40 && k <= 0x7E)) return;
    }
}

// One key of the typed line: its bytes in the line, and the cells its echo takes.
struct TypedKey {
    size_t bytes;
    int cells;
};

// Reads one typed line from the terminal with echo and Backspace editing. Each key is one thing on
// the screen and in the line alike: a whole character is echoed as it is, any other byte, or a
// character cut short, as one "?" at once; Backspace removes the last key whole, bytes and cell,
// back across a row the line wrapped. Enter ends the line (delivered with its LF); the end-of-input
// key ends it without echo, and a 0x1A byte after what was typed closes the input for every later
// read.
long edit_line(unsigned char* dst, size_t cap) {
    std::string line, key;
    std::vector<TypedKey> keys;
    int next_key = -1;
    for (;;) {
        int got = read_character(key, next_key);
        if (got < 0) return -1;
        unsigned char c = got == 0 ? kCtrlZ : static_cast<unsigned char>(key[0]);
        if (c == kCtrlZ) {
            line.push_back(static_cast<char>(kCtrlZ));
            break;
        }
        if (c == '\r' || c == '\n') {
            echo("\n");
            line.push_back('\n');
            break;
        }
        if (c == 0x7F || c == '\b') {
            if (!keys.empty()) {
                line.resize(line.size() - keys.back().bytes);
                if (out_is_tty) {
                    for (int i = 0; i < keys.back().cells; ++i) screen_erase_left(screen);
                    terminal_flush();
                }
                keys.pop_back();
            }
            continue;
        }
        if (c == 0x1B) {  // an escape sequence (arrow keys and the like) is ignored whole
            drop_escape(next_key);
            continue;
        }
        if (c < 0x20) continue;  // other control keys are ignored
        if (line.size() + key.size() > kTypedLineLimit) continue;  // the rest of a long line is dropped
        const unsigned char* k = reinterpret_cast<const unsigned char*>(key.data());
        bool whole = utf8_character(k, k + key.size()) == static_cast<int>(key.size());
        int width = whole ? text_width(screen, key) : 1;
        if (width == 0) {  // a combining mark joins the key before it, and goes with it
            if (keys.empty()) continue;
            line += key;
            keys.back().bytes += key.size();
            echo(key);
            continue;
        }
        // A wide character that would start in column 80 starts the next row: Backspace skips
        // the column it left empty.
        int cells = width == 2 && screen.model.column == kScreenColumns ? 3 : width;
        line += key;
        keys.push_back({key.size(), cells});
        echo(whole ? std::string_view(key) : std::string_view("?"));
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
    out_is_null = streams.out_is_null;
    screen.unicode_widths = streams.unicode_widths;
    // Room taken at once for what the end of a run writes, so that it can still write when
    // memory has run out: a block for standard output, and a whole frame on each side.
    pending.reserve(kBlock + kWholeFrame);
    err_frame.reserve(kFormatWindow + kWholeFrame);
    frame_reserve(frame, kFrameOps, kBlock + kWholeFrame);
    frame_reserve(err_ops, kFrameOps, kFormatWindow + kWholeFrame);
    frame.full = show_out;
    err_ops.full = show_err;
}

void terminal_give_back() { device_restore(); }

void terminal_end() {
    if (out_is_tty) screen_leave(screen, frame);
    terminal_flush();
    device_finish();
    device_restore();
}

bool terminal_stream_is_terminal(int stream) { return stream == 2 ? err_is_tty : out_is_tty; }

bool terminal_interrupted() { return device_interrupted(); }

bool terminal_out_unseen() { return out_is_null; }

void terminal_out(std::string_view text) {
    if (out_is_null) return;
    if (out_is_tty) {
        screen_put(screen, frame, text);
    } else {
        if (pending.empty()) since = Clock::now();
        pending.append(text);
    }
    if ((out_is_tty ? frame_bytes(frame) : pending.size()) >= kBlock) {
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
        screen_put(screen, err_ops, text);
        screen_draw(screen, err_ops);
        show_err(err_ops);
    } else if (err_is_tty) {
        // A terminal the screen model does not draw still gets no control from a text.
        err_frame.clear();
        screen_safe_text(text, err_frame);
        device_write(2, err_frame.data(), err_frame.size());
    } else {
        device_write(2, text.data(), text.size());
    }
}

void terminal_flush() {
    if (out_is_tty) {
        screen_draw(screen, frame);
        since = Clock::now();
        if (!frame_empty(frame)) show_out(frame);
    }
    if (pending.empty()) return;
    device_write(1, pending.data(), pending.size());
    pending.clear();
}

void terminal_clear() {
    if (!out_is_tty) return;
    frame_clear(frame);
    screen_clear(screen);
}

void terminal_move(int c, int r) {
    if (c < 1) c = 1;
    if (r < 1) r = 1;
    if (c > kScreenColumns) c = kScreenColumns;
    if (r > kScreenRows) r = kScreenRows;
    if (!out_is_tty) return;
    screen_move(screen, r, c);
}

long terminal_fill(unsigned char* dst, size_t cap) {
    terminal_flush();
    if (in_is_tty) return edit_line(dst, cap);
    return read_raw(dst, cap);
}
