// The GPS log as the check reads it: its own line reader in doubles, the seconds with their
// decimals and the date, sorted by time; and the clocks as the converter reads them, in the file's
// order, for following the converter's search.
#include <algorithm>
#include <cmath>

#include "gnss/gnss_fix.h"
#include "gnss/log_reader.h"
#include "gnss/log_times.h"
#include "gnss/midnight.h"
#include "gnss/text_fields.h"
#include "mappa/survey_readers.h"
#include "mappa/table_text.h"
#include "os/files.h"

namespace {

// One record line of the GPS log as the check keeps it; false when the line is no record.
bool read_record(std::string_view line, LogRecord& r, double& day_seconds, bool& dated) {
    PosRecord p;
    if (!pos_record_of(line, p)) return false;
    r.lat = p.lat;
    r.lon = p.lon;
    r.x = p.x;
    r.y = p.y;
    r.alt = p.alt;
    r.day = p.day;
    r.month = p.month;
    r.year = p.year;
    dated = p.dated;
    r.fractional = p.ss != std::floor(p.ss);
    day_seconds = p.hh * 3600.0 + p.mm * 60.0 + p.ss;
    r.time = dated ? static_cast<double>(days_from_civil(p.year, p.month, p.day)) * 86400 + day_seconds : day_seconds;
    return true;
}

}  // namespace

// The GPS log as the check reads it, in time order. Records without a date take the day of the
// record before them, and the next day when their clock has passed midnight (the midnight rule).
void read_gps_log(const std::string& name, SurveyMap& map) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return;
    map.pos_name = name;
    TextStream s;
    ts_open_fd(s, SourceKind::file, fd);
    std::string line;
    bool ended, header = true;
    double day_start = 0, last_clock = 0;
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
            if (any && days_moved(std::llround(last_clock * 1e6), std::llround(clock * 1e6), kPosMidnight) > 0)
                day_start += 86400;
            r.time = day_start + clock;
        }
        last_clock = clock;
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
// own, with SHIFT added to their times, into map's truth; closes r. A log without dates of its own
// is dated, as laygps-pos dated it, from the day of its first fix when given (date >= 0). False
// when it has fewer than two fixes.
bool read_fixes(LogReader& r, const std::string& name, int64_t shift, int64_t date, SurveyMap& map) {
    r.shift = shift;
    r.least = Quality::gps;
    if (log_learn_date(r)) log_keep_dating(r);
    else if (date >= 0) log_set_date(r, date);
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
    // The day laygps-pos was given with --data for a log without dates: the header records it.
    int64_t date = -1;
    if (!h.date.empty() && !date_of_text(h.date, DateForm::dmy, date)) date = -1;
    const std::string name = map.pos_name.substr(0, map.pos_name.size() - base_name(map.pos_name).size()) + h.source;
    LogReader r;
    if (!log_open(r, name)) return;
    const LogKind kind = log_sniff(r);
    if (kind == LogKind::unknown || kind == LogKind::pos) log_close(r);
    else read_fixes(r, name, shift, date, map);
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
        map.truth_in_place = read_fixes(r, name, 0, -1, map);
        map.truth_kind = kind;
    }
    return kind;
}
