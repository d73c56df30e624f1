/*
 * Runs a program as a child process and collects what it writes and how it ends. A fork sets up
 * the child's descriptors, folder and limits before exec, while the parent feeds the answers and
 * drains both outputs in one poll loop, then reaps the child and fills the result. Setup failures
 * in the child surface as exit status 126, a failed exec as 127.
 */
#include "test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string converter_path() {
    const char* other = std::getenv("LAYGPS_CONVERTER");
    // An empty variable counts as unset.
    return other && *other ? other : LAYGPS_BIN;
}

std::string native_converter_path() { return LAYGPS_BIN; }

RunResult run_program(const std::string& program, const std::string& dir, const std::string& answers,
                      const RunOptions& options) {
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(err)) std::abort();
    if (options.stdout_terminal ? ::openpty(&out[0], &out[1], nullptr, nullptr, nullptr) != 0 : ::pipe(out) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        // Opened before the chdir, so a relative path is taken from the caller's folder, as in the
        // parent's stat after the run.
        if (!options.stdout_path.empty()) {
            int fd = ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) ::_exit(126);
            ::dup2(fd, 1);
            ::close(fd);
        }
        ::dup2(options.merged ? 1 : err[1], 2);
        // A write end of its own standard input left open here would keep the program from ever
        // seeing the end of the answers.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (options.file_size_limit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (options.address_space_limit >= 0) {
            struct rlimit rl = {static_cast<rlim_t>(options.address_space_limit), static_cast<rlim_t>(options.address_space_limit)};
            ::setrlimit(RLIMIT_AS, &rl);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    RunResult r;
    int in_fd = in[1];
    if (answers.empty()) { ::close(in_fd); in_fd = -1; }
    // With no signal asked for, this starts true, so the loop never looks for the file and polls
    // at the slow pace.
    bool out_open = true, err_open = true, signalled = options.signal == 0;
    const auto start = std::chrono::steady_clock::now();
    while (out_open || err_open) {
        // poll skips negative descriptors, so a finished stream drops out of the wait.
        struct pollfd p[3] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0},
                              {in_fd, POLLOUT, 0}};
        ::poll(p, 3, signalled ? 1000 : 1);
        if (!signalled && ::access((dir + "/" + options.signal_when).c_str(), F_OK) == 0) {
            ::kill(pid, options.signal);
            signalled = true;
        }
        char buf[65536];
        if (p[0].revents) {
            ssize_t n = ::read(out[0], buf, sizeof buf);
            // A terminal's master side reports an error, not a zero read, once the child's side is
            // closed; both mean the end.
            if (n <= 0) out_open = false; else r.out.append(buf, static_cast<size_t>(n));
        }
        if (p[1].revents) {
            ssize_t n = ::read(err[0], buf, sizeof buf);
            if (n <= 0) err_open = false; else r.err.append(buf, static_cast<size_t>(n));
        }
        if (in_fd >= 0 && p[2].revents) {
            ssize_t n = ::write(in_fd, answers.data() + written, answers.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            // SIGPIPE is ignored, so a program that exits before reading everything gives a failed
            // write here instead of killing the tests.
            if (n < 0 || written == answers.size()) { ::close(in_fd); in_fd = -1; }
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) { ::kill(pid, SIGKILL); break; }
    }
    if (in_fd >= 0) ::close(in_fd);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run killed by the timeout gives 128 + 9 = 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    struct stat st;
    // The pipe carried nothing in this case; a device is not a regular file and leaves out empty.
    if (!options.stdout_path.empty() && ::stat(options.stdout_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::ifstream f(options.stdout_path, std::ios::binary);
        r.out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (options.merged) r.console = r.out;
    return r;
}
