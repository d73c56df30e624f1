// The IGC flight and vehicle recorders' logs: B records, dated by their HFDTE line.
#include "gnss/log_reader.h"
#include "gnss/text_fields.h"

IgcLine igc_line(std::string_view line) {
    IgcLine r;
    if (line.size() >= 5 && line.substr(0, 5) == "HFDTE") {
        // HFDTEDDMMYY, or HFDTEDATE:DDMMYY,NN (the flight's number after the comma).
        std::string_view d = line.substr(5);
        if (d.size() >= 5 && d.substr(0, 5) == "DATE:") d.remove_prefix(5);
        if (d.size() >= 6 && (d.size() == 6 || d[6] == ',' || d[6] == ' ') &&
            date_of_text(d.substr(0, 6), DateForm::ddmmyy, r.day))
            r.kind = IgcLine::Kind::date;
        return r;
    }
    if (line.empty() || line[0] != 'B') {
        if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') r.kind = IgcLine::Kind::other;
        return r;
    }
    // B HHMMSS DDMMmmmN DDDMMmmmE V PPPPP GGGGG
    if (line.size() < 35) return r;
    int hh, mm, ss, lat_d, lat_m, lon_d, lon_m;
    if (!small_integer(line.substr(1, 2), hh) || !small_integer(line.substr(3, 2), mm) ||
        !small_integer(line.substr(5, 2), ss) || hh > 23 || mm > 59 || ss > 59 || !small_integer(line.substr(7, 2), lat_d) ||
        !small_integer(line.substr(9, 5), lat_m) || !small_integer(line.substr(15, 3), lon_d) ||
        !small_integer(line.substr(18, 5), lon_m) || (line[14] != 'N' && line[14] != 'S') ||
        (line[23] != 'E' && line[23] != 'W') || (line[24] != 'A' && line[24] != 'V'))
        return r;
    double lat = lat_d + lat_m / 60000.0, lon = lon_d + lon_m / 60000.0, alt;
    std::string_view gnss = line.substr(30, 5);
    if (lat > 90 || lon > 180 || !plain_decimal(gnss, alt)) return r;
    r.clock = (hh * 3600 + mm * 60 + ss) * kMicro;
    r.kind = line[24] == 'A' ? IgcLine::Kind::fix : IgcLine::Kind::no_fix;  // V: the recorder had no valid fix
    r.fix.lat = line[14] == 'S' ? -lat : lat;
    r.fix.lon = line[23] == 'W' ? -lon : lon;
    r.fix.alt = alt;
    r.fix.quality = Quality::gps;
    return r;
}
