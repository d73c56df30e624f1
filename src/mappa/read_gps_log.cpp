// The GPS log as the check reads it: its own line reader in doubles, the seconds with their
// decimals and the date, sorted by time; and the clocks as the converter reads them, in the file's
// order, for following the converter's search. Where none is named, the one beside the table that
// fits the survey.
#include <algorithm>
#include <cmath>

#include "gnss/gnss_fix.h"
#include "gnss/log_reader.h"
#include "gnss/log_times.h"
#include "gnss/midnight.h"
#include "gnss/text_fields.h"
#include "mappa/read_gps_log.h"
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

// A record line is far shorter than this: a longer line is no record, and is not held, so that a
// damaged file (a line without end, hundreds of megabytes long) costs no more memory than a record.
constexpr size_t kLongestLine = 4096;
constexpr size_t kSkippedBetweenLooks = size_t{1} << 20;  // bytes of a long line between interrupt checks

// The next line of a text file by the text-mode rules, without its line end. A line longer than
// kLongestLine is read through to its end but not kept: it comes back empty, with too_long set.
// False at the end of the data.
bool next_short_line(TextStream& s, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    int c = ts_getc(s);
    if (c == END_OF_DATA) return false;
    for (size_t n = 1; c != '\n' && c != END_OF_DATA; c = ts_getc(s), ++n) {
        if (n <= kLongestLine) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!too_long) line.clear();
        too_long = true;
        if (n % kSkippedBetweenLooks == 0) stop_if_interrupted();
    }
    return true;
}

// How a file was read through: not opened (a folder, a dangling link, a file that may not be read),
// a read that failed part way, to its end, or stopped by the one reading it.
enum class Reading { not_opened, failed, whole, stopped };

// The records of the GPS log NAME in the file's order, as the check reads them: each given to take
// with its clock as the converter reads it, take saying whether to go on. Records without a date
// take the day of the record before them, and the next day when their clock has passed midnight
// (the midnight rule). The header goes into header; plain tells whether every line is a record
// with whole seconds (a line too long to be a record is none).
template <class Take>
Reading each_record(const std::string& name, std::string& header, bool& plain, Take take) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return Reading::not_opened;
    TextStream s;
    ts_open_fd(s, SourceKind::file, fd);
    std::string line;
    bool too_long, first = true, stopped = false;
    double day_start = 0, last_clock = 0;
    bool any = false;
    plain = true;
    while (!stopped && next_short_line(s, line, too_long)) {
        stop_if_interrupted();
        if (first) {  // the first line is the header
            first = false;
            header = line;
            continue;
        }
        LogRecord r;
        double clock;
        bool dated;
        if (too_long || !read_record(line, r, clock, dated)) {
            // A line that is no record is read by the converter as part of one; a blank one is not.
            if (too_long || trimmed(line).find_first_not_of("\r\x1a") != std::string_view::npos) plain = false;
            continue;
        }
        if (r.fractional) plain = false;
        int whole = static_cast<int>(clock);
        const LogClock c{static_cast<int16_t>(whole / 3600), static_cast<int16_t>(whole / 60 % 60),
                         static_cast<int16_t>(whole % 60)};
        if (dated) {
            day_start = r.time - clock;
        } else {
            if (any && days_moved(std::llround(last_clock * 1e6), std::llround(clock * 1e6), kPosMidnight) > 0)
                day_start += 86400;
            r.time = day_start + clock;
        }
        last_clock = clock;
        any = true;
        stopped = !take(r, c, dated);
    }
    const bool failed = s.error;
    ts_close(s);
    return failed ? Reading::failed : stopped ? Reading::stopped : Reading::whole;
}

}  // namespace

// The GPS log as the check reads it, in time order.
void read_gps_log(const std::string& name, SurveyMap& map) {
    bool all_dated = true, any = false;
    const Reading read = each_record(name, map.pos_header, map.log_plain, [&](const LogRecord& r, const LogClock& c, bool dated) {
        map.log_clocks.push_back(c);
        all_dated = all_dated && dated;
        any = true;
        map.log.push_back(r);
        return true;
    });
    if (read == Reading::not_opened) return;
    map.pos_name = name;
    map.dated = all_dated && any;
    const PosHeader h = pos_header_of(map.pos_header);
    int64_t shift = 0;
    if (h.ours && !h.source.empty() && clock_shift_of(h.shift, shift)) {
        map.utc_known = true;
        map.utc_shift = shift / 10000;
    }
    std::stable_sort(map.log.begin(), map.log.end(),
                     [](const LogRecord& a, const LogRecord& b) { return a.time < b.time; });
}

namespace {

// The fixes of a receiver's log NAME, open in r and sniffed as a kind laygps-pos reads but its
// own, with SHIFT added to their times, those of the least quality
// given (what laygps-pos kept), into map's truth; closes r. A log without dates of its own
// is dated, as laygps-pos dated it, from the day of its first fix when given (date >= 0). False
// when it has fewer than two fixes.
bool read_fixes(LogReader& r, const std::string& name, int64_t shift, int64_t date, SurveyMap& map,
                Quality least = Quality::gps) {
    r.shift = shift;
    r.least = least;
    if (log_learn_date(r)) log_keep_dating(r);
    else if (date >= 0) log_set_date(r, date);
    log_rewind(r);
    GnssFix fix;
    while (log_next(r, fix)) {
        stop_if_interrupted();
        map.truth_times.push_back(fix.time);
        map.truth_lat.push_back(fix.lat);
        map.truth_lon.push_back(fix.lon);
        map.truth_alt.push_back(std::isfinite(fix.alt) && std::fabs(fix.alt) < 1e30 ? static_cast<float>(fix.alt) : 0.0f);
    }
    log_close(r);
    if (map.truth_times.size() >= 2) {
        map.truth_name = name;
        return true;
    }
    map.truth_times.clear();
    map.truth_lat.clear();
    map.truth_lon.clear();
    map.truth_alt.clear();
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
    // The fixes laygps-pos kept: those of the least quality its header names (any, when it names none).
    Quality least = Quality::gps;
    if (!h.quality.empty() && !quality_of_word(h.quality.c_str(), least)) least = Quality::gps;
    const std::string name = map.pos_name.substr(0, map.pos_name.size() - base_name(map.pos_name).size()) + h.source;
    LogReader r;
    if (!log_open(r, name)) return;
    const LogKind kind = log_sniff(r);
    if (kind == LogKind::unknown || kind == LogKind::pos) log_close(r);
    else read_fixes(r, name, shift, date, map, least);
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

namespace {

constexpr int64_t kDayHundredths = 8640000;
constexpr size_t kMostNamed = 10;  // the names a sentence gives; then how many more
// How far a record's latitude or longitude may be from the match log's, which shows three
// decimals: half the last one, and a float's rounding.
constexpr double kShownHalf = 0.0005 + 1e-6;

constexpr size_t kMostFixes = 32;  // the match log's distinct fixes a GPS log must hold to fit

// A fix the converter matched, as the match log shows it: its clock, and its latitude and
// longitude to three decimals.
struct MatchedFix {
    int clock[3] = {};
    double lat = 0, lon = 0;
    bool operator==(const MatchedFix&) const = default;
};

// The fix after the "=" of a match log's line, when the line has one whole.
bool matched_fix_of(std::string_view line, MatchedFix& f) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view rest = line.substr(eq + 1);
    std::string_view words[5];
    int n = 0;
    for (size_t at = 0; n < 5;) {
        at = rest.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        size_t end = std::min(rest.find_first_of(" \t", at), rest.size());
        words[n++] = rest.substr(at, end - at);
        at = end;
    }
    return n == 5 && integers_at_start(rest, 3, f.clock) == 3 && number_of(words[3], f.lat) && number_of(words[4], f.lon) &&
           std::isfinite(f.lat) && std::isfinite(f.lon);
}

// The distinct fixes that the first lines of the match log NAME show, up to kMostFixes: the lines
// with their line end (the cut-short line of a run that stopped may show a fix cut short too).
std::vector<MatchedFix> matched_fixes_of(const std::string& name) {
    std::vector<MatchedFix> fixes;
    int fd = file_open_read(name);
    if (fd == kNoFile) return fixes;
    TextStream s;
    ts_open_fd(s, SourceKind::file, fd);
    std::string line;
    bool too_long;
    while (fixes.size() < kMostFixes && next_short_line(s, line, too_long)) {
        stop_if_interrupted();
        MatchedFix f;
        const bool ended = !s.eof && !s.error;  // a line that ends at the data's end has no line end
        if (!too_long && ended && matched_fix_of(line, f) && std::find(fixes.begin(), fixes.end(), f) == fixes.end())
            fixes.push_back(f);
    }
    ts_close(s);
    return fixes;
}

// What a GPS log shows of the survey: its first and last records' times, in hundredths of the
// check's count, and which of the match log's fixes it holds.
struct Reach {
    int64_t first = 0, last = 0;
    size_t records = 0;
    std::vector<bool> held;  // for each of the match log's fixes
    size_t held_count = 0;
};

// Whether a time of the day (in hundredths) lies within the log's span on one of its days.
bool covers(const Reach& r, int64_t clock) {
    const int64_t span = r.last - r.first;
    if (span >= kDayHundredths) return true;
    int64_t after = (clock - r.first) % kDayHundredths;
    if (after < 0) after += kDayHundredths;
    return after <= span;
}

// The trace times a GPS log must cover: every readable pick's, or without one trace 0's from the
// radar data file. False when none is known.
bool covers_the_traces(const SurveyMap& map, const Reach& r) {
    bool any = false;
    for (const Pick& p : map.picks) {
        if (!p.readable) continue;
        any = true;
        const int64_t clock = ((p.stamp[0] * 60LL + p.stamp[1]) * 60 + p.stamp[2]) * 100 + p.stamp[3];
        if (!covers(r, clock)) return false;
    }
    if (!any && map.radar.first_known) {
        const int* t = map.radar.first;
        return covers(r, ((t[0] * 60LL + t[1]) * 60 + t[2]) * 100 + t[3]);
    }
    return any;
}

// "a.pos", "a.pos e b.pos", "a.pos, b.pos e c.pos"; the first kMostNamed, then how many more.
std::string names_text(const std::vector<std::string>& names) {
    std::string text;
    const size_t shown = std::min(names.size(), kMostNamed);
    for (size_t i = 0; i < shown; ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " e " : ", ") + names[i];
    if (shown < names.size()) text += " e altri " + std::to_string(names.size() - shown);
    return text;
}

// How a .pos beside the table stands: nothing at its name, not a file that can be read, one that
// does not fit the survey, one that fits.
enum class Fit { absent, unreadable, off, fits };

// Whether the GPS log NAME fits the survey: it holds every one of the match log's fixes (a record at
// the fix's hour, minute and second within the decimals shown), and, with times, it has two records
// and they cover the trace times. Fitting can only grow as more records come, so the reading stops
// as soon as the log fits.
Fit fit_of(const std::string& name, const std::vector<MatchedFix>& fixes, const SurveyMap& map, bool times) {
    Reach reach;
    reach.held.assign(fixes.size(), false);
    auto fits = [&] { return reach.held_count == fixes.size() && (!times || (reach.records >= 2 && covers_the_traces(map, reach))); };
    std::string header;
    bool plain;
    const Reading read = each_record(name, header, plain, [&](const LogRecord& r, const LogClock& c, bool) {
        const int64_t t = std::llround(r.time * 100);
        reach.first = reach.records ? std::min(reach.first, t) : t;
        reach.last = reach.records ? std::max(reach.last, t) : t;
        ++reach.records;
        for (size_t i = 0; i < fixes.size(); ++i) {
            const MatchedFix& f = fixes[i];
            if (reach.held[i] || c.hh != f.clock[0] || c.mm != f.clock[1] || c.ss != f.clock[2] ||
                std::fabs(r.lat - f.lat) > kShownHalf || std::fabs(r.lon - f.lon) > kShownHalf)
                continue;
            reach.held[i] = true;
            ++reach.held_count;
        }
        // The trace times are looked at again only as the records double: a few passes over the
        // picks for the whole log.
        const bool look = (reach.records & (reach.records - 1)) == 0 || !times;
        return !(look && fits());
    });
    if (read == Reading::not_opened || read == Reading::failed) return Fit::unreadable;
    return read == Reading::stopped || fits() ? Fit::fits : Fit::off;
}

}  // namespace

std::string find_gps_log(const std::string& layer, SurveyMap& map) {
    const std::string own = layer + ".pos", own_name = base_name(own);
    const std::vector<MatchedFix> fixes = map.have_log ? matched_fixes_of(map.log_name) : std::vector<MatchedFix>{};
    const std::string match_log = base_name(map.log_name);
    // LAYER.pos by its name: when it reads as a file and holds the match log's fixes (any, without
    // them). Else the others are read for one that fits.
    const Fit own_fit = file_name_taken(own) ? fit_of(own, fixes, map, false) : Fit::absent;
    if (own_fit == Fit::fits) {
        map.pos_taken = "preso " + own_name + ", che ha il nome della tabella";
        return own;
    }
    const std::string folder = layer.substr(0, layer.size() - base_name(layer).size());
    std::vector<std::string> names = folder_names_ending(folder, ".pos");
    std::sort(names.begin(), names.end());
    std::vector<std::string> seen, fitting;
    for (const std::string& name : names) {
        stop_if_interrupted();
        if (own_fit != Fit::absent && (name == own_name || file_same(folder + name, own))) continue;
        const Fit fit = fit_of(folder + name, fixes, map, true);
        if (fit == Fit::unreadable) continue;  // a folder, or a file that cannot be read
        seen.push_back(name);
        if (fit == Fit::fits) fitting.push_back(name);
    }
    const std::string with_fixes = fixes.empty() ? "" : " e ha le posizioni di " + match_log;
    // Why LAYER.pos was passed over, after what was taken or why nothing was.
    const std::string own_why = own_fit == Fit::off ? " (" + own_name + ", che ha il nome della tabella, non le ha)"
                                : own_fit == Fit::unreadable ? " (" + own_name + " non \xc3\xa8 un file che si possa leggere)"
                                                              : "";
    if (fitting.size() == 1) {
        map.pos_taken =
            "preso " + fitting[0] + ", l'unico .pos accanto alla tabella che copre le ore delle tracce" + with_fixes + own_why;
        return folder + fitting[0];
    }
    if (fitting.empty() && own_fit == Fit::off) {
        // None holds the match log's fixes: LAYER.pos all the same, by its name.
        map.pos_taken = "preso " + own_name + ", che ha il nome della tabella, ma non ha le posizioni di " + match_log;
        return own;
    }
    bool times_known = map.radar.first_known;
    for (const Pick& p : map.picks) times_known = times_known || p.readable;
    if (seen.empty())
        map.pos_none = own_fit == Fit::unreadable ? "accanto alla tabella non c'\xc3\xa8 alcun altro file .pos" + own_why
                                                 : "accanto alla tabella non c'\xc3\xa8 alcun file .pos";
    else if (!times_known)
        map.pos_none = "senza le ore delle tracce (nessuna riga leggibile, nessun file .bin) non si sceglie tra i file .pos "
                       "accanto alla tabella (" + names_text(seen) + ")" + own_why;
    else if (fitting.empty())
        map.pos_none = "nessun file .pos accanto alla tabella (" + names_text(seen) + ") copre le ore delle tracce" + with_fixes + own_why;
    else
        map.pos_none = "pi\xc3\xb9 file .pos accanto alla tabella coprono le ore delle tracce" +
                       std::string(fixes.empty() ? "" : " e hanno le posizioni di " + match_log) + ": " +
                       names_text(fitting) + own_why;
    map.pos_fitting = fitting;
    return "";
}

void copy_gps_log(const SurveyMap& from, SurveyMap& to) {
    to.pos_name = from.pos_name;
    to.pos_header = from.pos_header;
    to.log = from.log;
    to.log_clocks = from.log_clocks;
    to.log_plain = from.log_plain;
    to.dated = from.dated;
    to.utc_known = from.utc_known;
    to.utc_shift = from.utc_shift;
    to.truth_name = from.truth_name;
    to.truth_times = from.truth_times;
    to.truth_lat = from.truth_lat;
    to.truth_lon = from.truth_lon;
    to.truth_alt = from.truth_alt;
    to.truth_in_place = from.truth_in_place;
    to.truth_kind = from.truth_kind;
}
