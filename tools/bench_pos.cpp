// laygps-pos measured: the logs it is timed on are written once into the folder given, each a walk
// (tools/bench_walk.h).
//  - The UTM projection's cost per record on a 1 Hz day (bench_utm), and the whole run's on the
//    day's NMEA log, each beside an earlier build's (make bench builds 9f18342's), in turns.
//  - The whole run beside gpsbabel doing the same work, on NMEA, GPX and IGC logs of 110,000 s at
//    1 Hz with four short outages: gpsbabel -t -i FORMAT -f LOG -x interpolate,time=1
//    -o unicsv,grid=utm, one UTM record a second too, run with TZ=UTC in its environment (without
//    a zone it looks the local one up for every time it handles, four times slower). Best of the
//    runs, taken in turns.
//  - laygps-pos's peak memory on a 10 Hz day (the kernel's accounting, wait4), and the latency from
//    an interrupt (SIGINT) to the end of a run, sent while that log is read and while the records
//    are written.
// Usage: bench_pos LAYGPS_POS FOLDER [--runs N] [--utm BENCH_UTM]
//                  [--earlier NAME EARLIER_LAYGPS_POS EARLIER_BENCH_UTM]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_walk.h"

namespace {

// ---- The logs ----

constexpr int64_t kDay = 86400;
constexpr int64_t kStart = 6 * 3600;         // the long logs begin at 06:00:00 UTC on 12/05/2024
constexpr int64_t kLongSeconds = 110000;     // and end the next day at 12:33:19
// Four outages of 30 s in the long logs: no sentence, point or record in them.
bool in_outage(int64_t s) {
    for (int64_t at : {9000, 31000, 64000, 97000})
        if (s >= at && s < at + 30) return true;
    return false;
}

// ddmm.mmmmmmm (or dddmm.mmmmmmm) of an angle of the walk (positive).
void nmea_angle(char* out, size_t size, double degrees, int width) {
    const int whole = static_cast<int>(degrees);
    std::snprintf(out, size, "%0*d%010.7f", width, whole, (degrees - whole) * 60);
}

// The checksum is the XOR of the characters between the dollar sign and the asterisk, both left
// out, written as two upper-case hex digits. A body of "AB" gives 0x41 ^ 0x42 = 0x03 and the line
// "$AB*03".
void sentence(FILE* f, const char* body) {
    unsigned sum = 0;
    for (const char* p = body; *p; ++p) sum ^= static_cast<unsigned char>(*p);
    std::fprintf(f, "$%s*%02X\r\n", body, sum);
}

// An NMEA log of GGA and RMC at rate epochs a second, from 00:00:00 for a day (long false), or
// the long log from kStart with its outages; RTK fixed, with a float epoch now and then.
bool write_nmea(const std::string& path, int rate, bool long_log) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const int64_t epochs = (long_log ? kLongSeconds : kDay) * rate;
    char body[200], lat[32], lon[32];
    for (int64_t i = 0; i < epochs; ++i) {
        const int64_t since = i / rate;  // seconds from the log's start
        if (long_log && in_outage(since)) continue;
        const int64_t s = (long_log ? kStart : 0) + since;
        const int64_t cs = s * 100 + i % rate * 100 / rate;  // hundredths of the day, from the first day's midnight
        const int day = 12 + static_cast<int>(s / kDay);
        const int64_t c = cs % (kDay * 100);
        const int h = static_cast<int>(c / 360000), m = static_cast<int>(c / 6000 % 60);
        const double sec = static_cast<double>(c % 6000) / 100;
        const WalkPoint p = walk_at(static_cast<double>(i) / rate);
        nmea_angle(lat, sizeof lat, p.lat, 2);
        nmea_angle(lon, sizeof lon, p.lon, 3);
        std::snprintf(body, sizeof body, "GNGGA,%02d%02d%05.2f,%s,N,%s,E,%d,14,0.7,%.3f,M,47.5,M,1.0,0000", h, m, sec, lat,
                      lon, i % 50 ? 4 : 5, p.alt);
        sentence(f, body);
        std::snprintf(body, sizeof body, "GNRMC,%02d%02d%05.2f,A,%s,N,%s,E,2.3,90.0,%02d0524,,,R", h, m, sec, lat, lon, day);
        sentence(f, body);
    }
    return std::fclose(f) == 0;
}

// The long log as a GPX track: a point a second, with its height and time.
bool write_gpx(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<gpx version=\"1.1\" creator=\"bench_pos\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                    " <trk>\n  <name>rilievo</name>\n  <trkseg>\n");
    for (int64_t since = 0; since < kLongSeconds; ++since) {
        if (in_outage(since)) continue;
        const int64_t s = kStart + since, c = s % kDay;
        const WalkPoint p = walk_at(static_cast<double>(since));
        std::fprintf(f,
                     "   <trkpt lat=\"%.8f\" lon=\"%.8f\">\n    <ele>%.3f</ele>\n"
                     "    <time>2024-05-%02dT%02d:%02d:%02dZ</time>\n    <sat>14</sat>\n   </trkpt>\n",
                     p.lat, p.lon, p.alt, 12 + static_cast<int>(s / kDay), static_cast<int>(c / 3600),
                     static_cast<int>(c / 60 % 60), static_cast<int>(c % 60));
    }
    std::fprintf(f, "  </trkseg>\n </trk>\n</gpx>\n");
    return std::fclose(f) == 0;
}

// The long log as an IGC recorder without a barometer writes it: the date once (HFDTE), then a B
// record a second, its minutes in thousandths, the pressure altitude 0 (with one, gpsbabel would
// make two tracks of the records, a pressure altitude's and a GNSS altitude's).
bool write_igc(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "AXXXBENCH\r\nHFDTE120524\r\nHFFXA010\r\nHFPLTPILOTINCHARGE:rilievo\r\nHFGPS:bench\r\n");
    for (int64_t since = 0; since < kLongSeconds; ++since) {
        if (in_outage(since)) continue;
        const int64_t c = (kStart + since) % kDay;
        const WalkPoint p = walk_at(static_cast<double>(since));
        const int lat = static_cast<int>(p.lat), lon = static_cast<int>(p.lon);
        std::fprintf(f, "B%02d%02d%02d%02d%05dN%03d%05dEA00000%05d\r\n", static_cast<int>(c / 3600),
                     static_cast<int>(c / 60 % 60), static_cast<int>(c % 60), lat,
                     static_cast<int>((p.lat - lat) * 60000 + 0.5), lon, static_cast<int>((p.lon - lon) * 60000 + 0.5),
                     static_cast<int>(p.alt + 0.5));
    }
    return std::fclose(f) == 0;
}

// The log at path, written by write when it is not there yet; its size in MB, or -1.
double ensure_log(const std::string& path, bool (*write)(const std::string&)) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        std::printf("writing %s ...\n", path.c_str());
        std::fflush(stdout);
        if (!write(path) || ::stat(path.c_str(), &st) != 0) return -1;
    }
    return static_cast<double>(st.st_size) / 1e6;
}

bool write_day_1hz(const std::string& p) { return write_nmea(p, 1, false); }
bool write_day_10hz(const std::string& p) { return write_nmea(p, 10, false); }
bool write_long_nmea(const std::string& p) { return write_nmea(p, 1, true); }

// ---- The runs ----

struct Run {
    double seconds;
    long peak_kb;
    int status;
};

// Runs argv in dir, its standard output to /dev/null (and its standard error, quiet), with TZ=UTC
// when utc.
Run run(const std::vector<std::string>& argv, const std::string& dir, bool utc = false) {
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (utc) ::setenv("TZ", "UTC", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {s, ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

// The lines of a file less its first (a header): the records written.
long records_of(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    long lines = 0;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) lines += std::count(buf, buf + n, '\n');
    std::fclose(f);
    return lines - 1;
}

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

std::string absolute(const std::string& path) {
    char* whole = ::realpath(path.c_str(), nullptr);
    if (!whole) return "";
    std::string s = whole;
    std::free(whole);
    return s;
}

// ---- The projection alone, beside an earlier build ----

// Runs a bench_utm: its nanoseconds a record, or -1.
double utm_cost(const std::string& program, int rounds, const std::string& millimetres) {
    std::fflush(stdout);
    const std::string command = "'" + program + "' " + std::to_string(rounds) + " '" + millimetres + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    char line[64] = "";
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    const int status = ::pclose(p);
    return got && status == 0 ? std::atof(line) : -1;
}

// The records whose millimetres differ between two bench_utm's files, or -1.
long millimetres_differing(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    long differ = -1;
    if (fa && fb) {
        differ = 0;
        int64_t ra[2], rb[2];
        while (std::fread(ra, sizeof ra, 1, fa) == 1) {
            if (std::fread(rb, sizeof rb, 1, fb) != 1) return -1;
            differ += ra[0] != rb[0] || ra[1] != rb[1];
        }
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return differ;
}

struct Earlier {
    std::string name = "an earlier commit", pos, utm;  // the commit, its laygps-pos and its bench_utm ("" when not built)
};

void bench_projection(const std::string& utm, const Earlier& earlier, const std::string& dir, int runs) {
    if (!executable(utm)) {
        std::printf("the projection: no bench_utm built\n");
        return;
    }
    double ours = 1e30, theirs = 1e30;
    const bool both = executable(earlier.utm);
    for (int i = 0; i < runs; ++i) {  // in turns, two rounds a run
        double c = utm_cost(utm, 2, dir + "/utm-ours.mm");
        if (c < 0) {
            std::printf("the projection: bench_utm failed\n");
            return;
        }
        ours = std::min(ours, c);
        if (both) {
            c = utm_cost(earlier.utm, 2, dir + "/utm-earlier.mm");
            if (c >= 0) theirs = std::min(theirs, c);
        }
    }
    if (!both || theirs > 1e29) {
        std::printf("the projection on a 1 Hz day (86400 records, zone 32N): %.2f \xc2\xb5s a record; no build of %s to set "
                    "beside it\n",
                    ours / 1000, earlier.name.c_str());
        return;
    }
    const long differ = millimetres_differing(dir + "/utm-ours.mm", dir + "/utm-earlier.mm");
    std::printf("the projection on a 1 Hz day (86400 records, zone 32N): %.2f \xc2\xb5s a record, %s's %.2f \xc2\xb5s: "
                "%.3f of its cost (goal: at most 0.1); eastings or northings whose millimetre differs: %ld\n",
                ours / 1000, earlier.name.c_str(), theirs / 1000, ours / theirs, differ);
}

// The whole run on the 1 Hz day's NMEA log, beside the earlier build's laygps-pos.
void bench_day(const std::string& program, const Earlier& earlier, const std::string& dir, int runs) {
    const double mb = ensure_log(dir + "/day1hz.nmea", write_day_1hz);
    if (mb < 0) return;
    const bool both = executable(earlier.pos);
    double ours = 1e30, theirs = 1e30;
    for (int i = 0; i < runs; ++i) {
        Run r = run({program, "day1hz.nmea", "day1hz.pos"}, dir);
        if (r.status != 0) {
            std::printf("laygps-pos ended with status %d on day1hz.nmea\n", r.status);
            return;
        }
        ours = std::min(ours, r.seconds);
        if (both) {
            r = run({earlier.pos, "day1hz.nmea", "day1hz-earlier.pos"}, dir);
            if (r.status == 0) theirs = std::min(theirs, r.seconds);
        }
    }
    const double per = ours / kDay * 1e6;
    if (!both || theirs > 1e29) {
        std::printf("laygps-pos on the 1 Hz day's NMEA log (86400 epochs of GGA and RMC, %.1f MB): %.2f \xc2\xb5s a record; "
                    "no laygps-pos of %s to set beside it\n",
                    mb, per, earlier.name.c_str());
        return;
    }
    std::printf("laygps-pos on the 1 Hz day's NMEA log (86400 epochs of GGA and RMC, %.1f MB): %.2f \xc2\xb5s a record, %s's "
                "%.2f \xc2\xb5s: %.3f of its time\n",
                mb, per, earlier.name.c_str(), theirs / kDay * 1e6, ours / theirs);
}

// ---- Beside gpsbabel ----

void bench_gpsbabel(const std::string& program, const std::string& dir, int runs) {
    const bool have = ::system("command -v gpsbabel >/dev/null 2>&1") == 0;
    if (!have) std::printf("gpsbabel not installed: laygps-pos alone (apt-get install gpsbabel)\n");
    const struct {
        const char *title, *file, *format;
        bool (*write)(const std::string&);
    } logs[] = {
        {"NMEA, GGA and RMC", "long.nmea", "nmea", write_long_nmea},
        {"GPX, trkpt", "long.gpx", "gpx", write_gpx},
        {"IGC, B records", "long.igc", "igc", write_igc},
    };
    std::printf("beside gpsbabel -t -i FORMAT -f LOG -x interpolate,time=1 -o unicsv,grid=utm, run with TZ=UTC, on logs of "
                "%ld s at 1 Hz with four outages of 30 s (best of %d, in turns):\n",
                static_cast<long>(kLongSeconds), runs);
    for (const auto& l : logs) {
        const double mb = ensure_log(dir + "/" + l.file, l.write);
        if (mb < 0) return;
        const std::string pos = std::string(l.file).substr(0, std::strlen(l.file) - std::strlen(l.format) - 1) + "-" +
                                l.format + ".pos";
        const std::string csv = std::string(l.file) + ".csv";
        double ours = 1e30, theirs = 1e30;
        for (int i = 0; i < runs; ++i) {
            Run r = run({program, l.file, pos}, dir);
            if (r.status != 0) {
                std::printf("  laygps-pos ended with status %d on %s\n", r.status, l.file);
                return;
            }
            ours = std::min(ours, r.seconds);
            if (!have) continue;
            r = run({"gpsbabel", "-t", "-i", l.format, "-f", l.file, "-x", "interpolate,time=1", "-o", "unicsv,grid=utm",
                     "-F", csv},
                    dir, true);
            if (r.status != 0) {
                std::printf("  gpsbabel ended with status %d on %s\n", r.status, l.file);
                return;
            }
            theirs = std::min(theirs, r.seconds);
        }
        const long ours_records = records_of(dir + "/" + pos);
        if (!have) {
            std::printf("  %s (%.1f MB): laygps-pos %.3f s, %ld records\n", l.title, mb, ours, ours_records);
            continue;
        }
        std::printf("  %s (%.1f MB): laygps-pos %.3f s, gpsbabel %.3f s, %ld and %ld records: %.3f of its time (goal: at most 1)\n",
                    l.title, mb, ours, theirs, ours_records, records_of(dir + "/" + csv), ours / theirs);
    }
}

// ---- Memory and interrupts, on the 10 Hz day ----

struct Interrupted {
    double latency;  // seconds from the interrupt to the end of the run
    int status;
    bool left;       // a file of the run left behind
};

// Runs laygps-pos on the 10 Hz log and interrupts it: after the given delay, or, with delay < 0,
// once its temporary .pos exists (the records being written).
Interrupted interrupt(const std::string& program, const std::string& dir, double delay) {
    const std::string part = dir + "/day10hz.pos.part";
    std::remove(part.c_str());
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(126);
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

bool bench_memory_and_interrupts(const std::string& program, const std::string& dir) {
    const double mb = ensure_log(dir + "/day10hz.nmea", write_day_10hz);
    if (mb < 0) return false;
    Run r = run({program, "day10hz.nmea", "day10hz.pos"}, dir);
    if (r.status != 0) {
        std::printf("laygps-pos ended with status %d on day10hz.nmea\n", r.status);
        return false;
    }
    std::printf("laygps-pos on a 10 Hz day's NMEA log (864000 epochs of GGA and RMC, %.1f MB): %.2f s, peak memory %.1f MB "
                "(goal: at most 64 MB)\n",
                mb, r.seconds, static_cast<double>(r.peak_kb) / 1024);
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
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_pos LAYGPS_POS FOLDER [--runs N] [--utm BENCH_UTM] "
                             "[--earlier NAME EARLIER_LAYGPS_POS EARLIER_BENCH_UTM]\n");
        return 2;
    }
    const std::string program = absolute(argv[1]), dir = argv[2];
    if (program.empty()) {
        std::fprintf(stderr, "bench_pos: no program %s\n", argv[1]);
        return 2;
    }
    int runs = 3;
    std::string utm;
    Earlier earlier;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--utm" && i + 1 < argc) {
            utm = absolute(argv[++i]);
        } else if (a == "--earlier" && i + 3 < argc) {
            earlier.name = argv[++i];
            earlier.pos = absolute(argv[++i]);
            earlier.utm = absolute(argv[++i]);
        } else {
            std::fprintf(stderr, "bench_pos: what is %s?\n", argv[i]);
            return 2;
        }
    }
    ::mkdir(dir.c_str(), 0777);
    bench_projection(utm, earlier, dir, runs);
    bench_day(program, earlier, dir, runs);
    bench_gpsbabel(program, dir, runs);
    return bench_memory_and_interrupts(program, dir) ? 0 : 1;
}
