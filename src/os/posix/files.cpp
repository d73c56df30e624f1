// Files on POSIX systems: names are bytes, so a UTF-8 name is the name itself.
#include "os/files.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens name with flags, without waiting (a named pipe with no writer would block the open), and
// keeps it only when it is a regular file: the converter seeks in its inputs and must see where
// they end, which a pipe, a device or a folder cannot give.
int open_regular(const std::string& name, int flags) {
    int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kNoFile;
    struct stat st;
    int mode = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || mode < 0 || ::fcntl(fd, F_SETFL, mode & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return kNoFile;
    }
    return fd;
}

// Whether name ends in ending, the ASCII letters in any case.
bool names_end_alike(const std::string& name, const std::string& ending) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const size_t from = name.size() - ending.size();
    for (size_t i = 0; i < ending.size(); ++i)
        if (lower(name[from + i]) != lower(ending[i])) return false;
    return true;
}

}  // namespace

int file_open_update(const std::string& name) {
    struct stat st;
    if (::stat(name.c_str(), &st) != 0 || (st.st_mode & 0222) == 0) return kNoFile;
    return open_regular(name, O_RDWR);
}

int file_create(const std::string& name) {
    return ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int file_open_read(const std::string& name) { return open_regular(name, O_RDONLY); }

long file_read(int fd, void* dst, size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, dst, n);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

long file_read_at(int fd, void* dst, size_t n, int64_t offset) {
    for (;;) {
        ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

long file_write(int fd, const void* src, size_t n) {
    for (;;) {
        ssize_t put = ::write(fd, src, n);
        if (put >= 0 || errno != EINTR) return static_cast<long>(put);
    }
}

bool file_seek(int fd, int64_t offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }

int64_t file_size(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool file_close(int fd) { return fd < 0 || ::close(fd) == 0; }

bool file_replace(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool file_same(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int file_create_temporary(const std::string& name, bool& in_the_way) {
    in_the_way = false;
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            in_the_way = true;
            return kNoFile;
        }
        ::unlink(name.c_str());
    }
    // Exclusive and never through a link: whatever appeared there since is not touched.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EEXIST || errno == ELOOP)) in_the_way = true;
    return fd < 0 ? kNoFile : fd;
}

bool file_name_taken(const std::string& name) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0;
}

bool file_remove(const std::string& name) { return ::unlink(name.c_str()) == 0; }

std::vector<std::string> folder_names_ending(const std::string& folder, const std::string& ending) {
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return names;
    while (const struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > ending.size() && names_end_alike(name, ending)) names.push_back(name);
    }
    ::closedir(d);
    return names;
}

std::vector<std::string> process_arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

bool argument_asks_for_help(const std::string&) { return false; }

// The x87 unit starts at 64-bit precision on these systems, in every thread.
void process_start() {}

void process_exit(int status) { ::_exit(status); }
