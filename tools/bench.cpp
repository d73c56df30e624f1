// bench: times the converter's two fix-search paths on generated surveys, in one run.
//   1. the literal re-read of the GPS log for every trace against the indexed search, on the same
//      survey (N = 20,000 layer lines, M = 20,000 fixes at 1 s), and their ratio;
//   2. the indexed search's time per layer line and peak memory at N = 200,000 for M = 2,000,
//      20,000 and 200,000 fixes;
//   3. the conversion against its bytes, on N = 200,000 lines with GPS at 1 s and lungbin 16: the
//      run on a pseudo-terminal (80 x 25) against the run piped to a file, system calls per layer
//      line (strace), the piped run against cat of the same input and output bytes, and the peak
//      memory of a layer file that is one 300 MB line;
//   4. the size of the map page laygps-mappa makes of the N = 200,000 survey of table 2, and its
//      time and peak memory on an output table of 1,000,000 lines against the table's size (at
//      most twice the table plus 32 MiB).
// The times of the last table are the best of seven runs, taken in turns; the others are one run.
// Usage: bench LAYGPS_PATHS [--quick] [--bytes]   (--quick: a tenth of the sizes; --bytes: the last table only)
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <pty.h>
#include <poll.h>
#include <unistd.h>

#include "survey_generator.h"

namespace {

struct Timing {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the converter in dir on the survey, answers on a file, console to /dev/null.
Timing run(const std::string& program, const std::string& dir, const SurveyPlan& plan, const char* path) {
    std::string answers = dir + "/answers.txt";
    FILE* f = std::fopen(answers.c_str(), "w");
    std::fputs(survey_answers(plan, plan.step).c_str(), f);
    std::fclose(f);
    double start = now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int in = ::open("answers.txt", O_RDONLY), out = ::open("/dev/null", O_WRONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execl(program.c_str(), program.c_str(), path, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru;
    ::wait4(pid, &status, 0, &ru);
    Timing t;
    t.seconds = now() - start;
    t.peak_kib = ru.ru_maxrss;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

// Runs the converter in dir with its standard output and error on a new pseudo-terminal of 80 x 25
// (drained as a terminal would), answers from a file.
Timing run_on_terminal(const std::string& program, const std::string& dir, const SurveyPlan& plan) {
    std::string answers = dir + "/answers.txt";
    FILE* f = std::fopen(answers.c_str(), "w");
    std::fputs(survey_answers(plan, plan.step).c_str(), f);
    std::fclose(f);
    struct winsize ws = {25, 80, 0, 0};
    int master = -1;
    double start = now();
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int in = ::open("answers.txt", O_RDONLY);
        ::dup2(in, 0);
        ::execl(program.c_str(), program.c_str(), "--indexed", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0 && errno != EINTR) break;
    }
    int status = 0;
    struct rusage ru;
    ::wait4(pid, &status, 0, &ru);
    ::close(master);
    Timing t;
    t.seconds = now() - start;
    t.peak_kib = ru.ru_maxrss;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

double seconds_of(const std::string& command) {
    double start = now();
    if (std::system(command.c_str()) != 0) return -1;
    return now() - start;
}

// System calls of one run, counted by strace; -1 when strace is missing.
long count_system_calls(const std::string& program, const std::string& dir) {
    std::string counts = dir + "/strace.txt";
    std::string command = "cd " + dir + " && strace -f -c -o " + counts + " " + program +
                          " --indexed <answers.txt >/dev/null 2>&1";
    if (std::system("command -v strace >/dev/null 2>&1") != 0 || std::system(command.c_str()) < 0) return -1;
    FILE* f = std::fopen(counts.c_str(), "r");
    if (!f) return -1;
    char line[512];
    long total = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (!std::strstr(line, "total")) continue;
        double pct, secs;
        long usecs, calls;
        if (std::sscanf(line, "%lf %lf %ld %ld", &pct, &secs, &usecs, &calls) == 4) total = calls;
        else if (std::sscanf(line, "%lf %lf %ld", &pct, &secs, &calls) == 3) total = calls;
    }
    std::fclose(f);
    return total;
}

std::string make_survey(const std::string& base, const SurveyPlan& plan, const char* name) {
    std::string dir = base + "/" + name;
    ::mkdir(dir.c_str(), 0755);
    write_survey(dir, plan);
    return dir;
}

long count_lines(const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f) return 0;
    long n = 0;
    for (int c; (c = std::fgetc(f)) != EOF;) n += c == '\n';
    std::fclose(f);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench LAYGPS_PATHS [--quick] [--bytes]\n");
        return 2;
    }
    char resolved[4096];
    std::string program = ::realpath(argv[1], resolved) ? resolved : argv[1];
    long scale = 1;
    bool bytes_only = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) scale = 10;
        else if (std::strcmp(argv[i], "--bytes") == 0) bytes_only = true;
    }
    char base[] = "/tmp/laygps-bench-XXXXXX";
    if (!::mkdtemp(base)) return 1;

    if (!bytes_only) {
    SurveyPlan cmp;
    cmp.lines = 20000 / scale;
    cmp.fixes = 20000 / scale;
    cmp.step = 1;
    std::string dir = make_survey(base, cmp, "compare");
    std::printf("survey N = %ld layer lines, M = %ld fixes at %d s\n", cmp.lines, cmp.fixes, cmp.step);
    Timing indexed = run(program, dir, cmp, "--indexed");
    std::string indexed_out = dir + "/indexed.out";
    std::rename((dir + "/survey.out").c_str(), indexed_out.c_str());
    Timing rescan = run(program, dir, cmp, "--rescan");
    bool same = std::system(("cmp -s " + indexed_out + " " + dir + "/survey.out").c_str()) == 0;
    std::printf("  re-read path   %10.3f s   (status %d)\n", rescan.seconds, rescan.status);
    std::printf("  indexed path   %10.3f s   (status %d)\n", indexed.seconds, indexed.status);
    std::printf("  ratio          %10.1f x   output tables %s, %ld lines\n", rescan.seconds / indexed.seconds,
                same ? "identical" : "DIFFER", count_lines(indexed_out));

    std::printf("\nindexed path, N = %ld layer lines, fixes at 1 s\n", 200000 / scale);
    std::string last_survey;
    std::printf("  %10s %14s %16s %12s\n", "M fixes", "time (s)", "per line (us)", "peak (MiB)");
    for (long m : {2000L, 20000L, 200000L}) {
        SurveyPlan big;
        big.lines = 200000 / scale;
        big.fixes = m / scale;
        big.step = 1;
        std::string d = make_survey(base, big, ("m" + std::to_string(m)).c_str());
        Timing t = run(program, d, big, "--indexed");
        long lines = count_lines(d + "/survey.out") - 1;
        std::printf("  %10ld %14.3f %16.3f %12.1f   (status %d, %ld lines converted)\n", big.fixes, t.seconds,
                    t.seconds / static_cast<double>(big.lines) * 1e6, static_cast<double>(t.peak_kib) / 1024.0,
                    t.status, lines);
        if (m == 200000L) last_survey = d;
    }
    // The map of the longest of these surveys: its page is to stay within 5 MB.
    std::string mappa = program.substr(0, program.find_last_of('/') + 1) + "laygps-mappa";
    int mapped = std::system(("cd '" + last_survey + "' && '" + mappa + "' survey survey >/dev/null 2>&1").c_str());
    struct stat page, geojson;
    if (mapped == 0 && ::stat((last_survey + "/survey.html").c_str(), &page) == 0 &&
        ::stat((last_survey + "/survey.geojson").c_str(), &geojson) == 0)
        std::printf("\nmap of the N = %ld survey: page %.2f MB (at most 5 MB), GeoJSON %.1f MB\n", 200000 / scale,
                    static_cast<double>(page.st_size) / 1e6, static_cast<double>(geojson.st_size) / 1e6);
    else
        std::printf("\nmap of the N = %ld survey: laygps-mappa failed\n", 200000 / scale);
    // laygps-mappa on an output table of a million lines, three layers, without its log.
    {
        const long lines = 1000000 / scale;
        std::string dir = std::string(base) + "/mappa";
        ::mkdir(dir.c_str(), 0755);
        FILE* out = std::fopen((dir + "/big.out").c_str(), "w");
        std::fputs("Layer id,scan,twt(ns),amp,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n", out);
        for (long i = 0; i < lines; ++i) {
            double t = 36000 + i * 0.05;
            int sec = static_cast<int>(t);
            std::fprintf(out, "%ld,L%ld,%ld,%.2f,%d,%d,%d,%d,%10.3f,%10.3f,%13.9f,%13.9f,%8.3f,%5.3f\r\n", i + 1, i % 3 + 1, i,
                         10.0 + i % 7, sec / 3600, sec / 60 % 60, sec % 60, static_cast<int>((t - sec) * 100),
                         500000 + i * 0.01, 5000000 + i * 0.02, 45 + i * 1e-7, 9 + i * 1e-7, 120.0, i / 16.7);
        }
        std::fclose(out);
        struct stat table;
        ::stat((dir + "/big.out").c_str(), &table);
        double start = now();
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(mappa.c_str(), mappa.c_str(), "big", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        struct rusage ru;
        ::wait4(pid, &status, 0, &ru);
        double seconds = now() - start, table_mib = static_cast<double>(table.st_size) / (1 << 20);
        double peak_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;
        std::printf("laygps-mappa on %ld lines (%.1f MiB): %.2f s, peak %.1f MiB (at most %.1f MiB), status %d\n", lines,
                    table_mib, seconds, peak_mib, 2 * table_mib + 32, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    }

    SurveyPlan bytes_plan;
    bytes_plan.lines = 200000 / scale;
    bytes_plan.fixes = 200000 / scale;
    bytes_plan.step = 1;
    bytes_plan.lungbin = 16;
    std::string b = make_survey(base, bytes_plan, "bytes");
    std::printf("\nthe conversion against its bytes, N = %ld layer lines, GPS at 1 s, lungbin 16\n", bytes_plan.lines);
    // The three timings are taken in turns, seven times, and the best of each kept: on a shared
    // machine whose speed drifts, each then meets the same spells of it.
    std::string cat = "cd " + b + " && cat survey.bin survey.lay survey.pos survey.out survey.log >cat.copy";
    Timing piped = run(program, b, bytes_plan, "--indexed");
    Timing terminal = run_on_terminal(program, b, bytes_plan);
    double cat_seconds = seconds_of(cat);
    for (int i = 1; i < 7; ++i) {
        Timing p = run(program, b, bytes_plan, "--indexed");
        if (p.seconds < piped.seconds) piped = p;
        Timing t = run_on_terminal(program, b, bytes_plan);
        if (t.seconds < terminal.seconds) terminal = t;
        cat_seconds = std::min(cat_seconds, seconds_of(cat));
    }
    std::printf("  piped to a file         %8.3f s   (status %d)\n", piped.seconds, piped.status);
    std::printf("  on a terminal (80x25)   %8.3f s   %.2f x the piped run\n", terminal.seconds,
                terminal.seconds / piped.seconds);
    long calls = count_system_calls(program, b);
    if (calls < 0) std::printf("  system calls            (strace not found: apt-get install strace)\n");
    else std::printf("  system calls            %8ld     %.4f per layer line\n", calls,
                     static_cast<double>(calls) / static_cast<double>(bytes_plan.lines));
    std::printf("  cat of the same bytes   %8.3f s   the piped run takes %.1f x as long\n", cat_seconds,
                piped.seconds / cat_seconds);

    // A layer file that is one line of 300 MB (no line end at all): it becomes the header.
    const long long line_bytes = 300000000LL / scale;
    {
        FILE* lay = std::fopen((b + "/survey.lay").c_str(), "w");
        std::string chunk(1 << 20, 'x');
        std::fputs("1,L1,5,", lay);
        for (long long left = line_bytes; left > 0; left -= static_cast<long long>(chunk.size()))
            std::fwrite(chunk.data(), 1, static_cast<size_t>(std::min<long long>(left, chunk.size())), lay);
        std::fclose(lay);
    }
    Timing long_line = run(program, b, bytes_plan, "--indexed");
    std::printf("  one line of %lld MB      %8.3f s   peak %.1f MiB, %.2f x the line\n", line_bytes / 1000000,
                long_line.seconds, static_cast<double>(long_line.peak_kib) / 1024.0,
                static_cast<double>(long_line.peak_kib) * 1024.0 / static_cast<double>(line_bytes));

    std::system(("rm -rf " + std::string(base)).c_str());
    return 0;
}
