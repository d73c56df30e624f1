// The converter's own GPS log, read back as a receiver's log: a header line, then records of
// latitude, longitude, x, y, altitude, day/month/year and hour:minute:second, the seconds with
// their decimals where a 10 Hz logger wrote them.
#include <cmath>

#include "gnss/log_reader.h"
#include "gnss/text_fields.h"

namespace {

constexpr std::string_view kMark = ";laygps-pos;";

}  // namespace

// The five numbers and the time decide the result; a date that cannot be read only clears r.dated.
// r is filled along the way, so after false it may hold part of a record.
bool pos_record_of(std::string_view line, PosRecord& r) {
    std::string_view f[7];
    if (!pos_fields(line, f)) return false;
    double* v[5] = {&r.lat, &r.lon, &r.x, &r.y, &r.alt};
    for (int i = 0; i < 5; ++i)
        if (!number_of(f[i], *v[i]) || !std::isfinite(*v[i])) return false;
    int date[3] = {};
    // b stays npos without a first slash, so the date is cut only once both are found: 13/05/2024
    // gives a = 2 and b = 5.
    size_t a = f[5].find('/'), b = a == std::string_view::npos ? a : f[5].find('/', a + 1);
    r.dated = b != std::string_view::npos && short_integer_of(f[5].substr(0, a), date[0]) &&
              short_integer_of(f[5].substr(a + 1, b - a - 1), date[1]) && short_integer_of(f[5].substr(b + 1), date[2]) &&
              date[0] >= 1 && date[0] <= 31 && date[1] >= 1 && date[1] <= 12 && date[2] >= 0 && date[2] <= 9999;
    r.day = date[0];
    r.month = date[1];
    r.year = date[2];
    size_t h = f[6].find(':'), m = h == std::string_view::npos ? h : f[6].find(':', h + 1);
    // short_integer_of takes a minus, hence the lower bounds. Seconds run to just under 61, so
    // 23:59:60.5 is taken.
    return m != std::string_view::npos && short_integer_of(f[6].substr(0, h), r.hh) &&
           short_integer_of(f[6].substr(h + 1, m - h - 1), r.mm) && number_of(f[6].substr(m + 1), r.ss) && r.ss >= 0 &&
           r.ss < 61 && r.hh >= 0 && r.hh <= 23 && r.mm >= 0 && r.mm <= 59;
}

bool pos_record(std::string_view line, GnssFix& fix, int64_t& clock, bool& dated, int64_t& day) {
    PosRecord r;
    if (!pos_record_of(line, r) || !(r.lat >= -90 && r.lat <= 90 && r.lon >= -180 && r.lon <= 180)) return false;
    fix.lat = r.lat;
    fix.lon = r.lon;
    fix.x = r.x;
    fix.y = r.y;
    fix.alt = r.alt;
    fix.quality = Quality::gps;
    // 12:30:15.25 is 45000 s plus 15250000, so 45015250000 microseconds; rounding saves a decimal
    // that the double holds slightly low.
    clock = (r.hh * 60 + r.mm) * 60 * kMicro + std::llround(r.ss * kMicro);
    // pos_record_of checks only ranges, so 31/02/2024 gets this far; the fix is then kept undated,
    // with day left as the caller had it.
    dated = r.dated && is_date(r.year, r.month, r.day);
    if (dated) day = days_from_civil(r.year, r.month, r.day);
    return true;
}

PosHeader pos_header_of(std::string_view line) {
    PosHeader h;
    size_t at = line.find(kMark);
    if (at == std::string_view::npos) return h;
    h.ours = true;
    std::string_view rest = line.substr(at + kMark.size());
    while (!rest.empty()) {
        // The source takes the rest of the line, so a name with ';' survives; pos_header_text must
        // therefore write it last.
        if (rest.substr(0, 9) == "sorgente ") {
            h.source = std::string(rest.substr(9));
            break;
        }
        size_t semi = rest.find(';');
        std::string_view part = rest.substr(0, semi);
        if (part.substr(0, 5) == "fuso ") h.zone = std::string(part.substr(5));
        if (part.substr(0, 7) == "scarto ") h.shift = std::string(part.substr(7));
        if (part.substr(0, 5) == "data ") h.date = std::string(part.substr(5));
        if (part.substr(0, 7) == "giorno ") h.day = std::string(part.substr(7));
        if (part.substr(0, 6) == "avvio ") h.lead_in = std::string(part.substr(6));
        if (part == "quota geoide" || part == "quota ellissoide") h.height = std::string(part.substr(6));
        if (part == "qualita rtk" || part == "qualita float" || part == "qualita dgps") h.quality = std::string(part.substr(8));
        // npos + 1 wraps to 0, so without this break a last part with no ';' would be read again
        // forever.
        if (semi == std::string_view::npos) break;
        rest = rest.substr(semi + 1);
    }
    return h;
}

std::string pos_header_text(const PosHeader& p) {
    std::string h = "latitudine,longitudine,est,nord,quota,data,ora";
    h += kMark;
    if (!p.zone.empty()) h += "fuso " + p.zone + ";";
    h += "scarto " + p.shift + ";";
    if (!p.date.empty()) h += "data " + p.date + ";";
    if (!p.day.empty()) h += "giorno " + p.day + ";";
    if (!p.lead_in.empty()) h += "avvio " + p.lead_in + ";";
    if (!p.height.empty()) h += "quota " + p.height + ";";
    if (!p.quality.empty()) h += "qualita " + p.quality + ";";
    h += "sorgente ";
    // A line break in the name would split the header, so control bytes become '?'; the cast keeps
    // bytes from 0x80 up, as in UTF-8 names, from comparing as negative and being replaced.
    for (char c : p.source) h += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return h;
}
