// The console on POSIX systems: file descriptors 0, 1, 2, termios and signals.
#include "os/console_device.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <string>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool modes_saved = false;
struct termios saved_modes;
volatile sig_atomic_t interrupt_seen = 0;

void on_interrupt(int) { interrupt_seen = 1; }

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

}  // namespace

// Whether standard output is /dev/null itself: the same device and inode, a character device.
bool output_is_null_device() {
    struct stat out, null;
    return ::fstat(1, &out) == 0 && S_ISCHR(out.st_mode) && ::stat("/dev/null", &null) == 0 &&
           out.st_dev == null.st_dev && out.st_ino == null.st_ino;
}

ConsoleStreams device_start(bool terminal_input) {
    ConsoleStreams s;
    s.out_is_terminal = ::isatty(1);
    s.out_is_null = !s.out_is_terminal && output_is_null_device();
    s.unicode_widths = true;  // as xterm, tmux and the Linux terminals draw them
    s.err_is_terminal = ::isatty(2);
    s.in_is_terminal = terminal_input && ::isatty(0);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_interrupt;  // no SA_RESTART: a waiting read must see the interrupt
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);  // a closed console never ends a conversion half way
    if (s.in_is_terminal && ::tcgetattr(0, &saved_modes) == 0) {
        modes_saved = true;
        struct termios m = saved_modes;
        m.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        m.c_lflag |= ISIG;
        m.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z is the end-of-input key, not suspend
        m.c_cc[VMIN] = 1;
        m.c_cc[VTIME] = 0;
        ::tcsetattr(0, TCSANOW, &m);
    }
    return s;
}

void device_restore() {
    if (modes_saved) ::tcsetattr(0, TCSANOW, &saved_modes);
    modes_saved = false;
}

void device_finish() {}

bool device_window_closes_with_program() { return false; }

bool device_interrupted() { return interrupt_seen != 0; }

void device_write(int stream, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(stream, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // the console is gone: nothing more can be shown
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void device_show(int stream, const ConsoleFrame& frame) {
    // The room taken at the start holds any frame, so that the end of a run out of memory shows
    // its last frame without taking more.
    static std::string bytes = [] {
        std::string b;
        b.reserve(size_t{1} << 18);
        return b;
    }();
    bytes.clear();
    frame_serialize(frame, bytes);
    device_write(stream, bytes.data(), bytes.size());
}

long device_read_within(unsigned char* dst, size_t cap, int milliseconds) {
    for (;;) {
        if (interrupt_seen) return -1;
        struct pollfd p = {0, POLLIN, 0};
        int r = ::poll(&p, 1, milliseconds);
        if (r == 0) return -2;
        if (r > 0 || errno != EINTR) return device_read(dst, cap);
    }
}

long device_read(unsigned char* dst, size_t cap) {
    for (;;) {
        if (!wait_for_input()) return -1;
        ssize_t n = ::read(0, dst, cap);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 0;  // an unreadable console ends the input
        // The terminal's end-of-file character (Ctrl-D) is a second end-of-input key, beside Ctrl-Z.
        cc_t eof = modes_saved ? saved_modes.c_cc[VEOF] : _POSIX_VDISABLE;
        if (eof != _POSIX_VDISABLE)
            for (ssize_t i = 0; i < n; ++i)
                if (dst[i] == eof) dst[i] = 0x1A;
        return n;
    }
}
