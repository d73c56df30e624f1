// The converter's own GPS log, read back as a receiver's log: a header line, then records of
// latitude, longitude, x, y, altitude, day/month/year and hour:minute:second, the seconds with
// their decimals where a 10 Hz logger wrote them.
#include "gnss/log_reader.h"
#include "gnss/text_fields.h"

namespace {

constexpr std::string_view kMark = ";laygps-pos;";

}  // namespace

bool pos_record(std::string_view line, GnssFix& fix, int64_t& clock, bool& dated, int64_t& day) {
    std::string_view f[7];
    if (!pos_fields(line, f)) return false;
    double* v[5] = {&fix.lat, &fix.lon, &fix.x, &fix.y, &fix.alt};
    for (int i = 0; i < 5; ++i)
        if (!plain_decimal(f[i], *v[i])) return false;
    if (!(fix.lat >= -90 && fix.lat <= 90 && fix.lon >= -180 && fix.lon <= 180)) return false;
    if (!colon_clock_of(f[6], clock)) return false;
    dated = date_of_text(f[5], DateForm::dmy, day);
    fix.quality = Quality::gps;
    return true;
}

PosHeader pos_header_of(std::string_view line) {
    PosHeader h;
    size_t at = line.find(kMark);
    if (at == std::string_view::npos) return h;
    h.ours = true;
    std::string_view rest = line.substr(at + kMark.size());
    while (!rest.empty()) {
        if (rest.substr(0, 9) == "sorgente ") {
            h.source = std::string(rest.substr(9));
            break;
        }
        size_t semi = rest.find(';');
        std::string_view part = rest.substr(0, semi);
        if (part.substr(0, 5) == "fuso ") h.zone = std::string(part.substr(5));
        if (part.substr(0, 7) == "scarto ") h.shift = std::string(part.substr(7));
        if (semi == std::string_view::npos) break;
        rest = rest.substr(semi + 1);
    }
    return h;
}

std::string pos_header_text(const std::string& zone, const std::string& shift, const std::string& source) {
    std::string h = "latitudine,longitudine,est,nord,quota,data,ora";
    h += kMark;
    if (!zone.empty()) h += "fuso " + zone + ";";
    h += "scarto " + shift + ";sorgente ";
    for (char c : source) h += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return h;
}
