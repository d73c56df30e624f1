#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr unsigned char kCtrlZ = 0x1A;

bool started = false;
bool out_is_tty = false;
bool err_is_tty = false;
bool in_is_tty = false;
bool modes_saved = false;
struct termios saved_modes;
volatile sig_atomic_t interrupt_seen = 0;
int column = 1;         // column of the cursor on the terminal
std::string pending;    // standard output not yet written

void on_interrupt(int) { interrupt_seen = 1; }

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // the console is gone: nothing more can be shown
        p += w;
        n -= static_cast<size_t>(w);
    }
}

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
    write_all(1, shown.data(), shown.size());
}

// Waits until fd 0 can be read; false when an interrupt arrived first.
bool wait_for_input() {
    for (;;) {
        if (interrupt_seen) return false;
        struct pollfd p = {0, POLLIN, 0};
        int r = ::poll(&p, 1, 200);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return true;  // let the read report it
    }
}

long read_raw(unsigned char* dst, size_t cap) {
    for (;;) {
        if (!wait_for_input()) return -1;
        ssize_t n = ::read(0, dst, cap);
        if (n >= 0) return n;
        if (errno != EINTR) return 0;  // an unreadable console ends the input
    }
}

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
    out_is_tty = ::isatty(1);
    err_is_tty = ::isatty(2);
    in_is_tty = terminal_input && ::isatty(0);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_interrupt;  // no SA_RESTART: a waiting read must see the interrupt
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    if (in_is_tty && ::tcgetattr(0, &saved_modes) == 0) {
        modes_saved = true;
        struct termios m = saved_modes;
        m.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        m.c_lflag |= ISIG;
        m.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z is the end-of-input key, not suspend
        m.c_cc[VMIN] = 1;
        m.c_cc[VTIME] = 0;
        ::tcsetattr(0, TCSANOW, &m);
    }
}

void terminal_restore() {
    terminal_flush();
    if (modes_saved) ::tcsetattr(0, TCSANOW, &saved_modes);
    modes_saved = false;
}

bool terminal_interrupted() { return interrupt_seen != 0; }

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
        write_all(2, shown.data(), shown.size());
    } else {
        write_all(2, text.data(), text.size());
    }
}

void terminal_flush() {
    if (pending.empty()) return;
    write_all(1, pending.data(), pending.size());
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
