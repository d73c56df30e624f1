// The times of a receiver's log as laygps-pos and laygps-mappa read and write them: the clock
// shift added to a log's times, the length of a span, and the log's own step. Each rule is here
// once, so that the report of a conversion, the header of its .pos and the survey's page say the
// same thing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gnss/gnss_fix.h"

// Two digits, zero-padded (v below 100); hh:mm:ss of seconds below 100 hours.
void put_two(std::string& s, int64_t v);
void put_clock(std::string& s, int64_t seconds);
// DD/MM/YYYY of a day (days_from_civil), as the .pos records and --giorno write it.
void put_date(std::string& s, int64_t day);
std::string date_text(int64_t day);

// The clock shifts taken: from 12 hours back to 14 ahead, the range of the world's clocks.
constexpr int64_t kShiftLeast = -12 * 3600 * kMicro, kShiftMost = 14 * 3600 * kMicro;

// A clock shift: a sign, then hours of one or two digits, then :MM and :SS where given (+1, -05,
// +5:30, +05:30:15, as --scarto takes it and a .pos's header writes it). False when the text is
// none, or beyond kShiftLeast to kShiftMost.
bool clock_shift_of(std::string_view text, int64_t& micros);
// A clock shift as the header and the report write it: +HH:MM:SS, in whole seconds.
std::string clock_shift_text(int64_t micros);

// The length of a span, rounded to the second: "12 s", "3 min 20 s", "1 h 5 min".
std::string duration_text(int64_t micros);

// An outage: two kept fixes further apart than kOutageSteps times the log's own step, and than
// kLeastOutage (interval and step in microseconds; none where the step is not known, 0).
constexpr int64_t kOutageSteps = 2;
constexpr int64_t kLeastOutage = 2 * kMicro;
bool is_outage(int64_t interval, int64_t step);

// The step of a log: the median of the intervals between its fixes, measured in hundredths of a
// second; an interval of a minute or more counts as a minute.
struct StepCount {
    std::vector<int64_t> bins;  // the intervals by hundredths of a second, the last bin a minute and more
    int64_t intervals = 0;
};
// Counts one interval between two fixes (microseconds, positive).
void step_count(StepCount& c, int64_t interval);
// The median interval, at least a hundredth of a second; a second when none was counted.
int64_t step_of(const StepCount& c);
