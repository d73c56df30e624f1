// laygps-pos against gpsbabel on a 10 Hz day's NMEA log (864,000 epochs of GGA and RMC, about
// 140 MB, written once into the folder given): the wall time of each, their ratio, and
// laygps-pos's peak memory, from the kernel's accounting of each run (wait4); then the latency
// from an interrupt (SIGINT) to the end of a run, sent while the log is read and while the records
// are written.
// Usage: bench_pos LAYGPS_POS FOLDER [RUNS]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void sentence(FILE* f, const char* body) {
    unsigned sum = 0;
    for (const char* p = body; *p; ++p) sum ^= static_cast<unsigned char>(*p);
    std::fprintf(f, "$%s*%02X\r\n", body, sum);
}

// A walk at 10 Hz through a day, RTK fixed with a float epoch now and then.
bool write_log(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    char body[160];
    for (long i = 0; i < 864000; ++i) {
        long cs = i * 10;  // hundredths of the day
        int h = static_cast<int>(cs / 360000), m = static_cast<int>(cs / 6000 % 60);
        double s = static_cast<double>(cs % 6000) / 100;
        double lat_min = 27.5 + static_cast<double>(i % 100000) * 1e-5, lon_min = 11.25 + static_cast<double>(i % 70000) * 1e-5;
        std::snprintf(body, sizeof body, "GNGGA,%02d%02d%05.2f,45%010.7f,N,009%010.7f,E,%d,14,0.7,%.3f,M,47.5,M,1.0,0000", h,
                      m, s, lat_min, lon_min, i % 50 ? 4 : 5, 120 + static_cast<double>(i % 1000) / 100);
        sentence(f, body);
        std::snprintf(body, sizeof body, "GNRMC,%02d%02d%05.2f,A,45%010.7f,N,009%010.7f,E,0.4,45.0,120524,,,R", h, m, s,
                      lat_min, lon_min);
        sentence(f, body);
    }
    return std::fclose(f) == 0;
}

struct Run {
    double seconds;
    long peak_kb;
    int status;
};

Run run(const std::vector<std::string>& argv, const std::string& dir) {
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::freopen("/dev/null", "w", stdout);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {s, ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

struct Interrupted {
    double latency;  // seconds from the interrupt to the end of the run
    int status;
    bool left;       // a file of the run left behind
};

// Runs laygps-pos on the log and interrupts it: after the given delay, or, with delay < 0, once
// its temporary .pos exists (the records being written).
Interrupted interrupt(const std::string& program, const std::string& dir, double delay) {
    const std::string part = dir + "/day10hz.pos.part";
    std::remove(part.c_str());
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        ::execl(program.c_str(), program.c_str(), "day10hz.nmea", "day10hz.pos", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (delay >= 0 ? since >= delay : ::access(part.c_str(), F_OK) == 0) break;
        if (::waitpid(pid, &status, WNOHANG) == pid) return {0, WIFEXITED(status) ? WEXITSTATUS(status) : 128, false};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    ::waitpid(pid, &status, 0);
    const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    bool left = false;
    for (const char* f : {"/day10hz.pos.part", "/day10hz-pos.txt.part"}) left = left || ::access((dir + f).c_str(), F_OK) == 0;
    return {latency, WIFEXITED(status) ? WEXITSTATUS(status) : 128, left};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_pos LAYGPS_POS FOLDER [RUNS]\n");
        return 2;
    }
    char* whole = ::realpath(argv[1], nullptr);
    if (!whole) {
        std::fprintf(stderr, "bench_pos: no program %s\n", argv[1]);
        return 2;
    }
    std::string program = whole, dir = argv[2];
    std::free(whole);
    int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    ::mkdir(dir.c_str(), 0777);
    std::string log = dir + "/day10hz.nmea";
    struct stat st;
    if (::stat(log.c_str(), &st) != 0) {
        std::printf("writing the 10 Hz day's log %s ...\n", log.c_str());
        std::fflush(stdout);
        if (!write_log(log) || ::stat(log.c_str(), &st) != 0) return 1;
    }
    std::printf("log: 864000 epochs of GGA and RMC, %.1f MB\n", static_cast<double>(st.st_size) / 1e6);
    std::vector<double> ours, theirs;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        Run r = run({program, "day10hz.nmea", "day10hz.pos"}, dir);
        if (r.status != 0) {
            std::fprintf(stderr, "laygps-pos ended with status %d\n", r.status);
            return 1;
        }
        ours.push_back(r.seconds);
        peak = std::max(peak, r.peak_kb);
    }
    bool have_gpsbabel = ::access("/usr/bin/gpsbabel", X_OK) == 0;
    for (int i = 0; have_gpsbabel && i < std::min(runs, 2); ++i) {
        Run r = run({"gpsbabel", "-t", "-i", "nmea", "-f", "day10hz.nmea", "-o", "unicsv", "-F", "day10hz.csv"}, dir);
        theirs.push_back(r.seconds);
    }
    std::printf("laygps-pos: median %.2f s over %d runs, peak memory %.1f MB (goal: at most 64 MB)\n", median(ours), runs,
                static_cast<double>(peak) / 1024);
    if (have_gpsbabel) {
        double ratio = median(ours) / median(theirs);
        std::printf("gpsbabel -t -i nmea -o unicsv: median %.2f s; laygps-pos takes %.3f of its time (goal: at most 0.2)\n",
                    median(theirs), ratio);
    } else {
        std::printf("gpsbabel not installed: no ratio (apt-get install gpsbabel)\n");
    }
    // The interrupt: while the log is read (0.3 s in), and while the records are written.
    const struct {
        const char* when;
        double delay;
    } moments[] = {{"while the log is read", 0.3}, {"while the records are written", -1}};
    for (const auto& m : moments) {
        Interrupted i = interrupt(program, dir, m.delay);
        std::printf("interrupt %s: the run ended %.1f ms after it, status %d (goal: 255), %s\n", m.when, i.latency * 1000,
                    i.status, i.left ? "a temporary file left behind" : "nothing left behind");
    }
    return 0;
}
