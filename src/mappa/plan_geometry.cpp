// The plan's geometry: the local scale, the far-off picks, the track, and distances on the scale.
#include <algorithm>
#include <cmath>

#include "mappa/plan_geometry.h"

double float_step(double v) {
    v = std::fabs(v);
    if (!(v >= 1.1754943508222875e-38)) return 1.401298464324817e-45;
    if (!std::isfinite(v)) return v;
    int e;
    std::frexp(v, &e);  // v = m * 2^e with m in [0.5, 1)
    return std::ldexp(1.0, e - 24);
}

double cos_degrees(double degrees) {
    constexpr double kPi = 3.14159265358979323846;
    if (!std::isfinite(degrees)) return 1;
    double a = std::fmod(std::fabs(degrees), 360.0);
    if (a > 180) a = 360 - a;
    double sign = 1;
    if (a > 90) { a = 180 - a; sign = -1; }
    double r = a * kPi / 180, r2 = r * r, sum = 0;
    for (int k = 11; k >= 1; --k) sum = 1 - r2 / ((2.0 * k - 1) * (2.0 * k)) * sum;
    return sign * sum;
}

double metres_between(double lat, double lon, double to_lat, double to_lon) {
    double c = cos_degrees(to_lat);
    double dx = (lon - to_lon) * kMetresPerDegree * c, dy = (lat - to_lat) * kMetresPerDegree;
    return std::sqrt(dx * dx + dy * dy);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void choose_plan_coordinates(SurveyMap& map) {
    for (const LogRecord& r : map.log) map.map_coordinates = map.map_coordinates || r.x != 0 || r.y != 0;
    if (map.log.empty())
        for (const Pick& p : map.picks)
            map.map_coordinates = map.map_coordinates || (p.readable && (p.x != 0 || p.y != 0));
}

void plan_of(const SurveyMap& map, double lat, double lon, double x, double y, double& px, double& py) {
    if (map.map_coordinates) {
        px = x;
        py = y;
        return;
    }
    px = (lon - map.ref_lon) * kMetresPerDegree * cos_degrees(map.ref_lat);
    py = (lat - map.ref_lat) * kMetresPerDegree;
}

void plan_of(const SurveyMap& map, const Pick& p, double& px, double& py) { plan_of(map, p.lat, p.lon, p.x, p.y, px, py); }

// The plan's coordinates of every pick, and those far from all the others: more than twenty times
// as far from the middle as nine picks in ten are, and more than a kilometre. One wild value then
// cannot stretch the scale, and eastings of 1.5 or 2.5 million are as good as any.
void place_on_plan(SurveyMap& map) {
    std::vector<double> lat, lon;
    for (const Pick& p : map.picks)
        if (p.placed) { lat.push_back(p.lat); lon.push_back(p.lon); }
    if (lat.empty())
        for (const LogRecord& r : map.log) { lat.push_back(r.lat); lon.push_back(r.lon); }
    map.ref_lat = median(std::move(lat));  // their room given back before the plan's own is taken
    map.ref_lon = median(std::move(lon));
    std::vector<double> xs, ys;
    for (Pick& p : map.picks) {
        if (!p.placed) continue;
        double px, py;
        plan_of(map, p, px, py);
        if (std::isfinite(px) && std::isfinite(py)) { xs.push_back(px); ys.push_back(py); }
    }
    double mx = median(xs), my = median(ys);
    std::vector<double> far;
    far.reserve(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) far.push_back(std::max(std::fabs(xs[i] - mx), std::fabs(ys[i] - my)));
    double nine_in_ten = 0;
    if (!far.empty()) {
        size_t k = far.size() * 9 / 10;
        std::nth_element(far.begin(), far.begin() + static_cast<std::ptrdiff_t>(k), far.end());
        nine_in_ten = far[k];
    }
    double limit = std::max(20 * nine_in_ten, 1000.0);
    for (Pick& p : map.picks) {
        if (!p.placed) continue;
        double px, py;
        plan_of(map, p, px, py);
        double d = std::max(std::fabs(px - mx), std::fabs(py - my));
        p.wild = !(d <= limit) || !(std::fabs(px) <= 1e12 && std::fabs(py) <= 1e12);
        if (p.wild && p.doubt == Doubt::none) p.doubt = Doubt::off_scale;
    }
}

bool on_track(const SurveyMap& map, size_t i) {
    const LogRecord& r = map.log[i];
    bool shown = map_can_show(r.lat, r.lon);
    if (!shown || !map.span_known) return shown;
    double margin = std::max(60.0, 10 * map.step);
    return r.time >= map.span_first - margin && r.time <= map.span_last + margin;
}
