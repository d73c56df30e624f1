// bench: times the converter's two fix-search paths on generated surveys, in one run.
//   1. the literal re-read of the GPS log for every trace against the indexed search, on the same
//      survey (N = 20,000 layer lines, M = 20,000 fixes at 1 s), and their ratio;
//   2. the indexed search's time per layer line and peak memory at N = 200,000 for M = 2,000,
//      20,000 and 200,000 fixes.
// Usage: bench LAYGPS_PATHS [--quick]   (--quick: a tenth of the sizes)
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
        std::fprintf(stderr, "usage: bench LAYGPS_PATHS [--quick]\n");
        return 2;
    }
    char resolved[4096];
    std::string program = ::realpath(argv[1], resolved) ? resolved : argv[1];
    long scale = argc > 2 && std::strcmp(argv[2], "--quick") == 0 ? 10 : 1;
    char base[] = "/tmp/laygps-bench-XXXXXX";
    if (!::mkdtemp(base)) return 1;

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
    }
    std::system(("rm -rf " + std::string(base)).c_str());
    return 0;
}
