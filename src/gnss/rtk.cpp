// The solution text of the open RTK post-processing: a header of '%' lines, then date, time,
// position, height and quality per line.
#include <cmath>

#include "gnss/log_reader.h"
#include "gnss/text_fields.h"

namespace {

// The words of a line, split at blanks and tabs: at most max of them; their count.
int words_of(std::string_view line, std::string_view* words, int max) {
    int n = 0;
    size_t p = 0;
    while (n < max) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p == line.size()) break;
        size_t q = p;
        while (q < line.size() && line[q] != ' ' && line[q] != '\t') ++q;
        words[n++] = line.substr(p, q - p);
        p = q;
    }
    return n;
}

// A date as yyyy/mm/dd (the solution's) or dd/mm/yyyy: its day.
bool slash_date_of(std::string_view text, int64_t& day) {
    return date_of_text(text, text.find('/') == 4 ? DateForm::ymd : DateForm::dmy, day);
}

// Degrees as the solution writes them: a decimal, or degrees, minutes and seconds in three words
// (the sign on the degrees, "-0" too).
bool degrees_of(const std::string_view* w, bool dms, double limit, double& value) {
    if (!dms) return plain_decimal(w[0], value) && std::fabs(value) <= limit;
    double d, m, s;
    if (!plain_decimal(w[0], d) || !plain_decimal(w[1], m) || !plain_decimal(w[2], s) || m < 0 || m >= 60 || s < 0 ||
        s >= 60 || std::fabs(d) > limit)
        return false;
    double magnitude = std::fabs(d) + m / 60 + s / 3600;
    value = w[0][0] == '-' ? -magnitude : magnitude;
    return magnitude <= limit;
}

}  // namespace

// The seconds GPS time runs ahead of UTC from each day on: the leap seconds since GPS time began
// (6 January 1980), as the IERS announced them. Known up to 2026-12-21: no leap second is
// announced after 1 January 2017 (Bulletin C 72, July 2026: none at the end of December 2026).
int gps_minus_utc(int64_t day) {
    struct Leap {
        int year, month;
        int seconds;
    };
    static constexpr Leap kLeaps[] = {{1981, 7, 1},  {1982, 7, 2},  {1983, 7, 3},  {1985, 7, 4},  {1988, 1, 5},
                                      {1990, 1, 6},  {1991, 1, 7},  {1992, 7, 8},  {1993, 7, 9},  {1994, 7, 10},
                                      {1996, 1, 11}, {1997, 7, 12}, {1999, 1, 13}, {2006, 1, 14}, {2009, 1, 15},
                                      {2012, 7, 16}, {2015, 7, 17}, {2017, 1, 18}};
    int seconds = 0;
    for (const Leap& l : kLeaps)
        if (day >= days_from_civil(l.year, l.month, 1)) seconds = l.seconds;
    return seconds;
}

void rtk_header_line(std::string_view line, RtkHeader& h) {
    // The column line names the time system and the form of the position.
    if (line.find("GPST") != std::string_view::npos) h.gps_time = true;
    if (line.find("UTC") != std::string_view::npos) h.gps_time = false;
    if (line.find("latitude(d'\")") != std::string_view::npos) h.dms = true;
    if (line.find("latitude(deg)") != std::string_view::npos) h.dms = false;
}

RtkLine rtk_line(std::string_view line, const RtkHeader& h) {
    RtkLine r;
    if (line.empty()) return r;
    if (line[0] == '%') {
        r.kind = RtkLine::Kind::header;
        return r;
    }
    std::string_view w[12];
    const int n = words_of(line, w, 12);
    const int position = h.dms ? 6 : 2;  // the words of latitude and longitude
    if (n < 2 + position + 2) return r;
    int64_t day, clock;
    if (!slash_date_of(w[0], day) || !colon_clock_of(w[1], clock)) return r;
    double lat, lon, height;
    if (!degrees_of(w + 2, h.dms, 90, lat) || !degrees_of(w + 2 + position / 2, h.dms, 180, lon) ||
        !plain_decimal(w[2 + position], height))
        return r;
    int q;
    if (!small_integer(w[3 + position], q)) return r;
    r.kind = RtkLine::Kind::fix;
    if (h.gps_time) {  // into UTC, across midnight where the leap seconds take it
        int64_t t = day * kDayMicros + clock - static_cast<int64_t>(gps_minus_utc(day)) * kMicro;
        day = t >= 0 ? t / kDayMicros : (t - kDayMicros + 1) / kDayMicros;
        clock = t - day * kDayMicros;
    }
    r.day = day;
    r.clock = clock;
    r.fix.lat = lat;
    r.fix.lon = lon;
    r.fix.alt = height;
    // 1 fix, 2 float, 3 SBAS, 4 DGPS, 5 single, 6 PPP: onto the scale of the kinds of fix.
    switch (q) {
        case 1: r.fix.quality = Quality::rtk; break;
        case 2: r.fix.quality = Quality::rtk_float; break;
        case 3: case 4: case 6: r.fix.quality = Quality::dgps; break;
        case 5: r.fix.quality = Quality::gps; break;
        default: r.kind = RtkLine::Kind::no_fix; break;
    }
    return r;
}
