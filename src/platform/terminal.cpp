#include "platform/terminal.h"

#include <cstring>
#include <string>

#include "platform/console_device.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr unsigned char kCtrlZ = 0x1A;

bool started = false;
bool out_is_tty = false;
bool err_is_tty = false;
bool in_is_tty = false;
int column = 1;         // column of the cursor on the terminal
std::string pending;    // standard output not yet written

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Appends text as the terminal must receive it: LF as CR LF, and after a character in column 80
// an explicit CR LF, so that a text of exactly 80 characters and its line end move two rows.
void render(std::string& dst, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            dst += "\r\n";
            column = 1;
        } else if (c == '\r') {
            dst.push_back('\r');
            column = 1;
        } else if (c == '\b') {
            dst.push_back('\b');
            if (column > 1) --column;
        } else {
            dst.push_back(static_cast<char>(c));
            if (!is_continuation(c)) ++column;
        }
        bool next_continues = i + 1 < text.size() && is_continuation(static_cast<unsigned char>(text[i + 1]));
        if (column > kColumns && !next_continues) {
            dst += "\r\n";
            column = 1;
        }
    }
}

void echo(std::string_view text) {
    if (!out_is_tty) return;
    std::string shown;
    render(shown, text);
    terminal_flush();
    device_write(1, shown.data(), shown.size());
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
                if (column > 1) echo("\b \b");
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
}

void terminal_end() {
    terminal_flush();
    device_finish();
    device_restore();
}

bool terminal_interrupted() { return device_interrupted(); }

void terminal_out(std::string_view text) {
    if (out_is_tty)
        render(pending, text);
    else
        pending.append(text);
    if (pending.size() >= (1 << 16)) terminal_flush();
}

void terminal_err(std::string_view text) {
    terminal_flush();
    if (out_is_tty && err_is_tty) {
        std::string shown;
        render(shown, text);
        device_write(2, shown.data(), shown.size());
    } else {
        device_write(2, text.data(), text.size());
    }
}

void terminal_flush() {
    if (pending.empty()) return;
    device_write(1, pending.data(), pending.size());
    pending.clear();
}

void terminal_clear() {
    if (!out_is_tty) return;
    pending += "\x1b[H\x1b[2J\x1b[3J";
    column = 1;
}

void terminal_move(int c, int r) {
    if (c < 1) c = 1;
    if (r < 1) r = 1;
    if (c > kColumns) c = kColumns;
    if (r > kRows) r = kRows;
    if (!out_is_tty) return;
    pending += "\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H";
    column = c;
}

long terminal_fill(unsigned char* dst, size_t cap) {
    terminal_flush();
    if (in_is_tty) return edit_line(dst, cap);
    return read_raw(dst, cap);
}
