// The converter's search replayed over the GPS log as the converter reads it: the step answered,
// the alignment, the start search's minute, and the early end, each as a value.
#include <algorithm>
#include <cmath>
#include <map>

#include "gnss/gnss_fix.h"
#include "gnss/log_times.h"
#include "mappa/check_picks.h"
#include "mappa/search_replay.h"
#include "matching/start_search.h"

double stamp_clock(const int s[4]) { return s[0] * 3600.0 + s[1] * 60.0 + s[2] + s[3] / 100.0; }

void start_minute_of(const int first[4], int& hour, int& minute) {
    const int8_t stamp[4] = {static_cast<int8_t>(first[0]), static_cast<int8_t>(first[1]), static_cast<int8_t>(first[2]),
                             static_cast<int8_t>(first[3])};
    start_target(stamp, hour, minute);
}

namespace {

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

// The start search's record for trace 0's stamp: the first of its target minute; false when the
// log has none.
bool start_record(const std::vector<LogClock>& clocks, const int first[4], size_t& found) {
    int hour, minute;
    start_minute_of(first, hour, minute);
    for (size_t i = 0; i < clocks.size(); ++i)
        if (clocks[i].hh == hour && clocks[i].mm == minute) { found = i; return true; }
    return false;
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

constexpr int kMostSampled = 1000;  // picks tried with each step, beyond those the log's own step misplaces

}  // namespace

TypedStep typed_step_of(const SurveyMap& map) {
    TypedStep found;
    const double step = map.step;
    if (!map.log_plain || !map.have_log || !(step >= 1) || step != std::floor(step) || step > 60) return found;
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
    if (differ.empty()) return found;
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
    if (steps.empty()) return found;  // no step explains the matches: the conversion read another log
    found.found = true;
    found.log_step = log_step;
    found.differ = std::move(differ);
    found.steps = std::move(steps);
    return found;
}

Unaligned unaligned_of(const SurveyMap& map) {
    Unaligned u;
    const double step = map.step;
    if (map.log.size() < 2 || !(step > 1) || step != std::floor(step) || step > 60) return u;
    const int s = static_cast<int>(step);
    int64_t off = 0;
    std::vector<bool> used(60);
    for (const LogRecord& r : map.log) {
        if (r.fractional) return u;  // decimals in the seconds: a finding of their own
        int second = static_cast<int>(std::fmod(r.time, 60.0));
        if (second < 0 || second > 59) continue;
        used[static_cast<size_t>(second)] = true;
        off += second % s != 0;
    }
    if (off == 0 && 60 % s == 0) return u;
    for (int k = 0; k < 60; ++k)
        if (used[static_cast<size_t>(k)]) u.seconds.push_back(k);
    for (size_t i = 0; i < map.picks.size(); ++i) {
        const Pick& p = map.picks[i];
        double in_minute = std::fmod(p.clock(), 60.0);
        if (p.doubt == Doubt::deviation && (in_minute < step || in_minute > 60 - step)) u.near_minute.push_back(i);
    }
    u.found = true;
    u.step = s;
    u.off = off;
    return u;
}

namespace {

// At the match log's cut-short last line: why the run stopped at the trace it names.
void stop_at_trace(const SurveyMap& map, EarlyEnd& e) {
    if (map.log_stop_numbers < 5) {
        e.cause = EndCause::radar;
        return;
    }
    const bool with_log = map.log.size() >= 2;
    if (map.log_stop_fix) {
        e.cause = EndCause::second_fix;
        return;
    }
    // The search for the trace ran to the end of the log. Against the converted traces before it
    // (in trace order), its time is impossible, or lies after the log, or in a gap of the log.
    const double clock = stamp_clock(map.log_stop_time);
    const int16_t stamp16[4] = {static_cast<int16_t>(map.log_stop_time[0]), static_cast<int16_t>(map.log_stop_time[1]),
                                static_cast<int16_t>(map.log_stop_time[2]), static_cast<int16_t>(map.log_stop_time[3])};
    const int64_t number = map.log_stop_trace_known ? map.log_stop_trace : 0;
    const Pick* before = nullptr;  // the converted trace before it with the latest time
    for (const Pick& p : map.picks)
        if (p.readable && p.trace_known && p.trace <= number && p.doubt != Doubt::bad_time &&
            (!before || (p.timed && before->timed ? p.time > before->time : p.clock() > before->clock())))
            before = &p;
    const double span = with_log ? map.log.back().time - map.log.front().time : 0;
    if (before && radar_time(before->timed ? before->time : before->clock(), clock, zero_stamp(stamp16), span) < 0) {
        e.cause = EndCause::impossible_time;
        e.before_trace = before->trace;
        e.before_clock = before->clock();
        return;
    }
    e.cause = EndCause::search;
    if (!with_log) {
        e.without_log = true;
        return;
    }
    // Its time in the log's count: on the day of the trace before it, else of the log's end.
    double reference = before && before->timed ? before->time : map.log.back().time;
    double t = std::floor(reference / kDay) * kDay + clock;
    if (t < reference - kDay / 2) t += kDay;
    if (t > reference + kDay / 2) t -= kDay;
    if (t > map.log.back().time) {
        e.cause = EndCause::log_ended;
        return;
    }
    size_t j = first_after(map.log, t);
    if (j > 0 && j < map.log.size()) {
        e.between = true;
        e.gap_from = map.log[j - 1].time;
        e.gap_to = map.log[j].time;
    }
}

// The clock shift of whole hours, added to the one the GPS log's header names, that gives the log a
// record in the minute the start search looks for (a shift within the world's clocks); the header's
// own when none or several do.
int64_t start_shift(const SurveyMap& map) {
    int hour, minute;
    start_minute_of(map.radar.first, hour, minute);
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
void stop_at_start(const SurveyMap& map, EarlyEnd& e) {
    e.at_start = true;
    e.cause = EndCause::start_search;
    e.without_log = map.log.empty();
    if (!map.radar.first_known) {
        e.no_first_stamp = true;
        return;
    }
    start_minute_of(map.radar.first, e.hour, e.minute);
    if (e.without_log) return;
    size_t found;
    const double clock = stamp_clock(map.radar.first);
    double t = std::floor(map.log.back().time / kDay) * kDay + clock;
    // The minute searched, on the day of the log's first record: before that record, the search
    // failed before the radar's start could matter, whether or not the radar started after the log.
    const double searched = std::floor(map.log.front().time / kDay) * kDay + e.hour * 3600.0 + e.minute * 60.0;
    if (start_record(map.log_clocks, map.radar.first, found)) {
        e.has_minute = true;
        return;
    }
    if (just_after_midnight(clock)) {
        e.cause = EndCause::midnight;
        return;
    }
    if (t > map.log.back().time && searched >= map.log.front().time) e.cause = EndCause::log_ended;
    // A clock shift by whole hours that gives the log the minute: the radar's clock and the log's differ.
    const int64_t shift = start_shift(map);
    if (shift != header_shift(map)) {
        e.shifted = true;
        e.shift = shift;
    }
}

}  // namespace

EarlyEnd early_end_of(const SurveyMap& map) {
    EarlyEnd e;
    e.converted = static_cast<int64_t>(map.picks.size());
    const bool short_of_lay = map.lay_lines > e.converted;
    if (map.log_stopped) stop_at_trace(map, e);
    else if (e.converted == 0 && map.out_empty) stop_at_start(map, e);
    else if (e.converted == 0 && map.lay_lines == 0) e.cause = EndCause::no_data_lines;
    else if (short_of_lay || e.converted == 0) e.cause = EndCause::interrupted;
    return e;
}
