// The names and words every part of laygps-mappa shares: the added columns, the layers' colours,
// the doubts' words, the fields' names, a time of the day and a file's name.
#include <cmath>

#include "gnss/gnss_fix.h"
#include "mappa/survey_map.h"
#include "textio/format.h"

// The order must match the indices kOra to kXm in the header, since a column's name and its
// figures are found by the same number.
const char* const kColumnNames[kAddedColumns] = {"ora", "min",     "sec", "hsec",    "xutm",
                                                 "yutm", "lat", "log", "gps_alt", "x(m)"};

const char* const kLayerColour[kLayerColours] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                                 "#9467bd", "#8c564b", "#e377c2", "#17becf"};

namespace {
void keep_going() {}
}  // namespace
// Points at an empty function from the start, so it can be called without a null test; whatever
// replaces it must be callable too.
void (*stop_if_interrupted)() = keep_going;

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
    // Reached only by a value outside the enumerators, which then reads like no doubt.
    return "";
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path comes back;
// a path ending in a slash gives "".
std::string base_name(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

std::string trace_text(const Pick& p) { return p.trace_known ? std::to_string(p.trace) : std::string("?"); }

// The list must end with a null pointer. The first extension that matches, case included, is
// removed, and only that one.
std::string without_extension(const std::string& path, const char* const* extensions) {
    for (; *extensions; ++extensions) {
        std::string e = *extensions;
        // The strict comparison keeps a path that is nothing but the extension, so the result is
        // never emptied.
        if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
            return path.substr(0, path.size() - e.size());
    }
    return path;
}

bool map_can_show(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180 && !(latitude == 0 && longitude == 0);
}

bool under_header_name(const SurveyMap& map, size_t k, size_t n) {
    // A line with more or fewer fields than the header gets no header names at all, as its fields
    // may have shifted.
    return map.names.size() == n && k < n && !map.names[k].empty();
}

std::string field_name(const SurveyMap& map, size_t k, size_t n) {
    if (under_header_name(map, k, n)) return map.names[k];
    return "campo" + std::to_string(k + 1);
}

bool column_numeric(const SurveyMap& map, size_t k, size_t n) {
    // Picks the list by the same test that field_name uses, so a field's name and its kind agree;
    // a field past the list's end counts as not numeric.
    const std::vector<bool>& kinds = under_header_name(map, k, n) ? map.named_numeric : map.campo_numeric;
    return k < kinds.size() && kinds[k];
}

std::string clock_text(double seconds) {
    constexpr double kDay = 86400;
    if (!std::isfinite(seconds)) return "--:--:--";
    // Rounds down before taking the day's remainder: -0.5 becomes -1, then 86399 with the day
    // added below, hence 23:59:59.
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

namespace {

char* put_two_digits(char* to, int64_t v) {
    to[0] = static_cast<char>('0' + v / 10 % 10);
    to[1] = static_cast<char>('0' + v % 10);
    return to + 2;
}

}  // namespace

size_t utc_instant(const SurveyMap& map, double time, char (&text)[32]) {
    if (!std::isfinite(time) || time < 0 || time > 4e11) return 0;
    // Works in whole hundredths, 8640000 to a day, so rounding carries into seconds, minutes and
    // date. A time of 86400.5 with a shift of 1800 gives 8638250: day 0, 23:59:42.50.
    const int64_t at = std::llround(time * 100) - map.utc_shift, in_day = at % 8640000;
    if (at < 0) return 0;
    int64_t year;
    int month, day;
    civil_from_days(at / 8640000, year, month, day);
    char digits[8];
    int n = 0;
    // Collects the digits last first, padding with zeros to four; the loop after it writes them
    // out in reverse, so 987 becomes 0987.
    for (int64_t v = year; n < 4 || (v > 0 && n < 8); v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    char* c = text;
    while (n > 0) *c++ = digits[--n];
    *c++ = '-';
    c = put_two_digits(c, month);
    *c++ = '-';
    c = put_two_digits(c, day);
    *c++ = 'T';
    c = put_two_digits(c, in_day / 360000);
    *c++ = ':';
    c = put_two_digits(c, in_day / 6000 % 60);
    *c++ = ':';
    c = put_two_digits(c, in_day / 100 % 60);
    *c++ = '.';
    c = put_two_digits(c, in_day % 100);
    *c++ = 'Z';
    *c = 0;
    return static_cast<size_t>(c - text);
}

std::string short_decimal(double v) {
    std::string t = format_fixed(v, 6);
    while (t.back() == '0') t.pop_back();
    // The zeros stop at the point, so 10.000000 shrinks to "10." and then "10", keeping the zero
    // of the whole part.
    if (t.back() == '.') t.pop_back();
    return t;
}
