// screen_driver: runs laygps.exe on this program's own console and reads the console itself, for
// the screen scenarios on Windows (under Wine, the console of an 80 x 25 tmux pane).
//
// Usage: screen_driver RESULT PROGRAM STEP...
//   wait:TEXT    waits until TEXT shows in the console window (the program flushes the console's
//                input at its start, so keys typed before its first prompt would be lost)
//   type:TEXT    types the characters of TEXT (UTF-8) as key events
//   key:NAME     types one key: Enter, BSpace, C-z (Ctrl-Z as the key, not its character);
//                C-d, a POSIX terminal's key, makes the driver's status 3 as below
//   ctrl-c, ctrl-break
//                sends that console control event
// Status 3 when the console cannot send a control event the steps ask for.
// Then it waits for the program to end and writes RESULT: the 25 rows of the console window, their
// trailing blanks left out; RESULT.status: the exit status and whether the console's input mode
// is the one the program found ("restored" or "changed"); RESULT.cursor: the cursor's row in the
// window, from 1.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

HANDLE console_in, console_out;

std::wstring wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

std::string utf8(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The rows of the console window, trailing blanks left out.
std::vector<std::string> window_rows() {
    std::vector<std::string> rows;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out, &info)) return rows;
    int width = info.srWindow.Right - info.srWindow.Left + 1;
    for (SHORT y = info.srWindow.Top; y <= info.srWindow.Bottom; ++y) {
        std::wstring row(static_cast<size_t>(width), L' ');
        DWORD got = 0;
        COORD at = {info.srWindow.Left, y};
        ReadConsoleOutputCharacterW(console_out, row.data(), static_cast<DWORD>(width), at, &got);
        row.resize(got);
        size_t end = row.find_last_not_of(L' ');
        row.resize(end == std::wstring::npos ? 0 : end + 1);
        rows.push_back(utf8(row));
    }
    return rows;
}

bool shows(const std::string& text) {
    for (const std::string& row : window_rows())
        if (row.find(text) != std::string::npos) return true;
    return false;
}

void key(WORD vk, wchar_t c, DWORD control = 0) {
    INPUT_RECORD r[2] = {};
    for (int i = 0; i < 2; ++i) {
        r[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = r[i].Event.KeyEvent;
        k.bKeyDown = i == 0;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = vk;
        k.uChar.UnicodeChar = c;
        k.dwControlKeyState = control;
    }
    DWORD written = 0;
    WriteConsoleInputW(console_in, r, 2, &written);
}

void type(const std::string& text) {
    for (wchar_t c : wide(text)) {
        WORD vk = 0;
        if (c >= L'a' && c <= L'z') vk = static_cast<WORD>('A' + (c - L'a'));
        else if (c >= L'A' && c <= L'Z') vk = static_cast<WORD>(c);
        else if (c >= L'0' && c <= L'9') vk = static_cast<WORD>(c);
        else if (c == L'.') vk = VK_OEM_PERIOD;
        key(vk, c);
    }
}

// A console that cannot send a control event (Wine 8 sends Ctrl-C only): the scenario cannot run
// here, which the driver's status 3 says.
int cannot_send(const PROCESS_INFORMATION& pi, const char* event) {
    std::fprintf(stderr, "screen_driver: this console cannot send %s\n", event);
    TerminateProcess(pi.hProcess, 3);
    return 3;
}

// The driver stays through the interrupts it sends to the whole console.
BOOL WINAPI stay(DWORD) { return TRUE; }

}  // namespace

int main() {
    // The arguments in UTF-16, as given: a narrow argv would hold them in the ANSI code page.
    int argc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(utf8(wargv[i]));
    std::vector<const char*> pointers;
    for (const std::string& a : args) pointers.push_back(a.c_str());
    const char* const* argv = pointers.data();
    if (argc < 3) {
        std::fprintf(stderr, "usage: screen_driver RESULT PROGRAM STEP...\n");
        return 2;
    }
    console_in = GetStdHandle(STD_INPUT_HANDLE);
    console_out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD input_mode = 0;
    if (!GetConsoleMode(console_in, &input_mode)) {
        std::fprintf(stderr, "screen_driver: standard input is not a console\n");
        return 2;
    }
    std::wstring command = L"\"" + std::wstring(wargv[2]) + L"\"";
    // The program's three standard streams are the console, whatever the driver's own are.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "screen_driver: cannot start %s\n", argv[2]);
        return 2;
    }
    // Set only now: a handler set before the program started would be the program's too.
    SetConsoleCtrlHandler(stay, TRUE);
    for (int i = 3; i < argc; ++i) {
        std::string step = argv[i];
        if (step.rfind("wait:", 0) == 0) {
            for (int t = 0; t < 600 && !shows(step.substr(5)); ++t) Sleep(100);
        } else if (step.rfind("type:", 0) == 0) {
            type(step.substr(5));
        } else if (step == "key:Enter") {
            key(VK_RETURN, L'\r');
        } else if (step == "key:BSpace") {
            key(VK_BACK, L'\b');
        } else if (step == "key:C-z") {
            key('Z', 0x1A, LEFT_CTRL_PRESSED);
        } else if (step == "key:C-d") {
            return cannot_send(pi, "Ctrl-D, a key of POSIX terminals");
        } else if (step == "ctrl-c") {
            if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return cannot_send(pi, "Ctrl-C");
        } else if (step == "ctrl-break") {
            if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) return cannot_send(pi, "Ctrl-Break");
        } else {
            std::fprintf(stderr, "screen_driver: unknown step %s\n", step.c_str());
            TerminateProcess(pi.hProcess, 2);
            return 2;
        }
        Sleep(150);
    }
    DWORD status = 259;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &status);
    else TerminateProcess(pi.hProcess, 259);
    DWORD mode_after = 0;
    GetConsoleMode(console_in, &mode_after);
    FILE* f = _wfopen(wargv[1], L"wb");
    if (!f) return 2;
    for (const std::string& row : window_rows()) std::fprintf(f, "%s\n", row.c_str());
    std::fclose(f);
    f = _wfopen((std::wstring(wargv[1]) + L".status").c_str(), L"wb");
    if (!f) return 2;
    std::fprintf(f, "%lu %s\n", status, mode_after == input_mode ? "restored" : "changed");
    std::fclose(f);
    CONSOLE_SCREEN_BUFFER_INFO info;
    f = _wfopen((std::wstring(wargv[1]) + L".cursor").c_str(), L"wb");
    if (!f || !GetConsoleScreenBufferInfo(console_out, &info)) return 2;
    std::fprintf(f, "%d\n", info.dwCursorPosition.Y - info.srWindow.Top + 1);
    std::fclose(f);
    return 0;
}
