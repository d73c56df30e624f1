// The IGC flight and vehicle recorders' logs: B records, dated by their HFDTE line, with the further
// digits of their minutes that the I record declares.
#include "gnss/log_reader.h"
#include "gnss/text_fields.h"

namespace {

constexpr size_t kFixedBytes = 35;  // a B record's fields before its extensions

// HFDTEDDMMYY, or HFDTEDATE:DDMMYY,NN (the flight's number after the comma).
IgcLine date_record(std::string_view d) {
    IgcLine r;
    if (d.size() >= 5 && d.substr(0, 5) == "DATE:") d.remove_prefix(5);
    if (d.size() >= 6 && (d.size() == 6 || d[6] == ',' || d[6] == ' ') &&
        date_of_text(d.substr(0, 6), DateForm::ddmmyy, r.day))
        r.kind = IgcLine::Kind::date;
    return r;
}

// I NN, then NN extensions of the B records, each its first and last byte (from 1, both two
// digits) and its three-letter code; LAD and LOD are kept. Unreadable when the count does not
// match, or an extension lies inside the fixed fields, ends before it begins, or is a LAD or LOD
// of more digits than an integer holds.
IgcLine extensions_record(std::string_view line) {
    IgcLine r;
    line = trimmed(line);
    int n;
    if (line.size() < 3 || !small_integer(line.substr(1, 2), n) || line.size() != 3 + 7 * static_cast<size_t>(n))
        return r;
    for (int i = 0; i < n; ++i) {
        std::string_view e = line.substr(3 + 7 * static_cast<size_t>(i), 7), code = e.substr(4, 3);
        int first, last;
        if (!small_integer(e.substr(0, 2), first) || !small_integer(e.substr(2, 2), last) ||
            first <= static_cast<int>(kFixedBytes) || last < first)
            return r;
        IgcDigits d{static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)};
        if ((code == "LAD" || code == "LOD") && d.count > 9) return r;
        if (code == "LAD") r.lad = d;
        if (code == "LOD") r.lod = d;
    }
    r.kind = IgcLine::Kind::extensions;
    return r;
}

// Thousandths of minutes (five digits, below 60000), with the further digits declared as their
// decimals: false when they are not there or not digits.
bool thousandths_of(std::string_view line, size_t at, const IgcDigits& more, double& value) {
    int thousandths, extra = 0;
    if (!small_integer(line.substr(at, 5), thousandths) || thousandths >= 60000) return false;
    if (more.count > 0 && (line.size() < more.start + more.count || !small_integer(line.substr(more.start, more.count), extra)))
        return false;
    double scale = 1;
    for (size_t i = 0; i < more.count; ++i) scale *= 10;
    value = thousandths + extra / scale;
    return true;
}

}  // namespace

IgcLine igc_line(std::string_view line, const IgcState& state) {
    IgcLine r;
    if (line.size() >= 5 && line.substr(0, 5) == "HFDTE") return date_record(line.substr(5));
    if (!line.empty() && line[0] == 'I') return extensions_record(line);
    if (line.empty() || line[0] != 'B') {
        if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z') r.kind = IgcLine::Kind::other;
        return r;
    }
    // B HHMMSS DDMMmmmN DDDMMmmmE V PPPPP GGGGG, then the extensions
    if (line.size() < kFixedBytes || state.extensions_unread) return r;
    int lat_d, lon_d;
    double lat_m, lon_m, alt;
    if (!clock_of(line.substr(1, 6), r.clock) || !small_integer(line.substr(7, 2), lat_d) ||
        !thousandths_of(line, 9, state.lad, lat_m) || !small_integer(line.substr(15, 3), lon_d) ||
        !thousandths_of(line, 18, state.lod, lon_m) || (line[14] != 'N' && line[14] != 'S') ||
        (line[23] != 'E' && line[23] != 'W') || (line[24] != 'A' && line[24] != 'V') ||
        !plain_decimal(line.substr(30, 5), alt))
        return r;
    double lat = lat_d + lat_m / 60000.0, lon = lon_d + lon_m / 60000.0;
    if (lat > 90 || lon > 180) return r;
    r.kind = line[24] == 'A' ? IgcLine::Kind::fix : IgcLine::Kind::no_fix;  // V: the recorder had no valid fix
    r.fix.lat = line[14] == 'S' ? -lat : lat;
    r.fix.lon = line[23] == 'W' ? -lon : lon;
    r.fix.alt = alt;
    r.fix.quality = Quality::gps;
    return r;
}
