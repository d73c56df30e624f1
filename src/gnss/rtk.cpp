// The solution text of the open RTK post-processing: a header of '%' lines, then per line the time
// (a date and a time of the day, or a GPS week and its seconds), the position, the height and the
// quality.
#include <cmath>
#include <string>

#include "gnss/gps_time.h"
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

// The name of the times' column as the refusal quotes it: at most 24 bytes, anything but printable
// ASCII shown as '?'.
std::string quoted_name(std::string_view name) {
    std::string out;
    for (char c : name.substr(0, 24)) out += c >= ' ' && c <= '~' ? c : '?';
    if (name.size() > 24) out += "...";
    return out;
}

// A time as the solution writes it, in its own time system: a date and a time of the day
// (2024/05/13 00:00:17.000), or a GPS week and its seconds (2270 194670.000); microseconds.
bool time_of(std::string_view date, std::string_view clock_text, int64_t& time) {
    int64_t day, clock;
    if (date.find('/') != std::string_view::npos) {
        if (!slash_date_of(date, day) || !colon_clock_of(clock_text, clock)) return false;
        time = day * kDayMicros + clock;
        return true;
    }
    int week;
    double seconds;
    if (!small_integer(date, week) || !plain_decimal(clock_text, seconds) || !(seconds >= 0) || !(seconds < 7 * 86400))
        return false;
    const int64_t micros = std::llround(seconds * kMicro);
    day = kGpsEpochDay + int64_t{week} * 7 + micros / kDayMicros;
    if (day > days_from_civil(9999, 12, 31)) return false;  // the calendar's years, as a date's
    time = day * kDayMicros + micros % kDayMicros;
    return true;
}

// What the line "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,..." says of the heights: the datum,
// then ellipsoidal (above its ellipsoid) or geodetic (above the geoid, whatever the datum); unsaid
// when the line is not that one.
RtkHeight height_said(std::string_view text) {
    constexpr std::string_view kOpening = "(lat/lon/height=";
    size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (text.substr(p, kOpening.size()) != kOpening) return RtkHeight::unsaid;
    text = text.substr(p + kOpening.size());
    const std::string_view datum = text.substr(0, text.find_first_of("/,)"));
    if (datum.size() == text.size() || text[datum.size()] != '/') return RtkHeight::other;
    text = text.substr(datum.size() + 1);
    const std::string_view heights = text.substr(0, text.find_first_of(",)"));
    if (heights == "geodetic") return RtkHeight::geodetic;
    if (heights == "ellipsoidal" && datum == "WGS84") return RtkHeight::ellipsoidal;
    return RtkHeight::other;
}

}  // namespace

void rtk_header_line(std::string_view line, RtkHeader& h) {
    // The line that names the heights' datum; a second one that says otherwise leaves them unknown.
    // Then the column line: the times' column, then latitude and longitude in degrees, or in
    // degrees, minutes and seconds; its first word names the time system. The other '%' lines say
    // nothing the reading needs.
    if (line.empty() || line[0] != '%') return;
    const RtkHeight said = height_said(line.substr(1));
    if (said != RtkHeight::unsaid) {
        h.height = h.height == RtkHeight::unsaid || h.height == said ? said : RtkHeight::other;
        return;
    }
    std::string_view w[12];
    const int n = words_of(line.substr(1), w, 12);
    int latitude = 0;
    while (latitude < n && w[latitude] != "latitude(deg)" && w[latitude] != "latitude(d'\")") ++latitude;
    if (latitude == n) return;
    h.column_line = true;
    h.dms = w[latitude] != "latitude(deg)";
    h.time_name.clear();
    if (latitude == 1 && w[0] == "GPST") h.time = RtkTime::gpst;
    else if (latitude == 1 && w[0] == "UTC") h.time = RtkTime::utc;
    else if (latitude == 1 && w[0] == "JST") h.time = RtkTime::jst;
    else {
        h.time = RtkTime::unknown;
        const std::string_view last = latitude > 0 ? w[latitude - 1] : std::string_view();
        if (latitude > 0) h.time_name = quoted_name(std::string_view(w[0].data(), last.data() + last.size() - w[0].data()));
    }
}

RtkLine rtk_line(std::string_view line, const RtkHeader& h) {
    RtkLine r;
    if (line.empty() || line[0] == '%') return r;
    std::string_view w[12];
    const int n = words_of(line, w, 12);
    const int position = h.dms ? 6 : 2;  // the words of latitude and longitude
    if (n < 2 + position + 2) return r;
    int64_t time;
    if (!time_of(w[0], w[1], time)) return r;
    double lat, lon, height;
    if (!degrees_of(w + 2, h.dms, 90, lat) || !degrees_of(w + 2 + position / 2, h.dms, 180, lon) ||
        !plain_decimal(w[2 + position], height))
        return r;
    int q;
    if (!small_integer(w[3 + position], q)) return r;
    // Into UTC: GPS time less the leap seconds of the UTC instant, Japan's time less 9 hours; an
    // unknown system's times as they are (the reader refuses the log).
    if (h.time == RtkTime::gpst && !utc_of_gps(time, time)) {
        r.kind = RtkLine::Kind::leap_second;
        return r;
    }
    if (h.time == RtkTime::jst) time -= 9 * 3600 * kMicro;
    r.kind = RtkLine::Kind::fix;
    r.day = time >= 0 ? time / kDayMicros : (time - kDayMicros + 1) / kDayMicros;
    r.clock = time - r.day * kDayMicros;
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
