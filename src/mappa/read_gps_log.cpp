// The GPS log as the check reads it: its own line reader in doubles, the seconds with their
// decimals and the date, sorted by time; and the clocks as the converter reads them, in the file's
// order, for following the converter's search.
#include <algorithm>
#include <cmath>

#include "gnss/gnss_fix.h"
#include "gnss/log_reader.h"
#include "gnss/log_times.h"
#include "gnss/text_fields.h"
#include "mappa/survey_readers.h"
#include "mappa/table_text.h"
#include "os/files.h"

namespace {

// One record line of the GPS log: lat,lon,x,y,altitude,day/month/year,hour:minute:second with
// the seconds' decimals; anything after the seconds is left. False when the line is no record.
bool read_record(std::string_view line, LogRecord& r, double& day_seconds, bool& dated) {
    std::string_view f[7];
    if (!pos_fields(line, f)) return false;
    double* v[5] = {&r.lat, &r.lon, &r.x, &r.y, &r.alt};
    for (int i = 0; i < 5; ++i)
        if (!number_of(f[i], *v[i]) || !std::isfinite(*v[i])) return false;
    int date[3] = {};
    size_t a = f[5].find('/'), b = a == std::string_view::npos ? a : f[5].find('/', a + 1);
    dated = b != std::string_view::npos && short_integer_of(f[5].substr(0, a), date[0]) &&
            short_integer_of(f[5].substr(a + 1, b - a - 1), date[1]) && short_integer_of(f[5].substr(b + 1), date[2]) &&
            date[0] >= 1 && date[0] <= 31 && date[1] >= 1 && date[1] <= 12 && date[2] >= 0 && date[2] <= 9999;
    r.day = date[0];
    r.month = date[1];
    r.year = date[2];
    size_t h = f[6].find(':'), m = h == std::string_view::npos ? h : f[6].find(':', h + 1);
    int hh, mm;
    double ss;
    if (m == std::string_view::npos || !short_integer_of(f[6].substr(0, h), hh) ||
        !short_integer_of(f[6].substr(h + 1, m - h - 1), mm) || !number_of(f[6].substr(m + 1), ss) || !(ss >= 0) ||
        ss >= 61 || hh < 0 || hh > 23 || mm < 0 || mm > 59)
        return false;
    r.fractional = ss != std::floor(ss);
    day_seconds = hh * 3600.0 + mm * 60.0 + ss;
    r.time = dated ? static_cast<double>(days_from_civil(date[2], date[1], date[0])) * 86400 + day_seconds : day_seconds;
    return true;
}

}  // namespace

// The GPS log as the check reads it, in time order. Records without a date take the day of the
// record before them, and a clock that goes back by more than half a day starts the next day.
void read_gps_log(const std::string& name, SurveyMap& map) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return;
    map.pos_name = name;
    TextStream s;
    ts_open_fd(s, SourceKind::file, fd);
    std::string line;
    bool ended, header = true;
    double day_start = 0, last = 0;
    bool any = false;
    map.dated = true;
    map.log_plain = true;
    while (next_line(s, line, ended)) {
        stop_if_interrupted();
        if (header) {  // the first line is the header
            header = false;
            map.pos_header = line;
            continue;
        }
        LogRecord r;
        double clock;
        bool dated;
        if (!read_record(line, r, clock, dated)) {
            // A line that is no record is read by the converter as part of one; a blank one is not.
            if (trimmed(line).find_first_not_of("\r\x1a") != std::string_view::npos) map.log_plain = false;
            continue;
        }
        if (r.fractional) map.log_plain = false;
        int whole = static_cast<int>(clock);
        map.log_clocks.push_back({static_cast<int16_t>(whole / 3600), static_cast<int16_t>(whole / 60 % 60),
                                  static_cast<int16_t>(whole % 60)});
        map.dated = map.dated && dated;
        if (dated) {
            day_start = r.time - clock;
        } else {
            if (any && clock + day_start < last - 43200) day_start += 86400;
            r.time = day_start + clock;
        }
        last = r.time;
        any = true;
        map.log.push_back(r);
    }
    ts_close(s);
    map.dated = map.dated && any;
    std::stable_sort(map.log.begin(), map.log.end(),
                     [](const LogRecord& a, const LogRecord& b) { return a.time < b.time; });
}

namespace {

// The fixes of a receiver's log NAME, open in r and sniffed as a kind laygps-pos reads but its
// own, with SHIFT added to their times, into map's truth; closes r. False when it has fewer than
// two fixes.
bool read_fixes(LogReader& r, const std::string& name, int64_t shift, SurveyMap& map) {
    r.shift = shift;
    r.least = Quality::gps;
    if (log_learn_date(r)) log_keep_dating(r);
    log_rewind(r);
    GnssFix fix;
    while (log_next(r, fix)) {
        stop_if_interrupted();
        map.truth_times.push_back(fix.time);
        map.truth_lat.push_back(static_cast<int32_t>(std::llround(fix.lat * 1e7)));
        map.truth_lon.push_back(static_cast<int32_t>(std::llround(fix.lon * 1e7)));
    }
    log_close(r);
    if (map.truth_times.size() >= 2) {
        map.truth_name = name;
        return true;
    }
    map.truth_times.clear();
    map.truth_lat.clear();
    map.truth_lon.clear();
    return false;
}

}  // namespace

void read_receivers_log(SurveyMap& map) {
    PosHeader h = pos_header_of(map.pos_header);
    int64_t shift = 0;
    if (!h.ours || h.source.empty() || h.source.find_first_of("/\\") != std::string::npos || !clock_shift_of(h.shift, shift))
        return;
    const std::string name = map.pos_name.substr(0, map.pos_name.size() - base_name(map.pos_name).size()) + h.source;
    LogReader r;
    if (!log_open(r, name)) return;
    const LogKind kind = log_sniff(r);
    if (kind == LogKind::unknown || kind == LogKind::pos) log_close(r);
    else read_fixes(r, name, shift, map);
}

LogKind read_log_in_place(const std::string& name, SurveyMap& map) {
    LogReader r;
    if (!log_open(r, name)) return LogKind::unknown;
    const LogKind kind = log_sniff(r);
    if (kind == LogKind::unknown || kind == LogKind::pos) log_close(r);
    if (kind == LogKind::pos) {
        read_gps_log(name, map);
        if (!map.pos_name.empty()) read_receivers_log(map);
    } else if (kind != LogKind::unknown) {
        map.truth_in_place = read_fixes(r, name, 0, map);
        map.truth_kind = kind;
    }
    return kind;
}
