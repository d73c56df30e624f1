// bench_mappa: laygps-mappa on output tables of a million lines, against an earlier build of it and
// against cat of the same bytes: its time (the best of five runs, taken in turns) as a ratio to the
// earlier build's, whose goal is at most a half, and its peak memory beside the manual's promise of
// at most twice the table plus 32 MiB.
//   1. long lines (about 103 MB), three layers, with the match log of the conversion;
//   2. short lines (about 59 MB), without a match log;
//   3. with --site: a site of 40 profiles and a million picks (tools/site_generator's, converted by
//      the converter from laygps-pos's GPS log), mapped with --antenna, --offset and one GPS log for
//      all, against one table of a million picks of the same walk mapped alike (goal: at most 1.5
//      times) and within twice the tables plus 64 MiB; then with --velocita too, the layers'
//      surfaces made, its time and memory.
// Usage: bench_mappa LAYGPS_MAPPA [EARLIER_LAYGPS_MAPPA] DIR [--site LAYGPS LAYGPS_POS]
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "site_generator.h"

namespace {

struct Timing {
    double seconds = 1e30;
    long peak_kib = 0;
    int status = -1;
};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One run of a program in dir with its arguments ("big" when none), its output thrown away.
Timing run_once(const std::string& program, const std::string& dir, const std::vector<std::string>& args = {"big"}) {
    Timing t;
    std::fflush(stdout);  // nothing buffered for the child to write again
    double start = now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru;
    ::wait4(pid, &status, 0, &ru);
    t.seconds = now() - start;
    t.peak_kib = ru.ru_maxrss;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

void write_table(const std::string& dir, bool long_lines) {
    ::mkdir(dir.c_str(), 0755);
    FILE* out = std::fopen((dir + "/big.out").c_str(), "wb");
    FILE* log = long_lines ? std::fopen((dir + "/big.log").c_str(), "wb") : nullptr;
    if (!out || (long_lines && !log)) { std::perror(dir.c_str()); std::exit(1); }
    std::fputs("Layer id,scan,twt(ns),amp,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n", out);
    for (long i = 0; i < 1000000; ++i) {
        long c = 3600000 + i * 5;  // hundredths of the day, a trace every 0.05 s
        int h = static_cast<int>(c / 360000), m = static_cast<int>(c / 6000 % 60), s = static_cast<int>(c / 100 % 60),
            hs = static_cast<int>(c % 100);
        if (long_lines) {
            std::fprintf(out, "%ld,L%ld,%ld,%.2f,%d,%d,%d,%d,%10.3f,%10.3f,%13.9f,%13.9f,%8.3f,%5.3f\r\n", i + 1, i % 3 + 1, i,
                         10.0 + i % 7, h, m, s, hs, 500000 + i * 0.01, 5000000 + i * 0.02, 45 + i * 1e-7, 9 + i * 1e-7, 120.0,
                         i / 16.7);
            std::fprintf(log, "%2d %2i %2i %2i %2i =%2d %2d %2d %10.3f %10.3f %10.3f %10.3f %10.3f \r\n",
                         static_cast<int>(static_cast<short>(i)), h, m, s, hs, h, m, s, 45.0, 9.0, 0.0, 45.0, 9.0);
        } else {
            std::fprintf(out, "%ld,L,%ld,1,%d,%d,%d,%d,%ld.0,%ld.0,45.%03ld,9.%03ld,1.0,%ld.0\r\n", i % 9, i, h, m, s, hs,
                         i % 1000, i % 777, i % 999, i % 997, i % 100);
        }
    }
    std::fclose(out);
    if (log) std::fclose(log);
}

double cat_seconds(const std::string& dir) {
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
        double start = now();
        if (std::system(("cat '" + dir + "'/big.* >/dev/null").c_str()) != 0) return -1;
        best = std::min(best, now() - start);
    }
    return best;
}

// A site of so many profiles and a million picks, made once in base/NAME; false when it could not be.
bool make_site(const std::string& dir, int profiles, const std::string& converter, const std::string& pos_program,
               SitePlan& plan, SiteTruth& truth) {
    ::mkdir(dir.c_str(), 0755);
    plan = site_plan_for(profiles, 1000000);
    plan.converter_program = converter;
    plan.pos_program = pos_program;
    std::string why;
    if (write_site(dir, plan, truth, why)) return true;
    std::printf("%s: could not be made: %s\n", dir.c_str(), why.c_str());
    return false;
}

Timing best_of_five(const std::string& program, const std::string& dir, const std::vector<std::string>& args) {
    Timing best;
    for (int round = 0; round < 5; ++round) {
        Timing t = run_once(program, dir, args);
        best.seconds = std::min(best.seconds, t.seconds);
        best.peak_kib = std::max(best.peak_kib, t.peak_kib);
        best.status = t.status;
    }
    return best;
}

// The site: made once, then mapped five times, the best time beside that of one table of a million
// picks from the same walk, mapped with the same options (and beside the million long lines').
void bench_site(const std::string& mappa, const std::string& converter, const std::string& pos_program,
                const std::string& base, double long_seconds) {
    // Every option of the picks' values but the velocity, whose surfaces are timed on their own after.
    const std::vector<std::string> options = {"--antenna", "1.8", "--offset", "1.2", "--gps", "day.pos"};
    SitePlan plan, one_plan;
    SiteTruth truth, one_truth;
    const std::string dir = base + "/site", one_dir = base + "/site-one";
    if (!make_site(one_dir, 1, converter, pos_program, one_plan, one_truth) ||
        !make_site(dir, 40, converter, pos_program, plan, truth))
        return;
    std::vector<std::string> one_args = options;
    one_args.push_back(one_truth.names.front());
    const Timing one = best_of_five(mappa, one_dir, one_args);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--sito", "sito"});
    double tables = 0;
    for (const std::string& name : truth.names) {
        args.push_back(name);
        struct stat table;
        if (::stat((dir + "/" + name + ".out").c_str(), &table) == 0) tables += static_cast<double>(table.st_size);
    }
    const double mib = tables / (1 << 20), promise = 2 * mib + 64;
    const Timing best = best_of_five(mappa, dir, args);
    const double ratio = best.seconds / one.seconds, peak = static_cast<double>(best.peak_kib) / 1024;
    std::printf("a site of %zu profiles, %ld picks (%.1f MiB of tables), --antenna, --offset, one GPS log for all:\n",
                truth.names.size(), plan.traces * 2 * static_cast<long>(truth.names.size()), mib);
    std::printf("  %-34s %10s %10.2f%s\n", "", "seconds", best.seconds, best.status == 0 ? "" : "  (failed)");
    std::printf("  %-34s %10s %10.2f%s  (%ld picks in one table, the same options)\n", "", "one table", one.seconds,
                one.status == 0 ? "" : "  (failed)", one_plan.traces * 2);
    std::printf("  %-34s %10s %10.2f  of one table's time (goal: at most 1.5): %s\n", "", "ratio", ratio,
                ratio <= 1.5 ? "within" : "OVER");
    std::printf("  %-34s %10s %10.2f  of the million long lines' time\n", "", "", best.seconds / long_seconds);
    // With a velocity too: the depths, and every layer's surface, each profile's and the site's.
    args.insert(args.begin(), {"--velocita", "0.1"});
    const Timing deep = best_of_five(mappa, dir, args);
    std::printf("  %-34s %10s %10.2f%s  with --velocita: the depths and the layers' surfaces, %.1f MiB at the peak\n", "",
                "seconds", deep.seconds, deep.status == 0 ? "" : "  (failed)", static_cast<double>(deep.peak_kib) / 1024);
    std::printf("  %-34s %10s %10.1f  MiB of at most %.1f (twice the tables plus 64 MiB): %s\n", "", "peak", peak,
                promise, peak <= promise ? "within" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    std::string converter, pos_program;
    if (argc >= 6 && std::string(argv[argc - 3]) == "--site") {
        converter = argv[argc - 2];
        pos_program = argv[argc - 1];
        argc -= 3;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_mappa LAYGPS_MAPPA [EARLIER_LAYGPS_MAPPA] DIR [--site LAYGPS LAYGPS_POS]\n");
        return 2;
    }
    // The programs by absolute paths: each runs in the table's folder.
    auto absolute = [](const char* path) {
        char* full = ::realpath(path, nullptr);
        std::string p = full ? full : path;
        std::free(full);
        return p;
    };
    std::vector<std::string> programs = {absolute(argv[1])};
    if (argc > 3) programs.push_back(absolute(argv[2]));
    const std::string base = argv[argc - 1];
    ::mkdir(base.c_str(), 0755);
    std::printf("laygps-mappa on a million lines: best of five runs taken in turns, peak memory\n");
    std::printf("  %-34s %10s %10s %10s %10s\n", "table", "program", "seconds", "peak MiB", "promise");
    bool fast = true, small = true;
    double long_seconds = 0;
    for (bool long_lines : {true, false}) {
        const std::string dir = base + (long_lines ? "/long" : "/short");
        write_table(dir, long_lines);
        struct stat table;
        ::stat((dir + "/big.out").c_str(), &table);
        const double mib = static_cast<double>(table.st_size) / (1 << 20);
        std::vector<Timing> best(programs.size());
        for (int round = 0; round < 5; ++round)
            for (size_t k = 0; k < programs.size(); ++k) {
                Timing t = run_once(programs[k], dir);
                best[k].seconds = std::min(best[k].seconds, t.seconds);
                best[k].peak_kib = std::max(best[k].peak_kib, t.peak_kib);
                best[k].status = t.status;
            }
        char name[80];
        std::snprintf(name, sizeof name, "%s (%.1f MiB%s)", long_lines ? "long lines" : "short lines", mib,
                      long_lines ? ", with its log" : "");
        const double promise = 2 * mib + 32;
        for (size_t k = 0; k < programs.size(); ++k)
            std::printf("  %-34s %10s %10.2f %10.1f %10.1f%s\n", k == 0 ? name : "", k == 0 ? "this" : "earlier",
                        best[k].seconds, static_cast<double>(best[k].peak_kib) / 1024, promise,
                        best[k].status == 0 ? "" : "  (failed)");
        if (programs.size() > 1) {
            const double ratio = best[0].seconds / best[1].seconds;
            std::printf("  %-34s %10s %10.2f  (goal: at most 0.5)\n", "", "ratio", ratio);
            fast = fast && ratio <= 0.5;
        }
        if (long_lines) long_seconds = best[0].seconds;
        const double peak = static_cast<double>(best[0].peak_kib) / 1024;
        std::printf("  %-34s %10s %10.1f  MiB of at most %.1f (twice the table plus 32 MiB): %s\n", "", "peak", peak,
                    promise, peak <= promise ? "within" : "OVER");
        small = small && peak <= promise && best[0].status == 0;
        std::printf("  %-34s %10s %10.3f\n", "", "cat", cat_seconds(dir));
    }
    if (programs.size() > 1)
        std::printf("both tables at most half the earlier build's time: %s\n", fast ? "yes" : "NO");
    std::printf("both tables within twice the table plus 32 MiB: %s\n", small ? "yes" : "NO");
    if (!converter.empty()) bench_site(programs[0], absolute(converter.c_str()), absolute(pos_program.c_str()), base, long_seconds);
    return 0;
}
