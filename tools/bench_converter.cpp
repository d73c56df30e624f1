// bench_converter: the converter on the million-line survey (a working day's GPS log at 1 s),
// today's build against an earlier one in the same run, with standard output on a pipe, on the
// null device and on a terminal (a pseudo-terminal of 80 x 25). For each: the processor cycles
// (perf stat; where the machine has no cycle counter, the processor time the system accounts,
// user and system), the best of seven runs taken in turns, the ratio of today's to the earlier
// build's, and the ratio to cat of the same input and output bytes; and whether the two builds
// wrote the same output table, match log and console text.
// Usage: bench_converter LAYGPS EARLIER_LAYGPS SURVEY_GEN DIR
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum class Sink { pipe, null, terminal };
const char* const kSinkNames[] = {"pipe", "null device", "terminal"};

bool perf_counts_cycles = false;
constexpr int kRuns = 7;  // of each build on each output, taken in turns: the best counts

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

double user_seconds = 0;  // of the last run, beside its cycles or processor seconds

// One run of argv in dir, standard input from input ("" for none), standard output on the sink
// (a pipe and a terminal are drained into console when it is given). The cycles, or the
// processor seconds, of the run; its user seconds in user_seconds.
double run_once(const std::vector<std::string>& argv, const std::string& dir, const std::string& input, Sink sink,
                std::string* console) {
    const std::string counts = dir + "/perf.txt";
    std::vector<std::string> command = argv;
    if (perf_counts_cycles) command.insert(command.begin(), {"perf", "stat", "-x,", "-e", "cycles", "-o", counts, "--"});
    int out[2] = {-1, -1};
    if (sink == Sink::pipe && ::pipe(out) != 0) std::exit(1);
    if (sink == Sink::terminal) {
        struct winsize ws = {25, 80, 0, 0};
        if (::openpty(&out[0], &out[1], nullptr, nullptr, &ws) != 0) std::exit(1);
    }
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int in = input.empty() ? ::open("/dev/null", O_RDONLY) : ::open(input.c_str(), O_RDONLY);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(sink == Sink::null ? null : out[1], 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (out[1] >= 0) ::close(out[1]);
    if (console) console->clear();
    if (out[0] >= 0) {
        char buf[1 << 16];
        for (;;) {
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            if (console) console->append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
    }
    int status;
    struct rusage ru;
    ::wait4(pid, &status, 0, &ru);
    user_seconds = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_converter: %s ended with status %d\n", argv[0].c_str(), status);
        std::exit(1);
    }
    if (perf_counts_cycles) {
        std::string text = read_file(counts);
        size_t at = text.find(",,cycles");
        if (at == std::string::npos) return 0;
        size_t from = text.rfind('\n', at);
        return std::strtod(text.c_str() + (from == std::string::npos ? 0 : from + 1), nullptr);
    }
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_converter LAYGPS EARLIER_LAYGPS SURVEY_GEN DIR\n");
        return 2;
    }
    auto absolute = [](const char* path) {
        char* r = ::realpath(path, nullptr);
        if (!r) {
            std::fprintf(stderr, "bench_converter: no %s\n", path);
            std::exit(2);
        }
        std::string s = r;
        std::free(r);
        return s;
    };
    const std::string today = absolute(argv[1]), earlier = absolute(argv[2]), gen = absolute(argv[3]);
    const std::string dir = argv[4];
    if (std::system(("mkdir -p " + dir).c_str()) != 0) return 1;
    perf_counts_cycles = std::system("perf stat -x, -e cycles -o /dev/null -- true >/dev/null 2>&1") == 0 &&
                         std::system("perf stat -x, -e cycles -- true 2>&1 | grep -q '^[0-9]'") == 0;
    const long lines = 1000000, fixes = 8 * 3600;  // a million picks over a working day at 1 s
    const std::string survey = absolute(dir.c_str()) + "/survey";
    struct stat st;
    if (::stat((survey + "/survey.lay").c_str(), &st) != 0) {
        std::string make = "mkdir -p " + survey + " && " + gen + " " + survey + " --lines " + std::to_string(lines) +
                           " --fixes " + std::to_string(fixes) + " --step 1 >/dev/null";
        if (std::system(make.c_str()) != 0) return 1;
    }
    const std::string answers = survey + "/answers.txt";
    {
        std::ofstream a(answers, std::ios::binary);
        a << "survey\nsurvey\nsurvey\n16.7\n1\n16\n";  // survey_gen's traces: 16 bytes of samples
    }
    const char* unit = perf_counts_cycles ? "cycles (perf stat)" : "processor seconds (no cycle counter here)";
    std::printf("the converter on %ld lines, GPS log of %ld fixes at 1 s; best of %d runs in turns, %s\n", lines, fixes,
                kRuns, unit);
    std::printf("  %-12s %14s %14s %8s %10s %10s %11s  same bytes\n", "stdout", "today", "earlier", "ratio", "today/cat",
                "earlier/cat", "user ratio");
    for (Sink sink : {Sink::pipe, Sink::null, Sink::terminal}) {
        double best[2] = {1e300, 1e300}, user[2] = {1e300, 1e300};
        std::string console[2], out[2], log[2];
        for (int round = 0; round < kRuns; ++round)
            for (int b = 0; b < 2; ++b) {
                double v = run_once({b == 0 ? today : earlier}, survey, answers, sink, &console[b]);
                best[b] = std::min(best[b], v);
                user[b] = std::min(user[b], user_seconds);
                out[b] = read_file(survey + "/survey.out");
                log[b] = read_file(survey + "/survey.log");
            }
        double cat = 1e300;
        for (int round = 0; round < kRuns; ++round)
            cat = std::min(cat, run_once({"cat", "survey.bin", "survey.lay", "survey.pos", "survey.out", "survey.log"},
                                         survey, "", sink, nullptr));
        // The console texts agree on a pipe; on a terminal the frames drawn depend on the clock.
        const bool same = out[0] == out[1] && log[0] == log[1] && (sink != Sink::pipe || console[0] == console[1]);
        std::printf("  %-12s %14.4g %14.4g %8.3f %10.2f %10.2f %11.3f  %s\n", kSinkNames[static_cast<int>(sink)], best[0],
                    best[1], best[0] / best[1], best[0] / cat, best[1] / cat, user[0] / user[1], same ? "yes" : "NO");
    }
    return 0;
}
