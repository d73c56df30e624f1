// Fuzz target: a whole run. The input is split at "@@@@\n" into the typed parameter answers, the
// radar data file, the layer file and the GPS log (a missing part: no such file); each run is a
// child process, since a run ends its process by design. A finding is a crash, a sanitizer report,
// an exit status other than 0 or 1, a run that does not end within the bound, or a difference
// between the indexed fix search and the literal re-read of the GPS log.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "formats/layer_file.h"
#include "formats/position_file.h"
#include "run/console.h"
#include "run/conversion_loop.h"

extern "C" const char* __asan_default_options() { return "exitcode=86:detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:exitcode=87:print_stacktrace=1"; }

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int kBoundSeconds = 20;
const char* kFiles[] = {"f.bin", "f.lay", "f.pos"};

std::string dir_in_use;

void remove_work_dir() {
    std::string cmd = "rm -rf '" + dir_in_use + "'";
    if (std::system(cmd.c_str()) != 0) {}
}

std::string work_dir() {
    if (dir_in_use.empty()) {
        char templ[] = "/tmp/laygps-fuzz-XXXXXX";
        if (!::mkdtemp(templ)) std::abort();
        dir_in_use = templ;
        std::atexit(remove_work_dir);
    }
    return dir_in_use;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void put(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
    int status;
    std::string console, out, log;
};

[[noreturn]] void finding(const char* what, const Outcome& o) {
    std::fprintf(stderr, "whole run: %s (status %d)\n--- console\n%s\n", what, o.status, o.console.c_str());
    __builtin_trap();
}

Outcome run_once(const std::string& dir, const std::string& typed, SearchPath path) {
    for (const char* f : {"f.out", "f.log", "console.txt"}) ::unlink((dir + "/" + f).c_str());
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(125);
        int null_in = ::open("/dev/null", O_RDONLY);
        int console = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null_in, 0);
        ::dup2(console, 1);
        ::dup2(console, 2);
        console_set_input(typed);
        run_converter(path);
    }
    Outcome o;
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(kBoundSeconds)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            o.status = -1;
            o.console = slurp(dir + "/console.txt");
            finding("the run did not end within the bound", o);
        }
        ::usleep(200);
    }
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.console = slurp(dir + "/console.txt");
    o.out = slurp(dir + "/f.out");
    o.log = slurp(dir + "/f.log");
    if (o.status != 0 && o.status != 1) finding("exit status other than 0 or 1", o);
    return o;
}

// The runs happen in child processes, whose coverage does not reach the fuzzer; reading the two
// text files here as well steers it towards inputs that the readers take in different ways.
void read_in_process(const std::vector<std::string>& parts) {
    if (parts.size() > 2) {
        ConversionRun run;
        ts_open_memory(run.stream, parts[2]);
        read_layer_header(run);
        for (size_t n = 0; n <= parts[2].size(); ++n) {
            read_layer_line(run);
            if (run.stream.eof) break;
            (void)round_trace_number(run.dist);
        }
    }
    if (parts.size() > 3) {
        TextStream s;
        ts_open_memory(s, parts[3]);
        for (size_t n = 0; n <= parts[3].size() && !s.eof; ++n) (void)parse_fix(s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (size_t p = 0;;) {
        size_t q = input.find("@@@@\n", p);
        if (q == std::string::npos) { parts.push_back(input.substr(p)); break; }
        parts.push_back(input.substr(p, q - p));
        p = q + 5;
    }
    read_in_process(parts);
    const std::string dir = work_dir();
    for (size_t i = 0; i < 3; ++i) {
        std::string path = dir + "/" + kFiles[i];
        ::unlink(path.c_str());
        if (i + 1 < parts.size()) put(path, parts[i + 1]);
    }
    // The names are fixed so that no input can make a run write outside its folder.
    std::string typed = "f\nf\nf\n" + parts[0];
    Outcome indexed = run_once(dir, typed, SearchPath::indexed);
    // The literal re-read costs layer lines x log length: compare on the inputs where it is cheap.
    size_t lay_lines = parts.size() > 2 ? static_cast<size_t>(std::count(parts[2].begin(), parts[2].end(), '\n')) : 0;
    size_t pos_size = parts.size() > 3 ? parts[3].size() : 0;
    if (lay_lines * pos_size < 4000000) {
        Outcome rescan = run_once(dir, typed, SearchPath::rescan);
        if (rescan.status != indexed.status || rescan.console != indexed.console || rescan.out != indexed.out ||
            rescan.log != indexed.log)
            finding("the indexed search and the re-read differ", indexed);
    }
    return 0;
}
