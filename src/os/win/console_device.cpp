// The console on Windows: the standard handles, the console's input and output modes, and the
// console control events. The screen is drawn through the console API (cursor position, text in
// UTF-16 at the cursor, fills for the clears), which every Windows from 7 on carries out; the few
// screen sequences the screen model writes are carried out here, and virtual-terminal mode is not
// used. Rows count from a window fixed when the screen is cleared, as libuv's virtual window does,
// never from where the user has scrolled the console to. Typed answers are read as UTF-16 key
// events and handed up in UTF-8; texts go to a console in UTF-16, so neither depends on the
// console's code page. A program's stream text (device_write) goes out with the console's own
// wrap at the window's edge, the screen's frames (device_show) without it, in the screen model's
// rows. Pipes and files pass bytes untouched.
#include "os/console_device.h"

#include <string>

#include "os/win/console_pause.h"
#include "os/win/wide.h"

namespace {

constexpr wchar_t kCtrlZ = 0x1A;

const DWORD kStandard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
bool started = false;
HANDLE handles[3] = {nullptr, nullptr, nullptr};  // standard input, output, error
bool is_console[3] = {false, false, false};
DWORD saved_mode[3] = {0, 0, 0};
bool mode_saved[3] = {false, false, false};
bool key_mode = false;        // standard input is a console read key by key
bool input_is_pipe = false;
constexpr int kWindowRows = 25;  // the screen model's rows
SHORT window_top = 0;         // the console buffer's row that is the screen's first row
volatile LONG interrupt_seen = 0;

std::string typed;            // typed characters not yet handed up, in UTF-8
wchar_t high_surrogate = 0;

BOOL WINAPI on_control(DWORD event) {
    InterlockedExchange(&interrupt_seen, 1);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The window is closing (or the session ends): the process would end as soon as this returns,
    // so wait here while the conversion finishes the line in hand and ends the process itself.
    Sleep(INFINITE);
    return TRUE;
}

bool interrupted() { return InterlockedCompareExchange(&interrupt_seen, 0, 0) != 0; }

void write_wide(HANDLE h, const wchar_t* p, size_t n) {
    while (n > 0) {
        DWORD done = 0;
        if (!WriteConsoleW(h, p, static_cast<DWORD>(n > 8192 ? 8192 : n), &done, nullptr) || done == 0) return;
        p += done;
        n -= done;
    }
}

// The window follows the output where a line end took the cursor below it (the console scrolled).
void follow_the_cursor(HANDLE h) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info)) return;
    if (info.dwCursorPosition.Y > window_top + kWindowRows - 1)
        window_top = static_cast<SHORT>(info.dwCursorPosition.Y - (kWindowRows - 1));
}

// Writes UTF-8 text at the cursor in UTF-16, in pieces cut between characters, through a buffer on
// the stack: the end of a run writes this way when memory has run out.
void write_text_at_cursor(HANDLE h, const char* p, size_t n) {
    bool line_end = false;
    while (n > 0) {
        size_t piece = n > 2048 ? 2048 : n;
        while (piece < n && piece > 0 && (static_cast<unsigned char>(p[piece]) & 0xC0) == 0x80) --piece;
        if (piece == 0) piece = n > 2048 ? 2048 : n;
        wchar_t wide[2048];
        int units = MultiByteToWideChar(CP_UTF8, 0, p, static_cast<int>(piece), wide, 2048);
        write_wide(h, wide, units > 0 ? static_cast<size_t>(units) : 0);
        for (size_t i = 0; i < piece; ++i) line_end = line_end || p[i] == '\n';
        p += piece;
        n -= piece;
    }
    if (line_end) follow_the_cursor(h);
}

// Writes a program's stream text to a console: with the console's own wrap at the window's last
// column, so that a line wider than the window goes on in the row below it rather than over
// itself, and no sequences taken from the text; the console's mode as it was found afterwards
// (the screen's frames are drawn without the wrap, as device_start left it).
void write_stream_text(HANDLE h, const char* p, size_t n) {
    DWORD mode = 0;
    const bool known = GetConsoleMode(h, &mode);
    const DWORD wanted = (mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT) & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    const bool change = known && wanted != mode;
    if (change) SetConsoleMode(h, wanted);
    write_text_at_cursor(h, p, n);
    if (change) SetConsoleMode(h, mode);
}

// Clears the whole console buffer, its scroll-back included, and fixes the window at its top.
void clear_console(HANDLE h) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info)) return;
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y), done = 0;
    COORD origin = {0, 0};
    FillConsoleOutputCharacterW(h, L' ', cells, origin, &done);
    FillConsoleOutputAttribute(h, info.wAttributes, cells, origin, &done);
    SetConsoleCursorPosition(h, origin);
    SMALL_RECT view = {0, 0, static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left),
                       static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
    SetConsoleWindowInfo(h, TRUE, &view);
    window_top = 0;
}

// The cursor to a row and column of the screen, counted from the window fixed at the clear.
void move_console_cursor(HANDLE h, int row, int column) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(h, &info)) return;
    int y = window_top + row - 1, x = column - 1;
    if (y >= info.dwSize.Y) y = info.dwSize.Y - 1;
    if (x >= info.dwSize.X) x = info.dwSize.X - 1;
    COORD at = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
    SetConsoleCursorPosition(h, at);
}

// Appends one typed UTF-16 unit to the typed characters, joining surrogate pairs.
void take_typed(wchar_t c) {
    if (c >= 0xD800 && c <= 0xDBFF) { high_surrogate = c; return; }
    std::wstring unit;
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (!high_surrogate) return;
        unit = {high_surrogate, c};
    } else {
        unit = {c};
    }
    high_surrogate = 0;
    typed += to_utf8(unit);
}

// What a key event types: Enter, Backspace, the end-of-input key and printable characters; other
// control keys (Esc, Tab, the arrows, which type nothing) are left out here.
bool types_something(wchar_t c) { return c == L'\r' || c == L'\b' || c == kCtrlZ || c >= 0x20; }

// Waits for typed characters; false when an interrupt arrived first or the console is gone.
bool wait_for_keys(bool& gone) {
    HANDLE in = handles[0];
    while (typed.empty()) {
        if (interrupted()) return false;
        DWORD w = WaitForSingleObject(in, 200);
        if (w == WAIT_TIMEOUT) continue;
        if (w != WAIT_OBJECT_0) { gone = true; return false; }
        INPUT_RECORD records[32];
        DWORD n = 0;
        if (!ReadConsoleInputW(in, records, 32, &n)) { gone = true; return false; }
        for (DWORD i = 0; i < n; ++i) {
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
            wchar_t c = k.uChar.UnicodeChar;
            bool ctrl = (k.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
            if (ctrl && k.wVirtualKeyCode == 'Z') c = kCtrlZ;  // whatever character the layout gives it
            // A character composed with Alt and the number pad arrives as Alt is released.
            bool composed = !k.bKeyDown && k.wVirtualKeyCode == VK_MENU && c != 0;
            if ((!k.bKeyDown && !composed) || !types_something(c)) continue;
            for (WORD r = 0; r < (k.wRepeatCount ? k.wRepeatCount : 1); ++r) take_typed(c);
        }
    }
    return true;
}

long read_keys(unsigned char* dst, size_t cap) {
    bool gone = false;
    if (!wait_for_keys(gone)) return gone ? 0 : -1;
    size_t n = typed.size() < cap ? typed.size() : cap;
    typed.copy(reinterpret_cast<char*>(dst), n);
    typed.erase(0, n);
    return static_cast<long>(n);
}

long read_bytes(unsigned char* dst, size_t cap) {
    HANDLE in = handles[0];
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return 0;
    // A pipe is watched, so that an interrupt is seen while the answers have not come yet.
    while (input_is_pipe) {
        if (interrupted()) return -1;
        DWORD waiting = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writer closed it: the end
            input_is_pipe = false;  // a pipe that cannot be watched is read as it comes
            break;
        }
        if (waiting > 0) break;
        Sleep(5);
    }
    DWORD got = 0;
    DWORD want = cap > (1u << 30) ? (1u << 30) : static_cast<DWORD>(cap);
    if (!ReadFile(in, dst, want, &got, nullptr)) return 0;  // a broken pipe ends the input
    return static_cast<long>(got);
}

}  // namespace

// Whether a handle is the null device (NUL), as the system's own device type says:
// FILE_DEVICE_NULL from NtQueryVolumeInformationFile, taken from ntdll at run time so that the
// program imports nothing beyond KERNEL32 and the C runtime. GetFileType says FILE_TYPE_CHAR for
// NUL and a serial port alike, and text for a serial printer must never vanish: whatever the
// system does not say is the null device is not.
bool is_null_device(HANDLE h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_CHAR) return false;
    struct IoStatus {
        union {
            LONG status;
            void* pointer;
        };
        ULONG_PTR information;
    };
    struct DeviceInformation {
        ULONG device_type, characteristics;
    };
    using Query = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    constexpr int kFileFsDeviceInformation = 4;
    constexpr ULONG kFileDeviceNull = 0x15;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    Query query = reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryVolumeInformationFile")));
    if (!query) return false;
    IoStatus io{};
    DeviceInformation info{};
    return query(h, &io, &info, sizeof info, kFileFsDeviceInformation) >= 0 && info.device_type == kFileDeviceNull;
}

bool pause_before_closing(bool key_mode, bool console_output, bool interrupted, unsigned long console_processes) {
    // In a command prompt, the prompt shares the console; on a pipe no window is ours to keep.
    return key_mode && console_output && !interrupted && console_processes == 1;
}

ConsoleStreams device_start(bool terminal_input) {
    started = true;
    for (int i = 0; i < 3; ++i) {
        handles[i] = GetStdHandle(kStandard[i]);
        DWORD mode = 0;
        is_console[i] = handles[i] != nullptr && handles[i] != INVALID_HANDLE_VALUE && GetConsoleMode(handles[i], &mode);
        if (is_console[i]) saved_mode[i] = mode;
    }
    input_is_pipe = !is_console[0] && GetFileType(handles[0]) == FILE_TYPE_PIPE;
    // Ctrl-C comes back to this program even where whoever started it ignored it (a program started
    // in a new process group, or after SetConsoleCtrlHandler(NULL, TRUE), inherits that).
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_control, TRUE);
    for (int i = 1; i < 3; ++i) {
        if (!is_console[i]) continue;
        mode_saved[i] = true;
        // The console must not wrap by itself at its last column (the screen model starts a new
        // row; a stream text has the wrap back while it is written), nor take sequences of its
        // own from a text.
        DWORD off = ENABLE_WRAP_AT_EOL_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
        SetConsoleMode(handles[i], (saved_mode[i] | ENABLE_PROCESSED_OUTPUT) & ~off);
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (is_console[1] && GetConsoleScreenBufferInfo(handles[1], &info)) window_top = info.srWindow.Top;
    if (terminal_input && is_console[0]) {
        key_mode = true;
        mode_saved[0] = true;
        DWORD off = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                    ENABLE_VIRTUAL_TERMINAL_INPUT;
        SetConsoleMode(handles[0], (saved_mode[0] & ~off) | ENABLE_PROCESSED_INPUT);
        FlushConsoleInputBuffer(handles[0]);
    }
    ConsoleStreams s;
    s.out_is_terminal = is_console[1];
    s.out_is_null = !is_console[1] && is_null_device(handles[1]);
    s.unicode_widths = false;  // Wine's console lays every character, a wide one too, in one cell
    s.err_is_terminal = is_console[2];
    s.in_is_terminal = key_mode;
    return s;
}

void device_restore() {
    for (int i = 0; i < 3; ++i)
        if (mode_saved[i]) SetConsoleMode(handles[i], saved_mode[i]);
    for (bool& saved : mode_saved) saved = false;
}

void device_finish() {
    DWORD processes[2];
    DWORD count = is_console[1] ? GetConsoleProcessList(processes, 2) : 0;
    if (!pause_before_closing(key_mode, is_console[1], interrupted(), count)) return;
    static const char hint[] = "\nPremere un tasto per chiudere la finestra.";
    device_write(1, hint, sizeof hint - 1);
    FlushConsoleInputBuffer(handles[0]);
    typed.clear();
    for (;;) {
        if (interrupted()) return;
        if (WaitForSingleObject(handles[0], 200) == WAIT_TIMEOUT) continue;
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(handles[0], &record, 1, &n)) return;
        if (n == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}

bool device_window_closes_with_program() {
    DWORD processes[2];
    HANDLE out = started ? handles[1] : GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) && GetConsoleProcessList(processes, 2) == 1;
}

bool device_interrupted() { return interrupted(); }

void device_write(int stream, const char* text, size_t n) {
    // Before device_start (a usage, an error in the arguments) the stream is looked at here.
    HANDLE h = started ? handles[stream] : GetStdHandle(kStandard[stream]);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (!(started ? is_console[stream] : GetConsoleMode(h, &mode) != 0)) {
        while (n > 0) {
            DWORD done = 0;
            if (!WriteFile(h, text, static_cast<DWORD>(n > (1u << 30) ? (1u << 30) : n), &done, nullptr) || done == 0)
                return;  // the console is gone: nothing more can be shown
            text += done;
            n -= done;
        }
        return;
    }
    write_stream_text(h, text, n);
}

void device_show(int stream, const ConsoleFrame& frame) {
    HANDLE h = started ? handles[stream] : GetStdHandle(kStandard[stream]);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    if (!is_console[stream]) {  // a frame for a stream that is no console: its bytes as a terminal takes them
        std::string bytes;
        frame_serialize(frame, bytes);
        device_write(stream, bytes.data(), bytes.size());
        return;
    }
    // The operations carried out through the console API: the cursor to a row and column, the
    // clear of the screen (and of the scroll-back with it), text at the cursor.
    for (const ConsoleOp& op : frame.ops) {
        switch (op.kind) {
            case ConsoleOp::move: move_console_cursor(h, op.row, op.column); break;
            case ConsoleOp::clear: clear_console(h); break;
            case ConsoleOp::text: write_text_at_cursor(h, frame.text.data() + op.at, op.length); break;
        }
    }
}

long device_read(unsigned char* dst, size_t cap) {
    return key_mode ? read_keys(dst, cap) : read_bytes(dst, cap);
}

// The console's keys never bring an Esc to the line editor (it is dropped with the other keys
// that type no character), so nothing is waiting behind one; and a key's character comes whole,
// so the rest of a character is already among the typed ones or nowhere.
long device_read_within(unsigned char* dst, size_t cap, int) {
    if (key_mode && !typed.empty()) return read_keys(dst, cap);
    return -2;
}
