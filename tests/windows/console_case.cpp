// console_case: one case of the console table. Runs a program with its output on a pipe, or on
// this program's own console (under Wine, the console of an 80 x 25 tmux pane, over a buffer of
// kBufferRows rows so that nothing scrolls out), and writes what the program wrote, or what the
// console shows; and lays a text out as a console with its own wrap shows it, for the comparison.
//
// Usage:
//   console_case pipe TEXT [--in FILE] [--out FILE] PROGRAM [ARG...]
//       the program's error stream, and its standard output unless --out sends it to FILE, on one
//       pipe; its input from FILE (--in), else NUL. Writes the bytes to TEXT, the status to
//       TEXT.status.
//   console_case console ROWS [--in FILE] [--out FILE] [--alone] [--key-at TEXT] PROGRAM [ARG...]
//       the program's streams on the console, but for --in and --out. With --alone the program is
//       left alone on the console as a double click leaves it (this program leaves the console,
//       reading it through the handles it kept); with --key-at a key is typed once TEXT shows,
//       again until the program ends. Writes the console's rows from the first to the cursor's,
//       their trailing blanks left out, to ROWS, the status to ROWS.status.
//   console_case layout TEXT ROWS
//       the UTF-8 text of TEXT as the console shows it when written from the first row: a line
//       wider than the window goes on in the next row, a character past the last column first
//       starting one. Writes the rows to ROWS as above.
// Status 2 when the case cannot be run (a program that cannot be started, a file that cannot be
// made), 3 when the text --key-at waits for never showed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr SHORT kBufferRows = 500;

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

std::wstring trimmed(std::wstring row) {
    size_t end = row.find_last_not_of(L' ');
    row.resize(end == std::wstring::npos ? 0 : end + 1);
    return row;
}

bool write_file(const std::wstring& name, const std::string& bytes) {
    FILE* f = _wfopen(name.c_str(), L"wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool write_rows(const std::wstring& name, const std::vector<std::wstring>& rows) {
    std::string bytes;
    for (const std::wstring& row : rows) bytes += utf8(trimmed(row)) + "\n";
    return write_file(name, bytes);
}

bool write_status(const std::wstring& name, DWORD status) {
    return write_file(name + L".status", std::to_string(status) + "\n");
}

// The program's command line: each argument quoted, as the arguments came.
std::wstring command_line(wchar_t** args, int from, int to) {
    std::wstring line;
    for (int i = from; i < to; ++i) line += (i > from ? L" \"" : L"\"") + std::wstring(args[i]) + L"\"";
    return line;
}

HANDLE open_inheritable(const wchar_t* name, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, creation, 0, nullptr);
}

struct Options {
    const wchar_t* in = nullptr;
    const wchar_t* out = nullptr;
    bool alone = false;
    std::wstring key_at;
    int program = 0;  // the program's index among the arguments
};

// The options after the result's name, up to the program's name.
bool read_options(wchar_t** args, int argc, Options& o) {
    int i = 3;
    for (; i < argc && args[i][0] == L'-' && args[i][1] == L'-'; ++i) {
        std::wstring a = args[i];
        if (a == L"--alone") o.alone = true;
        else if (a == L"--in" && i + 1 < argc) o.in = args[++i];
        else if (a == L"--out" && i + 1 < argc) o.out = args[++i];
        else if (a == L"--key-at" && i + 1 < argc) o.key_at = args[++i];
        else return false;
    }
    o.program = i;
    return i < argc;
}

DWORD wait_for(const PROCESS_INFORMATION& pi) {
    DWORD status = 259;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &status);
    else TerminateProcess(pi.hProcess, 259);
    return status;
}

bool start(std::wstring command, HANDLE in, HANDLE out, HANDLE err, DWORD flags, PROCESS_INFORMATION& pi) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi);
}

int run_on_pipe(wchar_t** args, int argc, const Options& o) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return 2;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE in = open_inheritable(o.in ? o.in : L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = o.out ? open_inheritable(o.out, GENERIC_WRITE, CREATE_ALWAYS) : write_end;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 2;
    PROCESS_INFORMATION pi;
    if (!start(command_line(args, o.program, argc), in, out, write_end, 0, pi)) return 2;
    CloseHandle(write_end);  // the pipe ends when the program's copy closes
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    DWORD status = wait_for(pi);
    return write_file(args[2], text) && write_status(args[2], status) ? 0 : 2;
}

HANDLE console_out;

// The console's rows from the first to the cursor's (that one when the cursor is not at its start).
std::vector<std::wstring> console_rows() {
    std::vector<std::wstring> rows;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out, &info)) return rows;
    SHORT last = info.dwCursorPosition.X > 0 ? info.dwCursorPosition.Y : static_cast<SHORT>(info.dwCursorPosition.Y - 1);
    for (SHORT y = 0; y <= last; ++y) {
        std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
        DWORD got = 0;
        COORD at = {0, y};
        ReadConsoleOutputCharacterW(console_out, row.data(), static_cast<DWORD>(row.size()), at, &got);
        row.resize(got);
        rows.push_back(row);
    }
    return rows;
}

bool shows(const std::wstring& text) {
    for (const std::wstring& row : console_rows())
        if (row.find(text) != std::wstring::npos) return true;
    return false;
}

void type_enter(HANDLE console_in) {
    INPUT_RECORD r[2] = {};
    for (int i = 0; i < 2; ++i) {
        r[i].EventType = KEY_EVENT;
        r[i].Event.KeyEvent.bKeyDown = i == 0;
        r[i].Event.KeyEvent.wRepeatCount = 1;
        r[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        r[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    WriteConsoleInputW(console_in, r, 2, &written);
}

// An empty buffer of kBufferRows rows behind the window, the cursor at its start.
bool fresh_console() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out, &info)) return false;
    COORD size = {info.dwSize.X, kBufferRows};
    SetConsoleScreenBufferSize(console_out, size);
    DWORD done = 0;
    COORD origin = {0, 0};
    FillConsoleOutputCharacterW(console_out, L' ', static_cast<DWORD>(info.dwSize.X) * kBufferRows, origin, &done);
    SetConsoleCursorPosition(console_out, origin);
    return true;
}

int run_on_console(wchar_t** args, int argc, const Options& o) {
    HANDLE console_in = open_inheritable(L"CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    console_out = open_inheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (console_in == INVALID_HANDLE_VALUE || console_out == INVALID_HANDLE_VALUE || !fresh_console()) return 2;
    HANDLE in = o.in ? open_inheritable(o.in, GENERIC_READ, OPEN_EXISTING) : console_in;
    HANDLE out = o.out ? open_inheritable(o.out, GENERIC_WRITE, CREATE_ALWAYS) : console_out;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 2;
    PROCESS_INFORMATION pi;
    // Alone: the program counts no other process on its console from its first instruction on.
    if (!start(command_line(args, o.program, argc), in, out, console_out, o.alone ? CREATE_SUSPENDED : 0, pi)) return 2;
    if (o.alone) {
        FreeConsole();
        ResumeThread(pi.hThread);
    }
    bool key_shown = o.key_at.empty();
    if (!o.key_at.empty()) {
        for (int t = 0; t < 600 && !(key_shown = shows(o.key_at)); ++t) Sleep(100);
        // The program empties the console's input as it starts to wait: a key typed before that is
        // lost, so one is typed again until the program ends.
        for (int t = 0; key_shown && t < 40 && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT; ++t) {
            Sleep(250);
            type_enter(console_in);
        }
    }
    DWORD status = wait_for(pi);
    if (!write_rows(args[2], console_rows()) || !write_status(args[2], status)) return 2;
    return key_shown ? 0 : 3;
}

// The rows a console with its own wrap shows for text, written from its first row.
std::vector<std::wstring> laid_out(const std::wstring& text, size_t columns) {
    std::vector<std::wstring> rows(1);
    size_t column = 0;
    for (wchar_t c : text) {
        if (c == L'\n') {
            rows.emplace_back();
            column = 0;
            continue;
        }
        if (c == L'\r') {
            column = 0;
            continue;
        }
        if (column == columns) {
            rows.emplace_back();
            column = 0;
        }
        std::wstring& row = rows.back();
        if (row.size() <= column) row.resize(column + 1, L' ');
        row[column++] = c;
    }
    if (rows.back().empty() && column == 0) rows.pop_back();  // the cursor's row, where nothing was written
    return rows;
}

int lay_out(wchar_t** args) {
    FILE* f = _wfopen(args[2], L"rb");
    if (!f) return 2;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    size_t columns = GetConsoleScreenBufferInfo(out, &info) ? static_cast<size_t>(info.dwSize.X) : 80;
    return write_rows(args[3], laid_out(wide(text), columns)) ? 0 : 2;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring mode = argc > 1 ? args[1] : L"";
    Options o;
    if (mode == L"layout" && argc == 4) return lay_out(args);
    if ((mode == L"pipe" || mode == L"console") && argc > 3 && read_options(args, argc, o))
        return mode == L"pipe" ? run_on_pipe(args, argc, o) : run_on_console(args, argc, o);
    std::fprintf(stderr, "usage: console_case pipe|console RESULT [OPTION...] PROGRAM [ARG...] | layout TEXT ROWS\n");
    return 2;
}
