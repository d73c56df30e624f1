/*
 * Writes days, clock times, shifts and durations as text, reads a clock shift back, and estimates
 * the usual interval of a log. The put_ functions append to the caller's string, so longer texts
 * are built from them. For the interval, step_count fills a histogram first and step_of then takes
 * its median, a step that is_outage can measure a gap against.
 */
#include "gnss/log_times.h"

#include "gnss/text_fields.h"
#include "textio/format.h"

namespace {

constexpr int64_t kStepBin = 10000;  // a hundredth of a second
constexpr int64_t kStepBins = 6000;  // a minute

// A part of a clock shift: one or two digits (hours), or exactly two (minutes, seconds), at most most.
bool shift_part(std::string_view text, bool hours, int most, int& value) {
    if (text.empty() || text.size() > 2 || (!hours && text.size() != 2)) return false;
    return small_integer(text, value) && value <= most;
}

}  // namespace

// Keeps the last two digits only: 7 gives "07", 123 gives "23". v must not be negative, or the
// characters are no digits.
void put_two(std::string& s, int64_t v) {
    s += static_cast<char>('0' + v / 10 % 10);
    s += static_cast<char>('0' + v % 10);
}

void put_date(std::string& s, int64_t day) {
    int64_t year;
    int month, d;
    civil_from_days(day, year, month, d);
    put_two(s, d);
    s += '/';
    put_two(s, month);
    s += '/';
    if (year >= 0 && year <= 9999) {
        put_two(s, year / 100);
        put_two(s, year % 100);
    } else {
        s += format<"%ld">(year);
    }
}

std::string date_text(int64_t day) {
    std::string s;
    put_date(s, day);
    return s;
}

void put_clock(std::string& s, int64_t seconds) {
    put_two(s, seconds / 3600);
    s += ':';
    put_two(s, seconds / 60 % 60);
    s += ':';
    put_two(s, seconds % 60);
}

bool clock_shift_of(std::string_view text, int64_t& micros) {
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return false;
    std::string_view rest = text.substr(1);
    int parts[3] = {0, 0, 0}, n = 0;
    for (;;) {
        size_t colon = rest.find(':');
        // n == 3 is tested first, so a fourth part is refused before parts[n] is reached.
        if (n == 3 || !shift_part(rest.substr(0, colon), n == 0, n == 0 ? 99 : 59, parts[n])) return false;
        ++n;
        if (colon == std::string_view::npos) break;
        rest = rest.substr(colon + 1);
    }
    // "-01:30" gives (1 * 60 + 30) * 60 = 5400 s, negated below; micros is written only once the
    // range holds.
    int64_t v = ((parts[0] * int64_t{60} + parts[1]) * 60 + parts[2]) * kMicro;
    if (text[0] == '-') v = -v;
    if (v < kShiftLeast || v > kShiftMost) return false;
    micros = v;
    return true;
}

std::string clock_shift_text(int64_t micros) {
    std::string s = micros < 0 ? "-" : "+";
    put_clock(s, (micros < 0 ? -micros : micros) / kMicro);
    return s;
}

std::string duration_text(int64_t micros) {
    // Rounded before the unit is chosen, so 59.6 s reads "1 min 0 s", never "60 s".
    int64_t s = (micros + kMicro / 2) / kMicro;
    if (s < 60) return format<"%ld s">(s);
    if (s < 3600) return format<"%ld min %ld s">(s / 60, s % 60);
    return format<"%ld h %ld min">(s / 3600, s / 60 % 60);
}

bool is_outage(int64_t interval, int64_t step) {
    return step > 0 && interval > kOutageSteps * step && interval > kLeastOutage;
}

void step_count(StepCount& c, int64_t interval) {
    if (c.bins.empty()) c.bins.assign(kStepBins + 1, 0);
    int64_t bin = (interval + kStepBin / 2) / kStepBin;
    // Negative intervals fall in the first bin, those beyond a minute in the last.
    c.bins[static_cast<size_t>(bin < 0 ? 0 : bin > kStepBins ? kStepBins : bin)]++;
    ++c.intervals;
}

int64_t step_of(const StepCount& c) {
    if (c.intervals == 0) return kMicro;
    int64_t seen = 0;
    for (size_t i = 0; i < c.bins.size(); ++i) {
        seen += c.bins[i];
        // The lower median: 0.2, 0.2 and 5 s give bin 20, 0.2 s, so a few long gaps don't move it.
        // Bin 0 gives one bin's width, keeping the step above zero.
        if (2 * seen >= c.intervals) return i == 0 ? kStepBin : static_cast<int64_t>(i) * kStepBin;
    }
    return kStepBins * kStepBin;
}
