// The survey check: where the GPS log puts every pick, interpolated in full time between the two
// records that bracket its trace time, against where the output table has it; and what the survey
// shows as a whole. The converter's own method (seconds only, the step answered at the prompt) is
// what is being checked, so nothing here reuses its search.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "gnss/gnss_fix.h"
#include "gnss/log_times.h"
#include "gnss/midnight.h"
#include "gnss/text_fields.h"
#include "mappa/survey_map.h"
#include "matching/start_search.h"
#include "textio/format.h"

namespace {

constexpr double kDay = 86400;

// A span of seconds in microseconds, as the rules of gnss/ count them.
int64_t micros(double seconds) { return std::llround(seconds * 1e6); }

// One coordinate of the table agrees with the log's when it lies within two float steps of its own
// value (the converter reads each coordinate of the fixes into single precision, interpolates it
// on its own and rounds the result: three roundings of half a step), plus the printed decimals.
bool agrees_in(double table, double expected, double printed) {
    return std::fabs(table - expected) <= 2 * float_step(std::max(std::fabs(table), std::fabs(expected))) + printed;
}
bool agrees(double table_a, double table_b, double expected_a, double expected_b, double printed) {
    return agrees_in(table_a, expected_a, printed) && agrees_in(table_b, expected_b, printed);
}

// The step of some times in seconds, by the rule of the log's step (gnss/log_times.h): the median
// of the positive intervals between consecutive times; 0 when there are none.
double step_of_times(const std::vector<double>& times) {
    StepCount c;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1]) step_count(c, micros(times[i] - times[i - 1]));
    return c.intervals == 0 ? 0 : static_cast<double>(step_of(c)) / 1e6;
}

// The outage rule (gnss/log_times.h) of an interval and a step in seconds.
bool outage_of(double interval, double step) { return is_outage(micros(interval), micros(step)); }

// The days a trace time moves on from the one before it in the order of the trace numbers, by the
// trace times' midnight rule: 1 past a midnight, -1 for a jump ahead into the day before, else 0.
int trace_days_moved(double before, double clock) {
    const int64_t a = micros(before), b = micros(clock);
    return days_moved(a, b, kTraceMidnight) - days_moved(b, a, kTraceMidnight);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Seconds between two times of the day, across midnight the short way.
double apart(double a, double b) {
    double d = std::fmod(std::fabs(a - b), kDay);
    return d > kDay / 2 ? kDay - d : d;
}

// A JSON string: names are escaped (their bytes are the user's).
std::string quoted(const std::string& s) {
    std::string q = "\"";
    append_json_text(q, s);
    return q + "\"";
}
std::string integer(int64_t n) { return std::to_string(n); }
std::string decimals(double v, int places) {
    if (!std::isfinite(v)) return "null";
    return format_fixed(v, places);
}

void add(SurveyMap& map, std::string tipo, std::vector<std::pair<std::string, std::string>> figures,
         std::string text, std::string advice) {
    map.findings.push_back({std::move(tipo), std::move(figures), std::move(text), std::move(advice)});
}

// A pick within this of a fix is on that fix (the table's hundredths, and the log's decimals).
constexpr double kOnFix = 0.005;

// The days of the log that a trace's time of the day can fall on, and where the log measured.
struct Days {
    std::vector<double> starts;  // midnight of every day the log touches, as log times
    std::vector<size_t> begins;  // the first of each day's times, and the end of the last day's
    size_t last = 0;             // the day of the pick placed before
    size_t first = 0;            // the first day a pick goes on: the header's giorno's, else the log's first
    bool named = false;          // the header names the survey's day (--giorno): no day is in doubt
    double t0 = 0, t1 = 0;       // the log's first and last times
    // The log's times: the GPS log's records, or else the receiver's fixes, with their step.
    const std::vector<LogRecord>* log = nullptr;
    const std::vector<int64_t>* fixes = nullptr;
    double step = 0;
    // The picks whose time fits more than one day where the log measured, and those days (all the
    // days of the first kMostListed such picks: a survey's picks fit the same days).
    int64_t doubtful = 0;
    std::vector<bool> in_doubt;
    std::vector<size_t> fitting;  // the days a pick fits, reused from pick to pick
    bool fitting_known = false;
    double fitting_clock = 0;     // the time of the day they are of
    // Each day's reach: the times of the day where the log can have measured it, from its first
    // record to its last (from midnight, or to the next, where the log runs on across it).
    std::vector<double> reach_from, reach_to;
    // For a log of many days: the days the log measured in each minute of the day, in order, so that
    // a pick tries those alone.
    std::vector<std::vector<uint32_t>> by_minute;
};
constexpr size_t kDaysScanned = 64;  // days a pick tries one by one; beyond, through by_minute
constexpr int64_t kMostListed = 100;

// The days of a log's times, in order, those times in seconds after scale.
template <class Times>
Days days_of(const Times& times, double scale) {
    Days days;
    days.t0 = static_cast<double>(times.front()) * scale;
    days.t1 = static_cast<double>(times.back()) * scale;
    for (size_t i = 0; i < times.size(); ++i) {
        double midnight = std::floor(static_cast<double>(times[i]) * scale / kDay) * kDay;
        if (days.starts.empty() || days.starts.back() != midnight) {
            days.starts.push_back(midnight);
            days.begins.push_back(i);
        }
    }
    days.begins.push_back(times.size());
    days.in_doubt.assign(days.starts.size(), false);
    return days;
}

size_t first_after(const std::vector<LogRecord>& log, double time) {
    return static_cast<size_t>(std::upper_bound(log.begin(), log.end(), time,
                                                [](double t, const LogRecord& r) { return t < r.time; }) -
                               log.begin());
}

// Whether the log measured a time of day d: it lies on a record, or between two records no outage
// apart. Looked for among that day's records and their neighbours, so that a log of many days costs
// each day a search of its own records.
bool measured(const Days& days, size_t d, double t) {
    size_t lo = days.begins[d] > 0 ? days.begins[d] - 1 : 0;
    size_t hi = std::min(days.begins[d + 1] + 1, days.begins.back());
    if (!(t >= days.starts[d] && t < days.starts[d] + kDay)) lo = 0, hi = days.begins.back();  // a clock past a day
    double before, after;
    size_t j, n = hi;
    if (days.log) {
        const std::vector<LogRecord>& log = *days.log;
        j = static_cast<size_t>(std::upper_bound(log.begin() + static_cast<std::ptrdiff_t>(lo),
                                                 log.begin() + static_cast<std::ptrdiff_t>(hi), t,
                                                 [](double v, const LogRecord& r) { return v < r.time; }) -
                                log.begin());
        before = j > 0 ? log[j - 1].time : 0;
        after = j < n ? log[j].time : 0;
    } else {
        const std::vector<int64_t>& f = *days.fixes;
        j = static_cast<size_t>(std::upper_bound(f.begin() + static_cast<std::ptrdiff_t>(lo),
                                                 f.begin() + static_cast<std::ptrdiff_t>(hi), micros(t)) -
                                f.begin());
        before = j > 0 ? static_cast<double>(f[j - 1]) / 1e6 : 0;
        after = j < n ? static_cast<double>(f[j]) / 1e6 : 0;
    }
    if ((j > 0 && t - before <= kOnFix) || (j < n && after - t <= kOnFix)) return true;
    return j > 0 && j < n && !outage_of(after - before, days.step);
}

// The log's time n, in seconds.
double time_of(const Days& days, size_t n) {
    return days.log ? (*days.log)[n].time : static_cast<double>((*days.fixes)[n]) / 1e6;
}

// Each day's reach, once the log's times and step are known.
void find_reach(Days& days) {
    const size_t n = days.begins.back();
    days.reach_from.assign(days.starts.size(), 0);
    days.reach_to.assign(days.starts.size(), kDay);
    for (size_t d = 0; d < days.starts.size(); ++d) {
        const double first = time_of(days, days.begins[d]), last = time_of(days, days.begins[d + 1] - 1);
        if (days.begins[d] == 0 || outage_of(first - time_of(days, days.begins[d] - 1), days.step))
            days.reach_from[d] = first - days.starts[d] - kOnFix;
        if (days.begins[d + 1] == n || outage_of(time_of(days, days.begins[d + 1]) - last, days.step))
            days.reach_to[d] = last - days.starts[d] + kOnFix;
    }
}

// The minutes of the day that each day measured, for a log of many days: every record's moment and
// every interval between two records no outage apart, in each day it touches.
void index_minutes(Days& days) {
    if (days.starts.size() <= kDaysScanned) return;
    days.by_minute.assign(24 * 60, {});
    auto mark = [&](double a, double b) {
        for (double midnight = std::floor(a / kDay) * kDay; midnight <= b; midnight += kDay) {
            auto day = std::lower_bound(days.starts.begin(), days.starts.end(), midnight);
            if (day == days.starts.end() || *day != midnight) continue;
            const uint32_t d = static_cast<uint32_t>(day - days.starts.begin());
            const double from = std::max(a, midnight) - midnight, to = std::min(b, midnight + kDay) - midnight;
            for (int64_t m = static_cast<int64_t>(from / 60); m <= static_cast<int64_t>(to / 60) && m < 24 * 60; ++m) {
                std::vector<uint32_t>& list = days.by_minute[static_cast<size_t>(m)];
                if (list.empty() || list.back() != d) list.push_back(d);
            }
        }
    };
    const size_t n = days.begins.back();
    for (size_t i = 0; i < n; ++i) {
        stop_if_interrupted();
        const double t = time_of(days, i);
        mark(t - kOnFix, t + kOnFix);
        if (i + 1 < n && !outage_of(time_of(days, i + 1) - t, days.step)) mark(t, time_of(days, i + 1));
    }
}

// Places a trace's time of the day in the log's days, as the converter's search does: on the day
// of the pick before when the log measured it there, else on the first day where it did; where it
// did on none, on a day whose span holds it (in an outage), the pick before's first. From the
// header's giorno on, when it names one. A time that the log measured on more than one day is in
// doubt. False when no day holds it.
bool place_in_log(Days& days, double clock, double& time) {
    const size_t none = days.starts.size();
    auto within = [&](size_t d) { double t = days.starts[d] + clock; return t >= days.t0 && t <= days.t1; };
    auto fits = [&](size_t d) {
        return within(d) && clock >= days.reach_from[d] && clock <= days.reach_to[d] &&
               measured(days, d, days.starts[d] + clock);
    };
    std::vector<size_t>& fitting = days.fitting;
    const bool listing = days.doubtful < kMostListed;  // else two days are enough to tell a doubt
    if (!days.fitting_known || days.fitting_clock != clock) {  // the same time as the pick before: the same days
        fitting.clear();
        auto enough = [&] { return (!listing && fitting.size() >= 2) || (days.named && !fitting.empty()); };
        if (!days.by_minute.empty() && clock >= 0 && clock < kDay) {
            for (uint32_t d : days.by_minute[static_cast<size_t>(clock / 60)])
                if (!enough() && d >= days.first && fits(d)) fitting.push_back(d);
        } else {
            for (size_t d = days.first; d < none && !enough(); ++d)
                if (fits(d)) fitting.push_back(d);
        }
        days.fitting_known = true;
        days.fitting_clock = clock;
    }
    if (fitting.size() > 1 && !days.named) {
        if (listing)
            for (size_t d : fitting) days.in_doubt[d] = true;
        ++days.doubtful;
    }
    size_t chosen = fitting.empty() ? none : fitting.front();
    const bool last_usable = days.last >= days.first && days.last < none;
    if (chosen != none && last_usable && days.last != chosen &&
        (std::find(fitting.begin(), fitting.end(), days.last) != fitting.end() || fits(days.last)))
        chosen = days.last;
    if (chosen == none && last_usable && within(days.last)) chosen = days.last;
    for (size_t d = days.first; chosen == none && d < none; ++d)
        if (within(d)) chosen = d;
    if (chosen == none) return false;
    days.last = chosen;
    time = days.starts[chosen] + clock;
    return true;
}

// The header's giorno (--giorno: the survey's day on the radar's clock), among the log's days.
void name_the_day(const SurveyMap& map, Days& days) {
    const PosHeader h = pos_header_of(map.pos_header);
    int64_t day;
    if (!h.ours || h.day.empty() || !date_of_text(h.day, DateForm::dmy, day)) return;
    for (size_t d = 0; d < days.starts.size(); ++d)
        if (days.starts[d] == static_cast<double>(day) * kDay) {
            days.first = days.last = d;
            days.named = true;
        }
}

// The lead-in that laygps-pos wrote before the log's first fix, as the header's avvio names it
// (HH:MM:SS-HH:MM:SS, its first second and its last): from its first second up to the first time
// the log measured after it, the first record after its last second, or the receiver's first fix.
struct LeadIn {
    bool known = false;
    double from = 0, end = 0, to = 0;  // log times: its first second, its last, the first measured after
};

LeadIn lead_in_of(const SurveyMap& map) {
    LeadIn l;
    const PosHeader h = pos_header_of(map.pos_header);
    const size_t dash = h.lead_in.find('-');
    int64_t from, end;
    if (!h.ours || map.log.empty() || dash == std::string::npos || !colon_clock_of(h.lead_in.substr(0, dash), from) ||
        !colon_clock_of(h.lead_in.substr(dash + 1), end) || from >= kDayMicros || end >= kDayMicros)
        return l;
    // On the day that puts its first second nearest the log's first record, where laygps-pos wrote it.
    const double first = map.log.front().time;
    l.from = std::floor(first / kDay) * kDay + static_cast<double>(from) / 1e6;
    if (l.from > first + kDay / 2) l.from -= kDay;
    if (l.from < first - kDay / 2) l.from += kDay;
    l.end = l.from + static_cast<double>((end - from + kDayMicros) % kDayMicros) / 1e6;
    const size_t j = first_after(map.log, l.end + kOnFix);
    l.to = j < map.log.size() ? map.log[j].time : l.end;
    if (!map.truth_times.empty()) {
        const double fix = static_cast<double>(map.truth_times.front()) / 1e6;
        if (fix > l.end && fix < l.to) l.to = fix;
    }
    l.known = true;
    return l;
}

bool in_lead_in(const LeadIn& l, double time) { return l.known && time >= l.from - kOnFix && time < l.to - kOnFix; }

// Where the GPS log puts a pick, interpolated in full time between its bracketing records.
struct Expected {
    double x, y, lat, lon;
};

double metres_apart(const SurveyMap& map, const Pick& p, const Expected& e) {
    double dx, dy;
    if (map.map_coordinates) {
        dx = p.x - e.x;
        dy = p.y - e.y;
    } else {
        double c = cos_degrees(e.lat);
        dx = (p.lon - e.lon) * kMetresPerDegree * c;
        dy = (p.lat - e.lat) * kMetresPerDegree;
    }
    return std::sqrt(dx * dx + dy * dy);
}

// Checks one pick against the GPS log, and places its time in the log when it has one.
void check_against_log(const SurveyMap& map, Days& days, const LeadIn& lead_in, Pick& p) {
    double& time = p.time;
    if (!place_in_log(days, p.clock(), time)) {
        if (p.doubt == Doubt::none) p.doubt = Doubt::outside;
        return;
    }
    p.timed = true;
    const std::vector<LogRecord>& log = map.log;
    size_t j = first_after(log, time);
    if (j >= log.size()) j = log.size() - 1;
    size_t i = j - 1;
    const LogRecord &a = log[i], &b = log[j];
    double gap = b.time - a.time, w = gap > 0 ? (time - a.time) / gap : 0;
    Expected e{a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.lat + (b.lat - a.lat) * w, a.lon + (b.lon - a.lon) * w};
    if (p.placed) {
        double off = metres_apart(map, p, e);
        p.off_metres = std::isfinite(off) && off < 3e38 ? static_cast<float>(off) : 3e38f;
    }
    if (p.doubt != Doubt::none) return;
    if ((outage_of(gap, map.step) && time - a.time > kOnFix && b.time - time > kOnFix) || in_lead_in(lead_in, time)) {
        p.doubt = Doubt::outage;
        return;
    }
    // The map coordinates where the survey has them (the plan's), else latitude and longitude.
    bool same = map.map_coordinates ? agrees(p.x, p.y, e.x, e.y, 1e-3) : agrees(p.lat, p.lon, e.lat, e.lon, 1e-9);
    if (!same) p.doubt = Doubt::deviation;
}

// Where the receiver's fixes put a time (microseconds, as theirs count): their latitude and
// longitude interpolated between the two fixes around it; false outside them.
bool truth_position(const SurveyMap& map, int64_t at, Expected& e) {
    const std::vector<int64_t>& t = map.truth_times;
    if (t.size() < 2) return false;
    size_t j = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), at) - t.begin());
    if (j == t.size() && at == t.back()) --j;
    if (j == 0 || j >= t.size()) return false;
    const size_t i = j - 1;
    const double gap = static_cast<double>(t[j] - t[i]), w = (static_cast<double>(at - t[i])) / gap;
    const double la = map.truth_lat[i] * 1e-7, lb = map.truth_lat[j] * 1e-7;
    const double oa = map.truth_lon[i] * 1e-7, ob = map.truth_lon[j] * 1e-7;
    e = Expected{0, 0, la + (lb - la) * w, oa + (ob - oa) * w};
    return true;
}

// Metres from a pick's latitude and longitude to a place's.
double metres_to(const Pick& p, const Expected& e) {
    double c = cos_degrees(e.lat);
    double dx = (p.lon - e.lon) * kMetresPerDegree * c, dy = (p.lat - e.lat) * kMetresPerDegree;
    return std::sqrt(dx * dx + dy * dy);
}

// Checks a pick against the receiver's own fixes, where the GPS log was made from them: their
// latitude and longitude interpolated in full time between the two fixes around its time (the
// GPS log's records are those fixes' values at whole seconds). Outside them, or in a span without
// fixes (find_bridged's), it is left as the GPS log's check found it.
void check_against_truth(const SurveyMap& map, Pick& p) {
    if (!p.timed || !p.placed) return;
    if (p.doubt != Doubt::none && p.doubt != Doubt::deviation) return;
    Expected e;
    if (!truth_position(map, std::llround(p.time * 1e6), e)) return;
    double off = metres_to(p, e);
    p.off_metres = std::isfinite(off) && off < 3e38 ? static_cast<float>(off) : 3e38f;
    // The table's latitude and longitude are single-precision; the fixes', a centimetre.
    p.doubt = agrees(p.lat, p.lon, e.lat, e.lon, 1e-9 + 2e-7) ? Doubt::none : Doubt::deviation;
}

// The receiver's log's step as laygps-pos measures it, so that the same outages are found.
int64_t truth_step(const SurveyMap& map) {
    StepCount spacing;
    const std::vector<int64_t>& t = map.truth_times;
    for (size_t i = 1; i < t.size(); ++i) step_count(spacing, t[i] - t[i - 1]);
    return step_of(spacing);
}

// Checks the picks against the receiver's log given in place of the GPS log: each pick's time
// placed in the log's days, and its position against the fixes around it. The days, with the
// picks in doubt among them.
Days check_against_truth_alone(SurveyMap& map) {
    Days days = days_of(map.truth_times, 1e-6);
    days.fixes = &map.truth_times;
    days.step = static_cast<double>(truth_step(map)) / 1e6;
    find_reach(days);
    index_minutes(days);
    for (Pick& p : map.picks) {
        if (!p.readable) continue;
        if (!place_in_log(days, p.clock(), p.time)) {
            if (p.doubt == Doubt::none) p.doubt = Doubt::outside;
            continue;
        }
        p.timed = true;
        check_against_truth(map, p);
    }
    return days;
}

constexpr double kOnTrack = 5;     // metres: a pick this near the receiver's track is on it
constexpr size_t kMostTried = 200; // picks tried with each shift of whole hours

// For a receiver's log given in place, whose every pick checked is away from it or outside it: the
// one shift of whole hours (within the world's clocks) that puts every pick tried on its track,
// its fixes' times moved by so much (the radar's clock and the receiver's differ, and the
// conversion's GPS log was shifted); 0 when none or several do.
int64_t in_place_shift(const SurveyMap& map, const Days& base) {
    if (!map.truth_in_place || base.starts.empty()) return 0;
    std::vector<size_t> off;
    for (size_t i = 0; i < map.picks.size(); ++i) {
        const Pick& p = map.picks[i];
        if (!p.readable || !p.placed) continue;
        if (p.doubt == Doubt::none) return 0;
        if (p.doubt == Doubt::outside || p.doubt == Doubt::deviation) off.push_back(i);
    }
    if (off.empty()) return 0;
    std::vector<size_t> tried;
    const size_t every = std::max<size_t>(1, off.size() / kMostTried);
    for (size_t k = 0; k < off.size(); k += every) tried.push_back(off[k]);
    int64_t found = 0;
    int fitting = 0;
    for (int64_t h = kShiftLeast / (3600 * kMicro); h <= kShiftMost / (3600 * kMicro); ++h) {
        if (h == 0) continue;
        stop_if_interrupted();
        Days days = base;
        days.last = days.first;
        bool all = true;
        for (size_t i : tried) {
            const Pick& p = map.picks[i];
            double time;
            Expected e;
            const double clock = std::fmod(p.clock() - static_cast<double>(h) * 3600 + 2 * kDay, kDay);
            all = place_in_log(days, clock, time) && truth_position(map, std::llround(time * 1e6), e) &&
                  metres_to(p, e) <= kOnTrack;
            if (!all) break;
        }
        if (all) {
            found = h * 3600 * kMicro;
            ++fitting;
        }
    }
    return fitting == 1 ? found : 0;
}

// The doubts that the table alone shows, in their order.
void check_own(Pick& p) {
    if (!p.readable) p.doubt = Doubt::unreadable;
    else if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || !std::isfinite(p.x) || !std::isfinite(p.y))
        p.doubt = Doubt::not_a_number;
    else if (!p.placed) p.doubt = Doubt::impossible;
}

// The first and last time of the log the picks are checked against: the GPS log, or the
// receiver's log given in its place; false without one.
bool log_bounds(const SurveyMap& map, double& first, double& last) {
    if (map.log.size() >= 2) {
        first = map.log.front().time;
        last = map.log.back().time;
        return true;
    }
    if (!map.truth_in_place) return false;
    first = map.truth_times.front() / 1e6;
    last = map.truth_times.back() / 1e6;
    return true;
}

// The log a pick's position is checked against, as the findings name it.
std::string truth_words(const SurveyMap& map) {
    return map.truth_name.empty() ? std::string("registro GPS") : "registro del ricevitore " + base_name(map.truth_name);
}

// Whether the GPS log is one that laygps-pos made (its header says so): the advice then names the
// option of laygps-pos that mends a fault, never laygps-pos itself.
bool made_by_laygps_pos(const SurveyMap& map) {
    return !map.pos_name.empty() && !map.truth_in_place && pos_header_of(map.pos_header).ours;
}

// The clock shift the GPS log's header says laygps-pos added (0 when it says none).
int64_t header_shift(const SurveyMap& map) {
    int64_t shift = 0;
    if (made_by_laygps_pos(map) && !clock_shift_of(pos_header_of(map.pos_header).shift, shift)) shift = 0;
    return shift;
}

// What mends an outage of so many seconds in the GPS log, for the advice: laygps-pos, which bridges
// outages of up to 10 minutes; for a GPS log that laygps-pos made, and so left it, --colma with its
// whole seconds, up to an hour (a longer straight line is no survey's track): "" beyond.
std::string bridge_words(const SurveyMap& map, double seconds) {
    if (!made_by_laygps_pos(map)) return "rifare il registro GPS con laygps-pos, che colma le lacune fino a 10 minuti";
    if (!(seconds > 0 && seconds <= 3600)) return "";
    return format<"rifare il registro GPS con laygps-pos --colma %ld, che la colma con una retta">(
        static_cast<int64_t>(std::ceil(seconds)));
}

bool zero_stamp(const int16_t s[4]) { return s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0; }

// Whether a time of the day lies within two minutes after midnight: where 00:00:00.00 is a time
// like any other.
bool just_after_midnight(double clock) { return std::fmod(clock, kDay) < 120; }

// A trace time against the latest good one before it (in trace order): a time, unwrapped across
// midnight (the trace times' rule) onto the latest's day, or -1 when it cannot be the radar's: back
// in time, a jump by more than the log's span, or 00:00:00.00 after a trace of the day.
double radar_time(double latest, double clock, bool zero, double span) {
    const double midnight = std::floor(latest / kDay) * kDay;
    double t = midnight + clock;
    if (days_moved(micros(latest - midnight), micros(clock), kTraceMidnight) > 0) t += kDay;
    if (zero && !just_after_midnight(latest) && std::fmod(latest, kDay) < kDay - 120) return -1;
    if (t < latest - 0.5) return -1;
    if (span > 0 && t - latest > span + 120) return -1;
    return t;
}

// Marks the trace times that cannot be the radar's. In the order of the trace numbers the radar's
// stamps never go back, so the times kept are the longest run that never does (00:00:00.00 after
// a trace of the day left out first, a clock falling by more than 20 hours taken as midnight); the
// others are marked, and so is a time further from the middle of those kept than the log's span.
// A trace length answered wrong makes the converter read such stamps from the traces' samples.
// Whether the lines are in trace order and their times never go back, 00:00:00.00 only as midnight
// brings it: the common survey, where only the span's rule can mark a time.
bool times_in_order(SurveyMap& map, std::vector<size_t>& bad) {
    const Pick* last = nullptr;
    double day = 0;
    size_t count = 0;
    for (const Pick& p : map.picks) {
        if (!p.readable || !p.trace_known) continue;
        double c = p.clock();
        if (last) {
            double before = last->clock();
            if (p.trace < last->trace) return false;
            const int moved = trace_days_moved(before, c);
            if (moved > 0) day += kDay;
            else if (c < before || moved < 0) return false;
        }
        if (zero_stamp(p.stamp) && last && !zero_stamp(last->stamp) && !just_after_midnight(last->clock()) &&
            last->clock() < kDay - 120)
            return false;
        last = &p;
        ++count;
    }
    double log_first = 0, log_last = 0;
    const double span = log_bounds(map, log_first, log_last) ? log_last - log_first : 0;
    if (span <= 0 || count == 0) return true;
    // The middle time, and the times further from it than the log's span.
    double middle = 0;
    day = 0;
    last = nullptr;
    for (size_t i = 0, k = 0; i < map.picks.size(); ++i) {
        const Pick& p = map.picks[i];
        if (!p.readable || !p.trace_known) continue;
        if (last && trace_days_moved(last->clock(), p.clock()) > 0) day += kDay;
        if (k++ == count / 2) middle = p.clock() + day;
        last = &p;
    }
    day = 0;
    last = nullptr;
    for (size_t i = 0; i < map.picks.size(); ++i) {
        Pick& p = map.picks[i];
        if (!p.readable || !p.trace_known) continue;
        if (last && trace_days_moved(last->clock(), p.clock()) > 0) day += kDay;
        last = &p;
        if (std::fabs(p.clock() + day - middle) <= span + 120) continue;
        if (p.doubt == Doubt::none) p.doubt = Doubt::bad_time;
        bad.push_back(i);
    }
    return true;
}

void mark_bad_times(SurveyMap& map, std::vector<size_t>& bad) {
    if (times_in_order(map, bad)) return;
    std::vector<uint32_t> order;  // the picks with a trace time, in trace order
    for (size_t i = 0; i < map.picks.size(); ++i)
        if (map.picks[i].readable && map.picks[i].trace_known) order.push_back(static_cast<uint32_t>(i));
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return map.picks[a].trace < map.picks[b].trace; });
    std::vector<bool> out(order.size());
    bool day_seen = false;  // a trace of the day before, not within two minutes of midnight
    for (size_t k = 0; k < order.size(); ++k) {
        const Pick& p = map.picks[order[k]];
        if (zero_stamp(p.stamp) && day_seen) out[k] = true;
        else if (!zero_stamp(p.stamp)) day_seen = !just_after_midnight(p.clock()) && p.clock() < kDay - 120;
    }
    // The times left, across midnight (a day's shift for each place in order, those left out
    // unused), and the longest run of them that never goes back: tails[n] is the place of the last
    // time of the best run of n + 1 so far, parent the place before it in its run.
    std::vector<int8_t> shift(order.size());
    auto time_at = [&](size_t k) { return map.picks[order[k]].clock() + shift[k] * kDay; };
    std::vector<uint32_t> tails, parent(order.size());
    int day = 0;
    double previous = 0;
    bool any = false;
    for (size_t k = 0; k < order.size(); ++k) {
        if (out[k]) continue;
        double c = map.picks[order[k]].clock();
        const int moved = any ? trace_days_moved(previous, c) : 0;
        if (moved > 0 && day < 127) ++day;
        if (moved < 0 && day > -127) --day;
        previous = c;
        any = true;
        shift[k] = static_cast<int8_t>(day);
        const double t = time_at(k);
        size_t n = static_cast<size_t>(std::upper_bound(tails.begin(), tails.end(), t,
                                                        [&](double v, uint32_t j) { return v < time_at(j); }) -
                                       tails.begin());
        parent[k] = n > 0 ? tails[n - 1] : static_cast<uint32_t>(k);
        if (n == tails.size()) tails.push_back(static_cast<uint32_t>(k));
        else tails[n] = static_cast<uint32_t>(k);
    }
    std::vector<bool> kept(order.size());
    size_t middle_place = 0;  // the run's middle time: its times never go back, so the median
    for (size_t k = tails.empty() ? 0 : tails.back(), n = tails.size(); n > 0; --n, k = parent[k]) {
        kept[k] = true;
        if (n == tails.size() / 2 + 1) middle_place = k;
    }
    double log_first = 0, log_last = 0;
    const double span = log_bounds(map, log_first, log_last) ? log_last - log_first : 0;
    const double middle = tails.empty() ? 0 : time_at(middle_place);
    for (size_t k = 0; k < order.size(); ++k) {
        if (!out[k] && kept[k] && !(span > 0 && std::fabs(time_at(k) - middle) > span + 120)) continue;
        Pick& p = map.picks[order[k]];
        if (p.doubt == Doubt::none) p.doubt = Doubt::bad_time;
        bad.push_back(order[k]);
    }
    std::sort(bad.begin(), bad.end());
}

// The converter's method over the log as the converter reads it, to tell which step was answered
// at its prompt: the search compares hour and minute exactly, takes the step of a record from the
// second of the record before it, and, after a record at second 60 less the step answered, takes
// that step instead. The only effect of the step answered is there, at the end of a minute.
struct Method {
    const std::vector<LogClock>* clocks = nullptr;
    size_t start = 0;                             // the first record after the start search's
    int reference = 0;                            // the second of the start search's record
    std::map<int, std::vector<uint32_t>> minutes;  // hour * 60 + minute: its records from start on
};

// The hour and minute the start search looks for, from trace 0's stamp, by the converter's own
// rule: two minutes before it, or 58 or 59 of the hour before for minutes 0 and 1.
void start_target(const int first[4], int& hour, int& minute) {
    const int8_t stamp[4] = {static_cast<int8_t>(first[0]), static_cast<int8_t>(first[1]), static_cast<int8_t>(first[2]),
                             static_cast<int8_t>(first[3])};
    ::start_target(stamp, hour, minute);
}

// The start search's record for trace 0's stamp: the first of its target minute; false when the
// log has none.
bool start_record(const std::vector<LogClock>& clocks, const int first[4], size_t& found) {
    int hour, minute;
    start_target(first, hour, minute);
    for (size_t i = 0; i < clocks.size(); ++i)
        if (clocks[i].hh == hour && clocks[i].mm == minute) { found = i; return true; }
    return false;
}

// The minute the start search looks for, as hh:mm.
std::string start_minute_text(const int first[4]) {
    int hour, minute;
    start_target(first, hour, minute);
    return clock_text(hour * 3600.0 + minute * 60.0).substr(0, 5);
}

Method method_of(const SurveyMap& map) {
    Method m;
    m.clocks = &map.log_clocks;
    size_t s;
    if (map.radar.first_known && start_record(map.log_clocks, map.radar.first, s)) {
        m.start = s + 1;
        m.reference = map.log_clocks[s].ss;
    } else if (!map.log_clocks.empty()) {
        m.reference = map.log_clocks[0].ss;
    }
    for (size_t k = m.start; k < map.log_clocks.size(); ++k)
        m.minutes[map.log_clocks[k].hh * 60 + map.log_clocks[k].mm].push_back(static_cast<uint32_t>(k));
    return m;
}

// The record a trace is matched to with a step answered, the previous trace's fix giving the
// second before the first record read; -1 when the search would run to the end of the log.
int64_t matched_record(const Method& m, int step, int previous_fix_second, const int16_t stamp[4]) {
    auto minute = m.minutes.find(stamp[0] * 60 + stamp[1]);
    if (minute == m.minutes.end()) return -1;
    const double t = stamp[2] + stamp[3] / 100.0;
    for (uint32_t k : minute->second) {
        int before = k == m.start ? previous_fix_second : (*m.clocks)[k - 1].ss;
        int ssold = before == 60 - step ? -step : before;
        int ss = (*m.clocks)[k].ss;
        if (static_cast<int16_t>(ss - ssold) >= t - ss) return k;
    }
    return -1;
}

bool same_fix(const LogClock& c, float fix_seconds) {
    return c.hh * 3600.0 + c.mm * 60.0 + c.ss == fix_seconds;
}

// The largest and the median of the distances of some picks, as the findings give them.
void add_distances(const SurveyMap& map, const std::vector<size_t>& which,
                   std::vector<std::pair<std::string, std::string>>& figures, double& largest) {
    std::vector<double> d;
    for (size_t i : which)
        if (map.picks[i].off_metres >= 0) d.push_back(map.picks[i].off_metres);
    largest = 0;
    for (double v : d) largest = std::max(largest, v);
    figures.push_back({"massimo_m", d.empty() ? "null" : decimals(largest, 2)});
    figures.push_back({"mediano_m", d.empty() ? "null" : decimals(median(d), 2)});
}

constexpr int kMostSampled = 1000;  // picks tried with each step, beyond those the log's own step misplaces

// Which step was answered at the conversion, from the fixes the match log says each trace was
// matched to: the traces the log's own step would have matched elsewhere, and the steps that
// match every trace tried as the conversion did. Told only from a log the converter reads as the
// check does, with a whole step, and with the match log.
void find_typed_step(SurveyMap& map) {
    const double step = map.step;
    if (!map.log_plain || !map.have_log || !(step >= 1) || step != std::floor(step) || step > 60) return;
    const int log_step = static_cast<int>(step);
    Method m = method_of(map);
    std::vector<uint32_t> known;
    std::vector<size_t> differ;
    int previous = m.reference;
    for (size_t i = 0; i < map.picks.size(); ++i) {
        const Pick& p = map.picks[i];
        if (!p.fix_time_known) continue;
        known.push_back(static_cast<uint32_t>(i));
        int64_t k = matched_record(m, log_step, previous, p.stamp);
        if (k < 0 || !same_fix(map.log_clocks[static_cast<size_t>(k)], p.fix_seconds)) differ.push_back(i);
        previous = static_cast<int>(std::fmod(p.fix_seconds, 60.0f));
    }
    if (differ.empty()) return;
    // The traces tried with every step: those misplaced, and others spread over the survey.
    std::vector<size_t> tried(differ.begin(), differ.begin() + std::min<size_t>(differ.size(), kMostSampled));
    size_t every = std::max<size_t>(1, known.size() / kMostSampled);
    for (size_t k = 0; k < known.size(); k += every) tried.push_back(known[k]);
    std::sort(tried.begin(), tried.end());
    tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
    // The second of the fix of the line before each, as the match log gives it.
    std::vector<int> before(tried.size(), m.reference);
    for (size_t t = 0, k = 0, last = static_cast<size_t>(-1); t < tried.size(); ++t) {
        for (; k < tried[t]; ++k)
            if (map.picks[k].fix_time_known) last = k;
        if (last != static_cast<size_t>(-1)) before[t] = static_cast<int>(std::fmod(map.picks[last].fix_seconds, 60.0f));
    }
    std::vector<int> steps;
    for (int s = 1; s <= 60; ++s) {
        stop_if_interrupted();
        bool all = true;
        for (size_t t = 0; t < tried.size(); ++t) {
            const Pick& p = map.picks[tried[t]];
            int64_t r = matched_record(m, s, before[t], p.stamp);
            if (r < 0 || !same_fix(map.log_clocks[static_cast<size_t>(r)], p.fix_seconds)) { all = false; break; }
        }
        if (all) steps.push_back(s);
    }
    if (steps.empty()) return;  // no step explains the matches: the conversion read another log
    std::vector<std::pair<std::string, std::string>> f = {{"righe", integer(static_cast<int64_t>(differ.size()))},
                                                          {"passo_registro", integer(log_step)},
                                                          {"passo_dato", steps.size() == 1 ? integer(steps[0]) : "null"}};
    double largest;
    add_distances(map, differ, f, largest);
    std::string typed = steps.size() == 1 ? format<" (%d s)">(static_cast<int64_t>(steps[0])) : std::string();
    add(map, "passo", std::move(f),
        format<"%ld tracce sono associate a record GPS diversi da quelli che il passo del registro (%d s) darebbe: il "
               "passo del GPS dato alla conversione%s non era quello del registro. Stanno fino a %s m da dove il "
               "registro le mette.">(static_cast<int64_t>(differ.size()), static_cast<int64_t>(log_step), typed,
                                    decimals(largest, 2)),
        format<"Convertire di nuovo con il passo del GPS di %d s.">(static_cast<int64_t>(log_step)));
}

// The seconds a log uses, for a sentence: all of them when few, else the first three and the last.
std::string seconds_text(const std::vector<int>& seconds) {
    std::string t;
    for (size_t i = 0; i < seconds.size(); ++i) {
        if (seconds.size() > 6 && i == 3) {
            t += ", \xe2\x80\xa6";
            i = seconds.size() - 1;
        }
        t += (t.empty() ? "" : ", ") + integer(seconds[i]);
    }
    return t;
}

// A log whose records are not at the multiples of its step: at the end of every minute the
// converter, which counts seconds within the minute, matches traces to the wrong records.
void find_unaligned(SurveyMap& map) {
    const double step = map.step;
    if (map.log.size() < 2 || !(step > 1) || step != std::floor(step) || step > 60) return;
    const int s = static_cast<int>(step);
    int64_t off = 0;
    std::vector<bool> used(60);
    for (const LogRecord& r : map.log) {
        if (r.fractional) return;  // decimals in the seconds: a finding of their own
        int second = static_cast<int>(std::fmod(r.time, 60.0));
        if (second < 0 || second > 59) continue;
        used[static_cast<size_t>(second)] = true;
        off += second % s != 0;
    }
    if (off == 0 && 60 % s == 0) return;
    std::vector<int> seconds;
    for (int k = 0; k < 60; ++k)
        if (used[static_cast<size_t>(k)]) seconds.push_back(k);
    std::vector<size_t> near_minute;
    for (size_t i = 0; i < map.picks.size(); ++i) {
        const Pick& p = map.picks[i];
        double in_minute = std::fmod(p.clock(), 60.0);
        if (p.doubt == Doubt::deviation && (in_minute < step || in_minute > 60 - step)) near_minute.push_back(i);
    }
    std::vector<std::pair<std::string, std::string>> f = {{"passo_registro", integer(s)},
                                                          {"secondi", quoted(seconds_text(seconds))},
                                                          {"record", integer(off)},
                                                          {"righe", integer(static_cast<int64_t>(near_minute.size()))}};
    double largest;
    add_distances(map, near_minute, f, largest);
    add(map, "disallineato", std::move(f),
        format<"Il registro GPS ha un record ogni %d s ai secondi %s, non ai multipli del passo: a ogni cambio di "
               "minuto la conversione, che conta i secondi nel minuto, associa le tracce a record sbagliati (%ld righe, "
               "fino a %s m).">(static_cast<int64_t>(s), seconds_text(seconds),
                                static_cast<int64_t>(near_minute.size()), decimals(largest, 2)),
        "Rifare il registro GPS con laygps-pos (un record a ogni secondo intero) e convertire di nuovo con il passo del "
        "GPS di 1.");
}

// Without the GPS log: a trace more than twice the step from the fix it was matched to, the step
// being the median spacing of the matched fixes, by the rule of the log's step.
void check_by_match_log(SurveyMap& map) {
    std::vector<double> times;
    for (const Pick& k : map.picks)
        if (k.fix_time_known && (times.empty() || times.back() != k.fix_seconds)) times.push_back(k.fix_seconds);
    map.step = step_of_times(times);
    if (map.step <= 0) return;
    for (Pick& p : map.picks)
        if (p.doubt == Doubt::none && p.fix_time_known && outage_of(apart(p.clock(), p.fix_seconds), map.step))
            p.doubt = Doubt::outage;
}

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

int64_t count_of(const SurveyMap& map, Doubt d) {
    int64_t n = 0;
    for (const Pick& p : map.picks) n += p.doubt == d;
    return n;
}

// What to do of the lines in an outage of the GPS log of so many seconds.
std::string outage_advice(const SurveyMap& map, double seconds) {
    const std::string bridge = bridge_words(map, seconds);
    return "Le righe nella lacuna non hanno una posizione misurata: controllarle o scartarle" +
           (bridge.empty() ? std::string(".") : ", o " + bridge + ".");
}

// The log's outages from the first pick on, to the last pick or, when the run stopped early, to
// the end of the log (what is left to convert lies there too); each with every line whose trace
// time falls inside it, whatever its position, a line on a fix not counted.
void find_outages(SurveyMap& map) {
    if (!map.span_known) return;
    const double first = map.span_first - map.step;
    const double last = map.stopped_early ? std::numeric_limits<double>::infinity() : map.span_last + map.step;
    const std::vector<LogRecord>& log = map.log;
    std::vector<size_t> outages;  // the record that opens each
    for (size_t i = 1; i < log.size(); ++i)
        if (outage_of(log[i].time - log[i - 1].time, map.step) && log[i].time >= first && log[i - 1].time <= last)
            outages.push_back(i - 1);
    std::vector<int64_t> inside(outages.size());
    for (const Pick& p : map.picks) {
        if (!p.timed || p.doubt == Doubt::bad_time) continue;
        auto o = std::upper_bound(outages.begin(), outages.end(), p.time,
                                  [&](double t, size_t k) { return t < log[k].time; });
        if (o == outages.begin()) continue;
        size_t k = *(o - 1);
        if (p.time - log[k].time > kOnFix && log[k + 1].time - p.time > kOnFix) ++inside[static_cast<size_t>(o - 1 - outages.begin())];
    }
    for (size_t n = 0; n < outages.size(); ++n) {
        const LogRecord &a = log[outages[n]], &b = log[outages[n] + 1];
        std::string from = clock_text(a.time), to = clock_text(b.time), seconds = decimals(b.time - a.time, 1);
        add(map, "lacuna",
            {{"inizio", quoted(from)}, {"fine", quoted(to)}, {"secondi", seconds}, {"righe", integer(inside[n])}},
            format<"Lacuna del registro GPS dalle %s alle %s (%s s): %ld righe vi cadono.">(from, to, seconds, inside[n]),
            outage_advice(map, b.time - a.time));
    }
}

// The spans the GPS log bridged: the receiver's own log has no fix there (more than twice its step
// apart, and more than 2 s), so a pick there has no measured position, however well it agrees
// with the GPS log's straight line. Listed over the picks' span, as the log's own outages are.
void find_bridged(SurveyMap& map) {
    const std::vector<int64_t>& t = map.truth_times;
    if (t.size() < 2) return;
    const int64_t step = truth_step(map);
    std::vector<size_t> opens;  // the fix before each gap
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (is_outage(t[i + 1] - t[i], step)) opens.push_back(i);
    std::vector<int64_t> inside(opens.size());
    constexpr int64_t kOnFixMicros = 5000;
    for (Pick& p : map.picks) {
        if (!p.timed || p.doubt == Doubt::bad_time) continue;
        const int64_t at = std::llround(p.time * 1e6);
        auto o = std::upper_bound(opens.begin(), opens.end(), at, [&](int64_t v, size_t i) { return v < t[i]; });
        if (o == opens.begin()) continue;
        const size_t i = *(o - 1);
        if (at - t[i] <= kOnFixMicros || t[i + 1] - at <= kOnFixMicros) continue;
        ++inside[static_cast<size_t>(o - 1 - opens.begin())];
        if (p.doubt == Doubt::none || p.doubt == Doubt::deviation) p.doubt = Doubt::outage;
    }
    if (!map.span_known) return;
    const double first = map.span_first - map.step, last = map.stopped_early ? 1e300 : map.span_last + map.step;
    const std::string log = base_name(map.truth_name);
    for (size_t n = 0; n < opens.size(); ++n) {
        const double a = t[opens[n]] / 1e6, b = t[opens[n] + 1] / 1e6;
        if (b < first || a > last) continue;
        std::string from = clock_text(a), to = clock_text(b), seconds = decimals(b - a, 1);
        // The length as laygps-pos's report gives it for the span it bridged.
        const std::string length = duration_text(t[opens[n] + 1] - t[opens[n]]);
        add(map, "lacuna",
            {{"inizio", quoted(from)}, {"fine", quoted(to)}, {"secondi", seconds}, {"righe", integer(inside[n])},
             {"registro", quoted(log)}},
            map.truth_in_place
                ? format<"Lacuna del registro del ricevitore %s dalle %s alle %s (%s): %ld righe vi cadono.">(
                      log, from, to, length, inside[n])
                : format<"Lacuna del registro del ricevitore %s dalle %s alle %s (%s), colmata con una retta nel "
                         "registro GPS: %ld righe vi cadono.">(log, from, to, length, inside[n]),
            "Le righe nella lacuna non hanno una posizione misurata: controllarle o scartarle.");
    }
}

// A day of the log, as the findings name it: its date, DD/MM/YYYY as --giorno takes it, where the
// log is dated (its times after the count's first year), else its place among the log's days.
std::string day_text(double midnight) {
    const int64_t day = static_cast<int64_t>(std::floor(midnight / kDay));
    if (day < 365) return format<"giorno %ld">(day + 1);
    std::string s;
    put_date(s, day);
    return s;
}

// The picks whose trace time the log measured on more than one day: the converter takes the first
// day that has the minute it searches, and the check follows it, so a survey of another day is
// placed a day off without a doubt showing. Never where the header names the survey's day.
void find_days(SurveyMap& map, const Days& days) {
    if (days.doubtful == 0) return;
    std::string list, first;
    int64_t named = 0;  // the days named: the first ten, then how many in all
    for (size_t d = 0; d < days.starts.size(); ++d) {
        if (!days.in_doubt[d]) continue;
        if (list.empty()) first = day_text(days.starts[d]);
        if (named++ < 10) list += (list.empty() ? "" : ", ") + day_text(days.starts[d]);
    }
    if (named > 10) list += format<", \xe2\x80\xa6 (%ld giorni)">(named);
    std::vector<std::pair<std::string, std::string>> f = {{"righe", integer(days.doubtful)}, {"giorni", quoted(list)}};
    if (map.truth_in_place) {
        f.push_back({"registro", quoted(base_name(map.truth_name))});
        add(map, "giorni", std::move(f),
            format<"%ld righe hanno un'ora della traccia che il %s ha in più giorni (%s): sono controllate sul primo, il "
                   "%s.">(days.doubtful, truth_words(map), list, first),
            "Se il rilievo è di un altro giorno, fare il registro GPS con laygps-pos --giorno GG/MM/AAAA (il giorno del "
            "rilievo) e convertire con quello.");
        return;
    }
    add(map, "giorni", std::move(f),
        format<"%ld righe hanno un'ora della traccia che il registro GPS ha in più giorni (%s): la conversione prende il "
               "primo giorno che ha il minuto cercato, il %s, e il controllo lo segue. Se il rilievo è di un altro giorno, "
               "le posizioni sono sbagliate.">(days.doubtful, list, first),
        "Rifare il registro GPS con laygps-pos --giorno GG/MM/AAAA (il giorno del rilievo, sull'orologio del radar) e "
        "convertire di nuovo.");
}

// The lead-in of the GPS log that laygps-pos wrote, with the lines whose trace time falls inside it,
// whatever their position.
void find_lead_in(SurveyMap& map, const LeadIn& l) {
    if (!l.known) return;
    int64_t inside = 0;
    for (const Pick& p : map.picks) inside += p.timed && p.doubt != Doubt::bad_time && in_lead_in(l, p.time);
    const std::string from = clock_text(l.from), to = clock_text(l.end);
    add(map, "lacuna",
        {{"inizio", quoted(from)}, {"fine", quoted(to)}, {"secondi", decimals(l.end - l.from, 1)}, {"righe", integer(inside)},
         {"avvio", "true"}},
        format<"Avvio del registro GPS dalle %s alle %s (%s): laygps-pos vi ha scritto la prima posizione del ricevitore, "
               "perché la ricerca iniziale della conversione trovi il suo minuto; %ld righe vi cadono.">(
            from, to, duration_text(micros(l.end - l.from)), inside),
        "Le righe nell'avvio non hanno una posizione misurata: controllarle o scartarle.");
}

// A trace's stamp as hh:mm:ss.cc.
std::string stamp_text(const int s[4]) {
    if (!(s[0] >= 0 && s[0] <= 23 && s[1] >= 0 && s[1] <= 59 && s[2] >= 0 && s[2] <= 59 && s[3] >= 0 && s[3] <= 99))
        return format<"%d:%d:%d.%d">(static_cast<int64_t>(s[0]), static_cast<int64_t>(s[1]), static_cast<int64_t>(s[2]),
                                     static_cast<int64_t>(s[3]));
    return clock_text(s[0] * 3600.0 + s[1] * 60.0 + s[2]) + "." + static_cast<char>('0' + s[3] / 10) +
           static_cast<char>('0' + s[3] % 10);
}

double stamp_clock(const int s[4]) { return s[0] * 3600.0 + s[1] * 60.0 + s[2] + s[3] / 100.0; }

void add_log_span(const SurveyMap& map, std::vector<std::pair<std::string, std::string>>& f) {
    double first, last;
    if (!log_bounds(map, first, last)) return;
    f.push_back({"registro_inizio", quoted(clock_text(first))});
    f.push_back({"registro_fine", quoted(clock_text(last))});
}

std::string log_span_text(const SurveyMap& map) {
    double first = 0, last = 0;
    log_bounds(map, first, last);
    return format<"dalle %s alle %s">(clock_text(first), clock_text(last));
}

// What the radar data file says of the trace length answered, for a sentence and its advice.
void trace_length_words(const SurveyMap& map, std::string& text, std::string& advice,
                        std::vector<std::pair<std::string, std::string>>& f) {
    const RadarTimes& r = map.radar;
    text += " La lunghezza della traccia data alla conversione probabilmente non era quella del file .bin, e le ore "
            "sono state lette dai campioni delle tracce.";
    if (r.name.empty()) {
        text += " Senza il file .bin la lunghezza della traccia non si è potuta controllare.";
        advice = "Convertire di nuovo con la lunghezza della traccia giusta, e i numeri con il punto decimale (16.7, non "
                 "16,7); dare il file .bin come terzo argomento per controllarla.";
        return;
    }
    if (r.ordered_length > 0) {
        f.push_back({"lunghezza_traccia", integer(r.ordered_length)});
        text += format<" Con %d byte per traccia le ore del file .bin vanno in ordine.">(static_cast<int64_t>(r.ordered_length));
        advice = format<"Convertire di nuovo con la lunghezza della traccia di %d, e i numeri con il punto decimale (16.7, "
                        "non 16,7).">(static_cast<int64_t>(r.ordered_length));
    } else {
        text += " Nessuna delle lunghezze solite (da 128 a 4096 byte) fa andare in ordine le ore del file .bin.";
        advice = "Convertire di nuovo con la lunghezza della traccia giusta, e i numeri con il punto decimale (16.7, non 16,7).";
    }
}

// Why the run stopped at the match log's cut-short last line: one cause, its sentence and advice.
struct Stop {
    std::string cause, text, advice;
    std::vector<std::pair<std::string, std::string>> figures;
};

Stop stop_of(const SurveyMap& map) {
    Stop s;
    const std::string& trace = map.log_stop_trace;
    if (!trace.empty()) s.figures.push_back({"traccia", trace});
    if (map.log_stop_numbers < 5) {
        s.cause = "radar";
        s.text = format<"Non si è potuto leggere il file dati radar alla traccia %s.">(trace);
        s.advice = "Controllare il file .bin e la lunghezza della traccia data alla conversione.";
        return s;
    }
    const std::string when = stamp_text(map.log_stop_time);
    s.figures.push_back({"ora_traccia", quoted(when)});
    const bool with_log = map.log.size() >= 2;
    if (map.log_stop_fix) {
        s.cause = "secondafix";
        add_log_span(map, s.figures);
        s.text = format<"Il registro GPS è finito leggendo il record dopo quello delle %s, a cui è associata la traccia %s "
                        "(delle %s): manca il secondo record per l'interpolazione.">(
            clock_text(map.log_stop_fix_time), trace, when);
        s.advice = "Usare un registro GPS che continui oltre l'ultima traccia.";
        return s;
    }
    // The search for the trace ran to the end of the log. Against the converted traces before it
    // (in trace order), its time is impossible, or lies after the log, or in a gap of the log.
    const double clock = stamp_clock(map.log_stop_time);
    const int16_t stamp16[4] = {static_cast<int16_t>(map.log_stop_time[0]), static_cast<int16_t>(map.log_stop_time[1]),
                                static_cast<int16_t>(map.log_stop_time[2]), static_cast<int16_t>(map.log_stop_time[3])};
    int64_t number = std::stoll(trace.empty() ? std::string("0") : trace);
    const Pick* before = nullptr;  // the converted trace before it with the latest time
    for (const Pick& p : map.picks)
        if (p.readable && p.trace_known && p.trace <= number && p.doubt != Doubt::bad_time &&
            (!before || (p.timed && before->timed ? p.time > before->time : p.clock() > before->clock())))
            before = &p;
    const double span = with_log ? map.log.back().time - map.log.front().time : 0;
    if (before && radar_time(before->timed ? before->time : before->clock(), clock, zero_stamp(stamp16), span) < 0) {
        s.cause = "oraimpossibile";
        s.text = format<"La traccia %s ha l'ora %s, che non può essere del radar dopo la traccia %s delle %s.">(
            trace, when, integer(before->trace), clock_text(before->clock()));
        trace_length_words(map, s.text, s.advice, s.figures);
        return s;
    }
    if (!with_log) {
        s.cause = "ricerca";
        s.text = format<"Il registro GPS è finito cercando la traccia %s delle %s: senza il registro non si sa se finisce "
                        "prima o ha una lacuna lì.">(trace, when);
        s.advice = "Indicare il registro GPS (.pos) per sapere perché.";
        return s;
    }
    add_log_span(map, s.figures);
    // Its time in the log's count: on the day of the trace before it, else of the log's end.
    double reference = before && before->timed ? before->time : map.log.back().time;
    double t = std::floor(reference / kDay) * kDay + clock;
    if (t < reference - kDay / 2) t += kDay;
    if (t > reference + kDay / 2) t -= kDay;
    if (t > map.log.back().time) {
        s.cause = "registrofinito";
        s.text = format<"Il registro GPS (%s) finisce prima della traccia %s delle %s: le righe da lì non hanno un registro.">(
            log_span_text(map), trace, when);
        s.advice = format<"Usare un registro GPS che copra il resto del rilievo, dalle %s.">(clock_text(clock));
        return s;
    }
    s.cause = "ricerca";
    size_t j = first_after(map.log, t);
    double gap = 0;  // the outage's seconds, when the trace lies in one
    if (j > 0 && j < map.log.size()) {
        const LogRecord &a = map.log[j - 1], &b = map.log[j];
        s.figures.push_back({"lacuna_inizio", quoted(clock_text(a.time))});
        s.figures.push_back({"lacuna_fine", quoted(clock_text(b.time))});
        s.text = format<"Il registro GPS è finito cercando la traccia %s delle %s: il registro salta dalle %s alle %s, e la "
                        "conversione cerca solo nel minuto della traccia (una lacuna che arriva alla fine di un minuto).">(
            trace, when, clock_text(a.time), clock_text(b.time));
        gap = b.time - a.time;
    } else {
        s.text = format<"Il registro GPS è finito cercando la traccia %s delle %s, che il registro (%s) non ha dopo il "
                        "minuto della ricerca iniziale.">(trace, when, log_span_text(map));
    }
    const std::string bridge = bridge_words(map, gap);
    s.advice = "Convertire a parte le righe dopo la lacuna" + (bridge.empty() ? std::string(".") : ", o " + bridge + ".");
    return s;
}

// The clock shift of whole hours, added to the one the GPS log's header names, that gives the log a
// record in the minute the start search looks for (a shift within the world's clocks); the header's
// own when none or several do.
int64_t start_shift(const SurveyMap& map) {
    int hour, minute;
    start_target(map.radar.first, hour, minute);
    const int64_t already = header_shift(map), hour_micros = 3600 * kMicro;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return already;
    std::vector<bool> has(24 * 60);
    for (const LogClock& c : map.log_clocks)
        if (c.hh >= 0 && c.hh < 24 && c.mm >= 0 && c.mm < 60) has[static_cast<size_t>(c.hh * 60 + c.mm)] = true;
    int64_t found = already;
    int fitting = 0;
    for (int k = -26; k <= 26; ++k) {
        const int64_t total = already + k * hour_micros;
        if (k == 0 || total < kShiftLeast || total > kShiftMost) continue;
        const int from = ((hour - k) % 24 + 24) % 24;  // the hour the log's records have before the shift
        if (has[static_cast<size_t>(from * 60 + minute)]) {
            found = total;
            ++fitting;
        }
    }
    return fitting == 1 ? found : already;
}

// A run that stopped in its start search: why the log lacks the minute two before trace 0.
Stop start_stop_of(const SurveyMap& map) {
    Stop s;
    s.cause = "ricercainiziale";
    const bool with_log = map.log.size() >= 1;
    const std::string intro = "Nessuna riga convertita: la tabella e il registro delle corrispondenze sono vuoti, quindi "
                              "la conversione si è fermata nella ricerca iniziale, che cerca nel registro GPS il minuto "
                              "due prima della traccia 0.";
    if (!map.radar.first_known) {
        if (with_log) add_log_span(map, s.figures);
        s.text = intro + " Senza il file .bin l'ora della traccia 0 non si conosce";
        s.text += with_log ? format<"; il registro GPS va %s.">(log_span_text(map)) : std::string(".");
        s.advice = "Dare il file .bin come terzo argomento per sapere quale minuto mancava: il registro GPS deve coprire "
                   "il rilievo da due minuti prima della traccia 0.";
        return s;
    }
    const std::string first = stamp_text(map.radar.first), minute = start_minute_text(map.radar.first);
    s.figures.push_back({"traccia0", quoted(first)});
    s.figures.push_back({"minuto_cercato", quoted(minute)});
    if (!with_log) {
        s.text = intro + format<" La traccia 0 è delle %s: la ricerca cerca le %s.">(first, minute);
        s.advice = format<"Indicare il registro GPS (.pos) per sapere se ha il minuto delle %s.">(minute);
        return s;
    }
    add_log_span(map, s.figures);
    size_t found;
    const double clock = stamp_clock(map.radar.first);
    double t = std::floor(map.log.back().time / kDay) * kDay + clock;
    // The minute searched, on the day of the log's first record: before that record, the search
    // failed before the radar's start could matter, whether or not the radar started after the log.
    int hour, minute_of;
    start_target(map.radar.first, hour, minute_of);
    const double searched = std::floor(map.log.front().time / kDay) * kDay + hour * 3600.0 + minute_of * 60.0;
    const bool ours = made_by_laygps_pos(map);
    if (start_record(map.log_clocks, map.radar.first, found)) {
        s.text = intro + format<" La traccia 0 è delle %s e il registro GPS (%s) ha il minuto delle %s: la conversione ha "
                                "forse usato un altro registro GPS o un altro file .bin.">(first, log_span_text(map), minute);
        s.advice = "Convertire di nuovo con questo registro GPS e questo file .bin.";
        return s;
    }
    if (just_after_midnight(clock)) {
        s.cause = "mezzanotte";
        s.text = intro + format<" La traccia 0 è delle %s, nei due minuti dopo la mezzanotte: la ricerca cerca le %s del "
                                "giorno prima, che il registro GPS (%s) non ha.">(first, minute, log_span_text(map));
        s.advice = "Aggiungere al registro GPS gli ultimi minuti del giorno prima (laygps-pos legge i registri del "
                   "ricevitore di più giorni), o convertire a parte le prime tracce.";
        return s;
    }
    if (t > map.log.back().time && searched >= map.log.front().time) {
        s.cause = "registrofinito";
        s.text = format<"Nessuna riga convertita: il rilievo radar comincia alle %s (traccia 0), dopo la fine del registro "
                        "GPS (%s).">(first, log_span_text(map));
        s.advice = format<"Usare il registro GPS del rilievo: deve coprirlo dalle %s, due minuti prima della traccia 0.">(minute);
    } else {
        s.text = intro + format<" La traccia 0 è delle %s: la ricerca cerca le %s, che il registro GPS (%s) non ha.">(
            first, minute, log_span_text(map));
        s.advice = ours ? format<"Rifare il registro GPS con laygps-pos --radar %s: controlla il minuto delle %s e, quando la "
                                 "traccia 0 è poco prima della prima posizione, scrive i secondi che mancano (l'avvio).">(
                              base_name(map.radar.name), minute)
                        : format<"Il registro GPS deve coprire il rilievo dalle %s: usare quello giusto, o rifarlo con "
                                 "laygps-pos dal registro del ricevitore.">(minute);
    }
    // A clock shift by whole hours that gives the log the minute: the radar's clock and the log's differ.
    const int64_t shift = start_shift(map);
    if (shift != header_shift(map)) {
        const std::string text = clock_shift_text(shift);
        s.figures.push_back({"scarto_probabile", quoted(text)});
        s.advice = ours ? format<"Rifare il registro GPS con laygps-pos --scarto %s: con le ore spostate così, il registro ha "
                                 "il minuto delle %s.">(text, minute)
                        : format<"Con le ore spostate di %s il registro GPS ha il minuto delle %s: rifarlo con laygps-pos "
                                 "--scarto %s dal registro del ricevitore.">(text, minute, text);
    }
    return s;
}

// A conversion that ended before the layer table did, with one cause: where the match log shows it
// stopped, and why, from the GPS log and the trace times.
void find_early_end(SurveyMap& map) {
    const int64_t converted = static_cast<int64_t>(map.picks.size());
    const bool short_of_lay = map.lay_lines > converted;
    Stop s;
    if (map.log_stopped) {
        s = stop_of(map);
    } else if (converted == 0 && map.out_empty) {
        s = start_stop_of(map);
    } else if (converted == 0 && map.lay_lines == 0) {
        s.cause = "primariga";
        s.text = "Nessuna riga convertita: il file .lay non ha righe di dati da convertire, e la tabella ha solo "
                 "l'intestazione.";
        s.advice = "Controllare il file .lay: le righe di dati vengono dopo le sue undici righe d'intestazione.";
    } else if (short_of_lay || converted == 0) {
        s.cause = "interruzione";
        s.text = "Le righe scritte sono intere: la conversione è stata interrotta.";
        s.advice = "Convertire di nuovo il profilo.";
    } else {
        return;
    }
    std::vector<std::pair<std::string, std::string>> f = {{"convertite", integer(converted)}};
    if (map.lay_lines >= 0) f.push_back({"righe", integer(map.lay_lines)});
    f.push_back({"causa", quoted(s.cause)});
    f.insert(f.end(), s.figures.begin(), s.figures.end());
    std::string text;
    if (converted == 0) {
        text = s.text.rfind("Nessuna riga convertita", 0) == 0 ? s.text : "Nessuna riga convertita. " + s.text;
        add(map, "nessunaconversione", std::move(f), std::move(text), std::move(s.advice));
        return;
    }
    map.stopped_early = true;
    text = map.lay_lines >= 0
        ? format<"Conversione terminata prima della fine: %ld di %ld righe convertite.">(converted, map.lay_lines)
        : format<"Conversione terminata prima della fine (senza il file .lay non si sa di quante righe): %ld righe convertite.">(converted);
    add(map, "interrotta", std::move(f), text + " " + s.text, std::move(s.advice));
}

constexpr const char* kRemakeLog =
    "Rifare il registro GPS con laygps-pos (un record a ogni secondo intero), poi convertire di nuovo con il passo del "
    "GPS di 1.";

// What mends a GPS log's records or the picks away from them: laygps-pos's log, a record at every
// whole second, converted with a step of 1; for a log laygps-pos made, the step of 1 alone.
std::string remake_advice(const SurveyMap& map) {
    return made_by_laygps_pos(map) ? "Convertire di nuovo con il passo del GPS di 1: il registro GPS di laygps-pos ha un "
                                     "record a ogni secondo intero."
                                   : kRemakeLog;
}

void find_log_faults(SurveyMap& map) {
    int64_t fractional = 0, repeated = 0;
    for (size_t i = 0; i < map.log.size(); ++i) {
        fractional += map.log[i].fractional;
        repeated += i > 0 && map.log[i].time == map.log[i - 1].time;
    }
    int64_t nan = count_of(map, Doubt::not_a_number);
    if (nan > 0) {
        std::string cause = repeated > 0 ? "ripetizioni" : fractional > 0 ? "decimali" : "sconosciuta";
        std::string text = format<"%ld righe con una posizione che non è un numero">(nan);
        if (cause == "ripetizioni")
            text += ": il registro GPS ha più record con la stessa ora (più di uno al secondo), e tra due record dello "
                    "stesso secondo l'interpolazione divide per zero.";
        else if (cause == "decimali")
            text += ": i secondi del registro GPS hanno i decimali, che la conversione non legge.";
        else text += ".";
        add(map, "nonnumeriche", {{"righe", integer(nan)}, {"causa", quoted(cause)}}, std::move(text), remake_advice(map));
    }
    if (fractional > 0)
        add(map, "decimali", {{"record", integer(fractional)}},
            format<"%ld record del registro GPS hanno i decimali nei secondi: la conversione prende i decimali per "
                   "l'inizio del record dopo.">(fractional),
            remake_advice(map));
    if (repeated > 0)
        add(map, "ripetizioni", {{"record", integer(repeated)}},
            format<"%ld record del registro GPS ripetono l'ora del record prima (un registro più veloce di 1 Hz).">(repeated),
            remake_advice(map));
}

// Line numbers for a finding: the first hundred.
std::string first_lines(const SurveyMap& map, const std::vector<size_t>& which) {
    std::string t;
    for (size_t k = 0; k < which.size() && k < 100; ++k) t += (k ? "," : "") + integer(map.picks[which[k]].line);
    return "[" + t + "]";
}

// What the findings of picks outside or away from a receiver's log given in place say of a shift of
// whole hours that puts them all on it: a figure, a sentence and the advice.
void add_shift_words(int64_t shift, std::vector<std::pair<std::string, std::string>>& f, std::string& text,
                     std::string& advice) {
    if (shift == 0) return;
    const std::string t = clock_shift_text(shift);
    f.push_back({"scarto_probabile", quoted(t)});
    text += format<" Con le ore del registro spostate di %s ogni riga sta dove il registro la mette: la conversione ha "
                   "probabilmente usato un registro GPS fatto con laygps-pos --scarto %s.">(t, t);
    advice = format<"Controllare con il registro GPS (.pos) della conversione, che ha lo scarto nell'intestazione; se lo "
                    "scarto tra l'orologio del radar e quello del ricevitore non è %s, rifare il registro GPS con "
                    "laygps-pos --scarto e convertire di nuovo.">(t);
}

void find_doubts(SurveyMap& map, const std::vector<size_t>& bad_times, int64_t shift) {
    if (!bad_times.empty()) {
        std::vector<std::pair<std::string, std::string>> f = {{"righe", integer(static_cast<int64_t>(bad_times.size()))},
                                                              {"linee", first_lines(map, bad_times)}};
        std::string text = format<"%ld righe hanno un'ora della traccia che non può essere del radar (indietro nel tempo, "
                                  "un salto più lungo del registro GPS, o 00:00:00.00 dopo tracce del giorno), dalla riga %ld.">(
            static_cast<int64_t>(bad_times.size()), map.picks[bad_times.front()].line);
        std::string advice;
        trace_length_words(map, text, advice, f);
        add(map, "oreimpossibili", std::move(f), std::move(text), std::move(advice));
    }
    if (int64_t n = count_of(map, Doubt::outside); n > 0) {
        std::vector<std::pair<std::string, std::string>> f = {{"righe", integer(n)}};
        add_log_span(map, f);
        std::string text = format<"%ld righe hanno l'ora della traccia fuori dal %s, che va %s.">(
            n, map.truth_in_place ? truth_words(map) : std::string("registro GPS"), log_span_text(map));
        std::string advice = "Usare il registro GPS che copre tutto il rilievo.";
        add_shift_words(shift, f, text, advice);
        add(map, "fuori", std::move(f), std::move(text), std::move(advice));
    }
    std::vector<size_t> deviated;
    for (size_t i = 0; i < map.picks.size(); ++i)
        if (map.picks[i].doubt == Doubt::deviation) deviated.push_back(i);
    if (!deviated.empty()) {
        std::vector<std::pair<std::string, std::string>> f = {{"righe", integer(static_cast<int64_t>(deviated.size()))}};
        double largest;
        add_distances(map, deviated, f, largest);
        if (!map.truth_name.empty()) f.push_back({"registro", quoted(base_name(map.truth_name))});
        std::string text = format<"%ld righe stanno lontano da dove il %s le mette, fino a %s m.">(
            static_cast<int64_t>(deviated.size()), truth_words(map), decimals(largest, 2));
        // Against the receiver's fixes (beside the GPS log or in its place alike), the GPS log's records,
        // even laygps-pos's at every whole second, cut across a fast track.
        std::string advice = !map.truth_name.empty()
                                 ? "Tra due record del registro GPS la conversione va in linea retta, e il ricevitore no: "
                                   "controllare queste righe (un registro GPS di laygps-pos, un record a ogni secondo "
                                   "intero, va convertito con il passo del GPS di 1)."
                                 : remake_advice(map);
        add_shift_words(shift, f, text, advice);
        add(map, "scarti", std::move(f), std::move(text), std::move(advice));
    }
    if (int64_t n = count_of(map, Doubt::impossible); n > 0)
        add(map, "impossibili", {{"righe", integer(n)}},
            format<"%ld righe hanno una latitudine o una longitudine impossibile, o entrambe zero.">(n),
            "Controllare il registro GPS intorno alle ore di queste righe.");
    std::string wild;
    int64_t wild_count = 0;
    for (const Pick& p : map.picks)
        if (p.wild) {
            if (wild_count < 100) wild += (wild.empty() ? "" : ",") + integer(p.line);
            ++wild_count;
        }
    if (wild_count > 0)
        add(map, "fuoriscala", {{"righe", integer(wild_count)}, {"linee", "[" + wild + "]"}},
            format<"%ld righe stanno lontanissime dalle altre e sono lasciate fuori dalla scala della pianta.">(wild_count),
            "Controllare le coordinate di queste righe.");
}

}  // namespace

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

bool on_track(const SurveyMap& map, size_t i) {
    const LogRecord& r = map.log[i];
    bool shown = map_can_show(r.lat, r.lon);
    if (!shown || !map.span_known) return shown;
    double margin = std::max(60.0, 10 * map.step);
    return r.time >= map.span_first - margin && r.time <= map.span_last + margin;
}

std::string clock_text(double seconds) {
    if (!std::isfinite(seconds)) return "--:--:--";
    double in_day = std::fmod(std::floor(seconds), kDay);
    if (in_day < 0) in_day += kDay;
    int s = static_cast<int>(in_day);
    const int parts[3] = {s / 3600, s / 60 % 60, s % 60};
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text += ':';
        text += static_cast<char>('0' + parts[i] / 10);
        text += static_cast<char>('0' + parts[i] % 10);
    }
    return text;
}

void check_survey(SurveyMap& map) {
    for (const LogRecord& r : map.log) map.map_coordinates = map.map_coordinates || r.x != 0 || r.y != 0;
    if (map.log.empty())
        for (const Pick& p : map.picks)
            map.map_coordinates = map.map_coordinates || (p.readable && (p.x != 0 || p.y != 0));
    for (Pick& p : map.picks) check_own(p);
    std::vector<size_t> bad_times;
    mark_bad_times(map, bad_times);
    bool full = map.log.size() >= 2;
    Days days;
    LeadIn lead_in;
    if (full) {
        std::vector<double> times;
        for (const LogRecord& r : map.log) times.push_back(r.time);
        map.step = step_of_times(times);
        days = days_of(times, 1);
        days.log = &map.log;
        days.step = map.step;
        find_reach(days);
        index_minutes(days);
        name_the_day(map, days);
        lead_in = lead_in_of(map);
        for (Pick& p : map.picks) {
            if (!p.readable) continue;
            check_against_log(map, days, lead_in, p);
            check_against_truth(map, p);
        }
    } else if (map.truth_in_place) {
        days = check_against_truth_alone(map);
        const std::string log = base_name(map.truth_name);
        add(map, "parziale", {{"registro", quoted(log)}},
            format<"Controllo sul registro del ricevitore %s, senza il registro GPS: le posizioni sono controllate, la "
                   "ricerca del convertitore (passo, allineamento, fine anticipata) no.">(log),
            "Indicare il registro GPS (.pos) della conversione per il controllo completo.");
    } else if (!map.pos_none.empty()) {
        // No GPS log named, and none taken from beside the table: the candidates, when several.
        check_by_match_log(map);
        std::string names = "[";
        for (const std::string& n : map.pos_fitting) {
            names += names.size() > 1 ? ",\"" : "\"";
            append_json_text(names, n);
            names += '"';
        }
        add(map, "parziale", {{"candidati", names + "]"}},
            "Controllo parziale: senza il registro GPS valgono solo la tabella e il registro delle corrispondenze; " +
                map.pos_none + ".",
            map.pos_fitting.empty() ? "Indicare il registro GPS (.pos) per il controllo di ogni riga."
                                    : "Indicare quale \xc3\xa8 il registro GPS della conversione, per il controllo di ogni riga.");
    } else {
        check_by_match_log(map);
        add(map, "parziale", {},
            map.pos_name.empty() ? "Controllo parziale: senza il registro GPS valgono solo la tabella e il registro delle "
                                   "corrispondenze."
                                 : "Controllo parziale: il registro GPS non ha almeno due record leggibili.",
            "Indicare il registro GPS (.pos) per il controllo di ogni riga.");
    }
    find_days(map, days);
    for (const Pick& p : map.picks) {
        if (!p.timed || p.doubt == Doubt::bad_time) continue;
        map.span_first = map.span_known ? std::min(map.span_first, p.time) : p.time;
        map.span_last = map.span_known ? std::max(map.span_last, p.time) : p.time;
        map.span_known = true;
    }
    stop_if_interrupted();
    place_on_plan(map);
    if (!map.foreign_log.empty())
        add(map, "registroestraneo", {{"riga", integer(map.foreign_line)}},
            format<"Il registro delle corrispondenze %s non corrisponde alla tabella dalla sua riga %ld: non usato.">(
                base_name(map.foreign_log), map.foreign_line),
            "Usare il file .log scritto con questa tabella, o nessuno.");
    stop_if_interrupted();
    find_early_end(map);
    find_lead_in(map, lead_in);
    if (full || map.truth_in_place) find_bridged(map);
    if (full) {
        find_outages(map);
        stop_if_interrupted();
        find_typed_step(map);
        find_unaligned(map);
    }
    find_log_faults(map);
    stop_if_interrupted();
    find_doubts(map, bad_times, in_place_shift(map, days));
}

const char* doubt_word(Doubt d) {
    switch (d) {
        case Doubt::none: return "";
        case Doubt::unreadable: return "illeggibile";
        case Doubt::not_a_number: return "nonnumerica";
        case Doubt::impossible: return "impossibile";
        case Doubt::bad_time: return "oraimpossibile";
        case Doubt::outside: return "fuori";
        case Doubt::outage: return "lacuna";
        case Doubt::deviation: return "scarto";
        case Doubt::off_scale: return "fuoriscala";
    }
    return "";
}
