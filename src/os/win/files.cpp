// Files on Windows: names in UTF-16 (the file system's own), descriptors of the C runtime opened
// in binary mode so that it translates nothing, 64-bit offsets and sizes.
#include "os/files.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "os/win/wide.h"

namespace {

// Windows reads and writes at most an int's worth of bytes at a time.
unsigned chunk(size_t n) { return n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n); }

}  // namespace

namespace {

// Keeps an opened file only when it is a disk file: the converter seeks in its inputs and must see
// where they end, which a pipe or a device (CON, NUL, COM1) cannot give.
int disk_file_only(int fd) {
    if (fd < 0) return kNoFile;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
        _close(fd);
        return kNoFile;
    }
    return fd;
}

}  // namespace

int file_open_update(const std::string& name) {
    std::wstring wide = to_wide(name);
    // The read-only attribute refuses the file whoever runs the program, an administrator included.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return kNoFile;
    return disk_file_only(_wopen(wide.c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT));
}

int file_create(const std::string& name) {
    return _wopen(to_wide(name).c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

int file_open_read(const std::string& name) {
    std::wstring wide = to_wide(name);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return kNoFile;
    return disk_file_only(_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

long file_read(int fd, void* dst, size_t n) { return _read(fd, dst, chunk(n)); }

long file_read_at(int fd, void* dst, size_t n, int64_t offset) {
    // The radar data file has one reader, so positioning and reading need not be one step.
    if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    return _read(fd, dst, chunk(n));
}

long file_write(int fd, const void* src, size_t n) { return _write(fd, src, chunk(n)); }

bool file_seek(int fd, int64_t offset) { return _lseeki64(fd, offset, SEEK_SET) >= 0; }

int64_t file_size(int fd) {
    struct _stati64 st;
    return _fstati64(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool file_close(int fd) { return fd < 0 || _close(fd) == 0; }

bool file_replace(const std::string& from, const std::string& to) {
    return MoveFileExW(to_wide(from).c_str(), to_wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

namespace {

// The volume and the index of a file, which together name it whatever the spelling of its name.
bool file_identity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileW(to_wide(name).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

bool file_same(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return file_identity(a, ia) && file_identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

int file_create_temporary(const std::string& name, bool& in_the_way) {
    in_the_way = false;
    std::wstring wide = to_wide(name);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
            in_the_way = true;
            return kNoFile;
        }
        _wunlink(wide.c_str());
    }
    // Exclusive: whatever appeared there since is not touched.
    int fd = _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EEXIST) in_the_way = true;
    return fd < 0 ? kNoFile : fd;
}

bool file_name_taken(const std::string& name) {
    return GetFileAttributesW(to_wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool file_remove(const std::string& name) { return _wunlink(to_wide(name).c_str()) == 0; }

std::vector<std::string> folder_names_ending(const std::string& folder, const std::string& ending) {
    std::vector<std::string> names;
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(to_wide(pattern + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return names;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    do {
        const std::string name = to_utf8(found.cFileName);
        bool alike = name.size() > ending.size();
        for (size_t i = 0; alike && i < ending.size(); ++i)
            alike = lower(name[name.size() - ending.size() + i]) == lower(ending[i]);
        if (alike) names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

// The command line in UTF-16, split by the rules of the C runtime: blanks separate arguments
// outside quotes; 2n backslashes before a quote give n and the quote opens or closes, 2n + 1 give
// n and a quote; other backslashes stand as they are. The program's name goes first, as a whole.
bool argument_asks_for_help(const std::string& argument) { return argument == "/?"; }

std::vector<std::string> process_arguments(int, char**) {
    const wchar_t* p = GetCommandLineW();
    std::vector<std::string> args;
    bool quoted = false;
    if (*p == L'"') {  // the program's name: up to the closing quote
        for (++p; *p && *p != L'"'; ++p) {}
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    for (;;) {
        while (*p == L' ' || *p == L'\t') ++p;
        if (!*p) break;
        std::wstring arg;
        while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
            size_t backslashes = 0;
            while (*p == L'\\') { ++backslashes; ++p; }
            if (*p == L'"') {
                arg.append(backslashes / 2, L'\\');
                if (backslashes % 2) arg.push_back(L'"');
                else if (quoted && p[1] == L'"') arg.push_back(L'"'), ++p;  // "" inside quotes
                else quoted = !quoted;
                ++p;
            } else {
                arg.append(backslashes, L'\\');
                if (*p && (quoted || (*p != L' ' && *p != L'\t'))) arg.push_back(*p++);
            }
        }
        args.push_back(to_utf8(arg));
    }
    return args;
}

// Windows leaves the x87 unit at 53-bit precision, and only the C runtime's start-up of the main
// thread sets 64 bits: the precision is set here once more, whatever ran before.
void process_start() {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<uint16_t>(control | 0x0300);  // precision control: 64-bit mantissa
    __asm__ volatile("fldcw %0" : : "m"(control));
}

void process_exit(int status) { ExitProcess(static_cast<UINT>(status)); }
