#include "site_generator.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gnss/utm.h"
#include "splitmix.h"

namespace {

// The base point, the area's south-western corner, and the fixed scale that makes local metres
// latitude and longitude there (about the metres a degree at 45 degrees north).
constexpr double kBaseLat = 45.0, kBaseLon = 9.0;
constexpr double kMetresPerDegreeLat = 111132.0, kMetresPerDegreeLon = 78846.0;
constexpr UtmZone kZone{32, true};
constexpr long kLogBegin = 8 * 360000;  // the receiver's first fix, 08:00:00.00 UTC, in hundredths
constexpr double kLeadIn = 200;         // seconds standing at the start before walking off
constexpr double kLeadOut = 60;         // seconds standing at the end of the last profile
constexpr double kSlowest = 0.85, kFastest = 1.15;  // a profile's pace, against the plan's speed


// A straight stretch of the GPS antenna's walk at an even pace (or standing, when its ends meet).
struct Leg {
    double t0, t1;          // UTC seconds after midnight
    double e0, n0, e1, n1;  // local metres
};

struct Walk {
    std::vector<Leg> legs;
    double t = 0, e = 0, n = 0;  // where and when the last leg ends
    void go(double e1, double n1, double speed) {
        const double seconds = std::hypot(e1 - e, n1 - n) / speed;
        legs.push_back({t, t + seconds, e, n, e1, n1});
        t += seconds, e = e1, n = n1;
    }
    void stand(double seconds) {
        legs.push_back({t, t + seconds, e, n, e, n});
        t += seconds;
    }
};

// The local position of the walk at UTC time t (seconds), the legs being in time order.
void walk_at(const Walk& w, double t, double& e, double& n) {
    auto leg = std::lower_bound(w.legs.begin(), w.legs.end(), t, [](const Leg& l, double v) { return l.t1 < v; });
    if (leg == w.legs.end()) --leg;
    const double u = leg->t1 > leg->t0 ? std::clamp((t - leg->t0) / (leg->t1 - leg->t0), 0.0, 1.0) : 0.0;
    e = leg->e0 + (leg->e1 - leg->e0) * u;
    n = leg->n0 + (leg->n1 - leg->n0) * u;
}

void local_to_geographic(double e, double n, double& lat, double& lon) {
    lat = kBaseLat + n / kMetresPerDegreeLat;
    lon = kBaseLon + e / kMetresPerDegreeLon;
}

// A place in every frame the truths give.
struct Place {
    double lat, lon, e, n;
};

Place place_of(double local_e, double local_n) {
    Place p;
    local_to_geographic(local_e, local_n, p.lat, p.lon);
    utm_forward(kZone, p.lat, p.lon, p.e, p.n);
    return p;
}

bool save(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

std::string with_checksum(const char* body) {
    unsigned sum = 0;
    for (const char* c = body; *c; ++c) sum ^= static_cast<unsigned char>(*c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return std::string("$") + body + tail;
}

// A GGA and an RMC sentence of a fix at hundredths h after midnight UTC.
void append_fix(std::string& log, long h, double lat, double lon, double altitude, const SiteTruth& truth) {
    char when[32], lat_text[24], lon_text[24], body[200];
    std::snprintf(when, sizeof when, "%02ld%02ld%02ld.%02ld", h / 360000, h / 6000 % 60, h / 100 % 60, h % 100);
    const int la = static_cast<int>(lat), lo = static_cast<int>(lon);
    std::snprintf(lat_text, sizeof lat_text, "%02d%010.7f", la, (lat - la) * 60);
    std::snprintf(lon_text, sizeof lon_text, "%03d%010.7f", lo, (lon - lo) * 60);
    std::snprintf(body, sizeof body, "GPGGA,%s,%s,N,%s,E,4,12,0.8,%.3f,M,47.000,M,1.0,0000", when, lat_text, lon_text, altitude);
    log += with_checksum(body);
    std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,N,%s,E,1.9,0.0,%02d%02d%02d,,,R", when, lat_text, lon_text, truth.day,
                  truth.month, truth.year % 100);
    log += with_checksum(body);
}

// Runs program in dir with the given arguments and standard input, its output thrown away; its
// exit status, or -1 when it could not be run or did not exit.
int run_in(const std::string& dir, const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    int in[2];
    if (::pipe(in) != 0) return -1;
    // The answers are a few bytes: they fit the pipe whole before the program starts.
    const bool fed = ::write(in[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(in[1]);
    if (!fed) { ::close(in[0]); return -1; }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) { ::close(in[0]); return -1; }
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One profile: its straight line in local metres and the pace it is walked at.
struct Profile {
    double e0, n0, e1, n1;
    double speed;
    double t_start = 0;  // UTC seconds when the GPS antenna is at its start
};

// The radar's antenna stays on a profile's line, and so do the GPS log's whole seconds around it
// and around the GPS antenna, for every trace: a margin at both ends of each line, in metres.
double line_margin(const SitePlan& plan) { return std::fabs(plan.offset) + 2 * plan.speed * kFastest + 0.5; }

// The side of the square area, the length of every line: the traces at the fastest pace, the margins.
double area_side(const SitePlan& plan) {
    return static_cast<double>(plan.traces - 1) * plan.trace_step / 100.0 * plan.speed * kFastest + 2 * line_margin(plan) + 0.5;
}

std::string profile_name(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02d", k);
    return name;
}

}  // namespace

double site_ground(const SitePlan& p, const SiteTruth& truth, double e, double n) {
    const double x = e - truth.centre_e, y = n - truth.centre_n;
    return p.g0 + p.gx * x + p.gy * y + p.gc * (x * x + y * y);
}

double site_depth(const SitePlan& p, const SiteTruth& truth, int layer, double e, double n) {
    const double x = e - truth.centre_e, y = n - truth.centre_n;
    if (layer == 1) return p.a + p.b * x + p.c * y;
    const double dx = x - p.px, dy = y - p.py;
    return p.e + p.f * (dx * dx + dy * dy);
}

SitePlan site_plan_for(int profiles, long picks) {
    SitePlan plan;
    plan.profiles = profiles;
    plan.traces = std::max(2L, picks / 2 / std::max(1, profiles));
    plan.trace_step = 2;
    plan.truths = false;
    const double scale = std::min(1.0, 60 / area_side(plan));  // against the 60 m or so of the default site
    plan.b *= scale, plan.c *= scale, plan.px /= scale, plan.py /= scale;
    plan.f *= scale * scale, plan.gc *= scale * scale;
    return plan;
}

bool write_site(const std::string& dir, const SitePlan& plan, SiteTruth& truth, std::string& why) {
    truth = SiteTruth{};
    SplitMix rnd{plan.seed * 0x2545F4914F6CDD1Dull + 43};
    const double margin = line_margin(plan), side = area_side(plan);
    truth.side = side;
    const Place centre = place_of(side / 2, side / 2);
    truth.centre_e = centre.e, truth.centre_n = centre.n;

    // The profiles: east-west lines first, then north-south ones, each the other way from the one
    // before it, every line shifted across by up to a metre.
    const int across = (plan.profiles + 1) / 2, along = plan.profiles - across;
    std::vector<Profile> profiles;
    for (int i = 0; i < across; ++i) {
        const double n = side * (i + 1) / (across + 1) + (rnd.unit() * 2 - 1);
        const double speed = plan.speed * (kSlowest + (kFastest - kSlowest) * rnd.unit());
        profiles.push_back(i % 2 == 0 ? Profile{0, n, side, n, speed} : Profile{side, n, 0, n, speed});
    }
    for (int j = 0; j < along; ++j) {
        const double e = side * (j + 1) / (along + 1) + (rnd.unit() * 2 - 1);
        const double speed = plan.speed * (kSlowest + (kFastest - kSlowest) * rnd.unit());
        profiles.push_back(j % 2 == 0 ? Profile{e, 0, e, side, speed} : Profile{e, side, e, 0, speed});
    }

    // The walk: standing south-west of the area, then to each profile's start and along it.
    Walk walk;
    walk.t = kLogBegin / 100.0, walk.e = -15, walk.n = -15;
    walk.stand(kLeadIn);
    for (Profile& p : profiles) {
        walk.go(p.e0, p.n0, plan.speed);
        p.t_start = walk.t;
        walk.go(p.e1, p.n1, p.speed);
    }
    walk.stand(kLeadOut);

    // Each profile's first trace on the first hundredth once the GPS antenna is the margin into the
    // line, on the radar's clock.
    for (const Profile& p : profiles)
        truth.first_stamp.push_back(static_cast<long>(std::ceil((p.t_start + margin / p.speed) * 100)) + truth.clock_shift * 100);
    if (plan.outage_seconds > 0 && plan.outage_profile >= 1 && plan.outage_profile <= plan.profiles) {
        const long middle = truth.first_stamp[static_cast<size_t>(plan.outage_profile - 1)] - truth.clock_shift * 100 +
                            plan.traces / 2 * plan.trace_step;
        truth.outage_begin = middle / 100 * 100;
        truth.outage_end = truth.outage_begin + plan.outage_seconds * 100L;
    }

    // The receiver's log of the whole day.
    const long fix_step = 100 / std::max(1, plan.nmea_rate);
    truth.log_begin = kLogBegin;
    truth.log_end = kLogBegin + static_cast<long>(std::floor((walk.t - kLogBegin / 100.0) * 100)) / fix_step * fix_step;
    std::string nmea;
    for (long h = truth.log_begin; h <= truth.log_end; h += fix_step) {
        if (h >= truth.outage_begin && h < truth.outage_end) continue;
        double e, n;
        walk_at(walk, h / 100.0, e, n);
        const Place at = place_of(e, n);
        append_fix(nmea, h, at.lat, at.lon, site_ground(plan, truth, at.e, at.n) + plan.antenna, truth);
    }
    if (!save(dir + "/day.nmea", nmea)) { why = "day.nmea: cannot write it"; return false; }
    std::string().swap(nmea);

    // Each profile's radar data file and layer file, and the truth of its picks.
    const long record = plan.lungbin + 4;
    std::string bin, lay;
    char line[160];
    for (size_t k = 0; k < profiles.size(); ++k) {
        const Profile& p = profiles[k];
        const std::string name = profile_name(static_cast<int>(k + 1));
        truth.names.push_back(name);
        const double length = std::hypot(p.e1 - p.e0, p.n1 - p.n0);
        const double ue = (p.e1 - p.e0) / length, un = (p.n1 - p.n0) / length;
        const long first_utc = truth.first_stamp[k] - truth.clock_shift * 100;
        bin.assign(158 + static_cast<size_t>(plan.traces) * static_cast<size_t>(record), '\0');
        lay.clear();
        for (int i = 1; i <= 10; ++i) lay += "preamble " + std::to_string(i) + "\r\n";
        lay += "n,strato,scan,twt(ns),amp,\r\n";
        Place gps_first{};
        for (long t = 0; t < plan.traces; ++t) {
            const long utc = first_utc + t * plan.trace_step, stamp = utc + truth.clock_shift * 100;
            char* at = bin.data() + 158 + t * record;
            at[0] = static_cast<char>(stamp / 360000), at[1] = static_cast<char>(stamp / 6000 % 60);
            at[2] = static_cast<char>(stamp / 100 % 60), at[3] = static_cast<char>(stamp % 100);
            // Along the line: the GPS antenna where the walk is, the radar's offset m behind it.
            const double s = (utc / 100.0 - p.t_start) * p.speed;
            const Place gps = place_of(p.e0 + ue * s, p.n0 + un * s);
            const Place radar = place_of(p.e0 + ue * (s - plan.offset), p.n0 + un * (s - plan.offset));
            if (t == 0) gps_first = gps;
            for (int layer = 1; layer <= 2; ++layer) {
                const double twt_exact = 2 * site_depth(plan, truth, layer, radar.e, radar.n) / plan.velocita;
                char twt_text[32];
                std::snprintf(twt_text, sizeof twt_text, "%.6f", twt_exact);
                const long id = 2 * t + layer;
                std::snprintf(line, sizeof line, "%ld,L%d,%ld,%s,%ld,\r\n", id, layer, t, twt_text,
                              static_cast<long>(100 + rnd.next() % 900));
                lay += line;
                if (!plan.truths) continue;
                SitePick pick;
                pick.profile = static_cast<int>(k + 1);
                pick.line = id + 1;
                pick.layer = layer;
                pick.trace = t;
                pick.stamp = stamp;
                pick.utc = utc / 100.0;
                pick.gps_lat = gps.lat, pick.gps_lon = gps.lon, pick.gps_e = gps.e, pick.gps_n = gps.n;
                pick.radar_lat = radar.lat, pick.radar_lon = radar.lon, pick.radar_e = radar.e, pick.radar_n = radar.n;
                pick.distance = std::hypot(gps.e - gps_first.e, gps.n - gps_first.n);
                pick.twt = std::strtod(twt_text, nullptr);
                pick.depth = plan.velocita * pick.twt / 2;
                pick.ground = site_ground(plan, truth, radar.e, radar.n);
                pick.elevation = pick.ground - pick.depth;
                truth.picks.push_back(pick);
            }
        }
        if (!save(dir + "/" + name + ".bin", bin)) { why = name + ".bin: cannot write it"; return false; }
        if (!save(dir + "/" + name + ".lay", lay)) { why = name + ".lay: cannot write it"; return false; }
    }
    std::string().swap(bin);
    std::string().swap(lay);

    // The GPS log on the radar's clock, then each profile converted with a GPS step of 1.
    if (plan.pos_program.empty() || plan.converter_program.empty()) return true;
    int status = run_in(dir, plan.pos_program, {"--scarto", "+01:00", "day.nmea", "day.pos"}, "");
    if (status != 0) { why = "laygps-pos ended with status " + std::to_string(status); return false; }
    for (const std::string& name : truth.names) {
        status = run_in(dir, plan.converter_program, {},
                        name + "\n" + name + "\nday\n16.7\n1\n" + std::to_string(plan.lungbin) + "\n");
        if (status != 0) { why = "the converter ended with status " + std::to_string(status) + " on " + name; return false; }
    }
    return true;
}
