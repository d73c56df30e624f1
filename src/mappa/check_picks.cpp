// The check of each pick against the GPS log, interpolated in full time between the two records
// that bracket its trace time, or against the receiver's own fixes; the days its trace time can
// fall on, the impossible trace times, and the reasons in their order. The converter's own method
// (seconds only, the step answered at the prompt) is what is being checked, so nothing here reuses
// its search.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gnss/gnss_fix.h"
#include "gnss/log_times.h"
#include "gnss/midnight.h"
#include "gnss/text_fields.h"
#include "mappa/check_picks.h"
#include "mappa/plan_geometry.h"

int64_t micros_of(double seconds) { return std::llround(seconds * 1e6); }

bool outage_of(double interval, double step) { return is_outage(micros_of(interval), micros_of(step)); }

size_t first_after(const std::vector<LogRecord>& log, double time) {
    return static_cast<size_t>(std::upper_bound(log.begin(), log.end(), time,
                                                [](double t, const LogRecord& r) { return t < r.time; }) -
                               log.begin());
}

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

bool made_by_laygps_pos(const SurveyMap& map) {
    return !map.pos_name.empty() && !map.truth_in_place && pos_header_of(map.pos_header).ours;
}

int64_t header_shift(const SurveyMap& map) {
    int64_t shift = 0;
    if (made_by_laygps_pos(map) && !clock_shift_of(pos_header_of(map.pos_header).shift, shift)) shift = 0;
    return shift;
}

bool zero_stamp(const int16_t s[4]) { return s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0; }

bool just_after_midnight(double clock) { return std::fmod(clock, kDay) < 120; }

double radar_time(double latest, double clock, bool zero, double span) {
    const double midnight = std::floor(latest / kDay) * kDay;
    double t = midnight + clock;
    if (days_moved(micros_of(latest - midnight), micros_of(clock), kTraceMidnight) > 0) t += kDay;
    if (zero && !just_after_midnight(latest) && std::fmod(latest, kDay) < kDay - 120) return -1;
    if (t < latest - 0.5) return -1;
    if (span > 0 && t - latest > span + 120) return -1;
    return t;
}

namespace {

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
        if (times[i] > times[i - 1]) step_count(c, micros_of(times[i] - times[i - 1]));
    return c.intervals == 0 ? 0 : static_cast<double>(step_of(c)) / 1e6;
}

// The days a trace time moves on from the one before it in the order of the trace numbers, by the
// trace times' midnight rule: 1 past a midnight, -1 for a jump ahead into the day before, else 0.
int trace_days_moved(double before, double clock) {
    const int64_t a = micros_of(before), b = micros_of(clock);
    return days_moved(a, b, kTraceMidnight) - days_moved(b, a, kTraceMidnight);
}

// Seconds between two times of the day, across midnight the short way.
double apart(double a, double b) {
    double d = std::fmod(std::fabs(a - b), kDay);
    return d > kDay / 2 ? kDay - d : d;
}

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
                                                 f.begin() + static_cast<std::ptrdiff_t>(hi), micros_of(t)) -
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

LeadInSpan lead_in_of(const SurveyMap& map) {
    LeadInSpan l;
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

bool in_lead_in(const LeadInSpan& l, double time) { return l.known && time >= l.from - kOnFix && time < l.to - kOnFix; }

// Where the GPS log puts a pick, interpolated in full time between its bracketing records.
struct Expected {
    double x, y, lat, lon;
};

// Metres from a pick to where the GPS log puts it: on the plan's x and y where the survey has
// them, else by latitude and longitude.
double metres_apart(const SurveyMap& map, const Pick& p, const Expected& e) {
    if (!map.map_coordinates) return metres_between(p.lat, p.lon, e.lat, e.lon);
    double dx = p.x - e.x, dy = p.y - e.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Checks one pick against the GPS log, and places its time in the log when it has one.
void check_against_log(const SurveyMap& map, Days& days, const LeadInSpan& lead_in, Pick& p) {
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
    const double la = map.truth_lat[i], lb = map.truth_lat[j];
    const double oa = map.truth_lon[i], ob = map.truth_lon[j];
    e = Expected{0, 0, la + (lb - la) * w, oa + (ob - oa) * w};
    return true;
}

// Metres from a pick's latitude and longitude to a place's.
double metres_to(const Pick& p, const Expected& e) { return metres_between(p.lat, p.lon, e.lat, e.lon); }

// Checks a pick against the receiver's own fixes, where the GPS log was made from them: their
// latitude and longitude interpolated in full time between the two fixes around its time (the
// GPS log's records are those fixes' values at whole seconds). Outside them, or in a span without
// fixes (bridged_spans'), it is left as the GPS log's check found it.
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

// The doubts that the table alone shows, in their order.
void check_own(Pick& p) {
    if (!p.readable) p.doubt = Doubt::unreadable;
    else if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || !std::isfinite(p.x) || !std::isfinite(p.y))
        p.doubt = Doubt::not_a_number;
    else if (!p.placed) p.doubt = Doubt::impossible;
}

}  // namespace

void check_table_alone(SurveyMap& map) {
    for (Pick& p : map.picks) check_own(p);
}

Days check_against_gps_log(SurveyMap& map, LeadInSpan& lead_in) {
    std::vector<double> times;
    for (const LogRecord& r : map.log) times.push_back(r.time);
    map.step = step_of_times(times);
    Days days = days_of(times, 1);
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
    return days;
}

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

namespace {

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

}  // namespace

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

void find_span(SurveyMap& map) {
    for (const Pick& p : map.picks) {
        if (!p.timed || p.doubt == Doubt::bad_time) continue;
        map.span_first = map.span_known ? std::min(map.span_first, p.time) : p.time;
        map.span_last = map.span_known ? std::max(map.span_last, p.time) : p.time;
        map.span_known = true;
    }
}

int64_t lead_in_lines(const SurveyMap& map, const LeadInSpan& l) {
    int64_t inside = 0;
    for (const Pick& p : map.picks) inside += p.timed && p.doubt != Doubt::bad_time && in_lead_in(l, p.time);
    return inside;
}

std::vector<LogGap> bridged_spans(SurveyMap& map) {
    std::vector<LogGap> gaps;
    const std::vector<int64_t>& t = map.truth_times;
    if (t.size() < 2) return gaps;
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
    if (!map.span_known) return gaps;
    const double first = map.span_first - map.step, last = map.stopped_early ? 1e300 : map.span_last + map.step;
    for (size_t n = 0; n < opens.size(); ++n) {
        const double a = t[opens[n]] / 1e6, b = t[opens[n] + 1] / 1e6;
        if (b < first || a > last) continue;
        gaps.push_back({a, b, t[opens[n] + 1] - t[opens[n]], inside[n]});
    }
    return gaps;
}

std::vector<LogGap> log_outages(const SurveyMap& map) {
    std::vector<LogGap> gaps;
    if (!map.span_known) return gaps;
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
        gaps.push_back({a.time, b.time, micros_of(b.time - a.time), inside[n]});
    }
    return gaps;
}

LogFaults log_faults_of(const SurveyMap& map) {
    LogFaults f;
    for (size_t i = 0; i < map.log.size(); ++i) {
        f.fractional += map.log[i].fractional;
        f.repeated += i > 0 && map.log[i].time == map.log[i - 1].time;
    }
    for (const Pick& p : map.picks) f.not_a_number += p.doubt == Doubt::not_a_number;
    f.cause = f.repeated > 0 ? NanCause::repetitions : f.fractional > 0 ? NanCause::decimals : NanCause::unknown;
    return f;
}
