#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include "formats/layer_file.h"
#include "formats/radar_file.h"
#include "gnss/gnss_fix.h"
#include "mappa/survey_map.h"
#include "os/files.h"
#include "outputs/match_log.h"
#include "run/conversion_run.h"
#include "textio/number_scan.h"
#include "textio/text_stream.h"

constexpr size_t kMostPlaceholders = 3;  // kinds of text a numeric column may hold in place of numbers

const char* const kColumnNames[kAddedColumns] = {"ora", "min",     "sec", "hsec",    "xutm",
                                                 "yutm", "lat", "log", "gps_alt", "x(m)"};

namespace {
void keep_going() {}
}  // namespace
void (*stop_if_interrupted)() = keep_going;

namespace {

constexpr std::string_view kAddedHeader = "ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// An integer of at most six digits and its sign: every hour, minute or second the converter
// writes, and never an overflow in the seconds made of it.
bool integer_of(std::string_view text, int& value) {
    if (text.empty() || text.size() > 7) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size() || text.size() - i > 6) return false;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return false;
        v = v * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return true;
}

// The numbers of "%2d %2i %2i %2i %2i " or "%2d %2d %2d %10.3f %10.3f ...": at most want of them
// from the start of part, separated by blanks. Their count.
int numbers_of(std::string_view part, int want, int* numbers) {
    int n = 0;
    size_t p = 0;
    while (n < want) {
        while (p < part.size() && part[p] == ' ') ++p;
        size_t q = part.find(' ', p);
        if (q == std::string_view::npos) q = part.size();
        if (p == q || !integer_of(part.substr(p, q - p), numbers[n])) break;
        ++n;
        p = q;
    }
    return n;
}

// What the match log says of one converted line: the trace's time and the matched fix's.
struct LogLine {
    bool known = false;
    int trace = 0;
    int time[4] = {};  // hour, minute, second, hundredths of the trace
    int fix[3] = {};   // hour, minute, second of the fix matched
};

LogLine read_log_line(std::string_view line) {
    LogLine l;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return l;
    int before[5], after[3];
    if (numbers_of(line.substr(0, eq), 5, before) != 5 || numbers_of(line.substr(eq + 1), 3, after) != 3) return l;
    l.trace = before[0];
    for (int i = 0; i < 4; ++i) l.time[i] = before[1 + i];
    for (int i = 0; i < 3; ++i) l.fix[i] = after[i];
    l.known = true;
    return l;
}

// A data line of the output table read back from the right: its last nine columns, then the hour
// and the layer line before it. A layer line without its final comma has the hour glued to its last
// field: the match log's line of the same number then says where the hour begins.
bool read_pick(std::string_view line, const LogLine& log, TableLine& t, double* value) {
    std::string_view rest = line;
    for (int k = kAddedColumns - 1; k >= 1; --k) {
        size_t c = rest.rfind(',');
        if (c == std::string_view::npos) return false;
        t.column[k] = std::string(trimmed(rest.substr(c + 1)));
        rest = rest.substr(0, c);
    }
    size_t c = rest.rfind(',');
    std::string_view hour = c == std::string_view::npos ? rest : rest.substr(c + 1);
    int h;
    if (log.known) {
        std::string text = std::to_string(log.time[0]);
        if (rest.size() < text.size() || rest.substr(rest.size() - text.size()) != text) return false;
        t.riga = std::string(rest.substr(0, rest.size() - text.size()));
        if (!(integer_of(hour, h) && h == log.time[0])) {  // glued: the time from the log
            for (int i = 0; i < 4; ++i) t.column[i] = std::to_string(log.time[i]);
        }
        t.column[kOra] = text;
    } else {
        if (c == std::string_view::npos || !integer_of(hour, h) || h < -128 || h > 127) return false;
        t.riga = std::string(rest.substr(0, c + 1));
        t.column[kOra] = std::string(hour);
    }
    for (int k = 0; k < kAddedColumns; ++k) {
        if (k < 4) {
            int v;
            if (!integer_of(t.column[k], v)) return false;
            value[k] = v;
        } else if (!number_of(t.column[k], value[k])) {
            return false;
        }
    }
    return true;
}

// The next line of a text file by the text-mode rules, without its line end; ended tells whether
// it had one.
bool next_line(TextStream& s, std::string& line, bool& ended) {
    if (!ts_read_line(s, line)) return false;
    ended = !line.empty() && line.back() == '\n';
    if (ended) line.pop_back();
    return true;
}

bool placeable(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180 && !(latitude == 0 && longitude == 0);
}

// One record line of the GPS log: lat,lon,x,y,altitude,day/month/year,hour:minute:second with
// the seconds' decimals; anything after the seconds is left. False when the line is no record.
bool read_record(std::string_view line, LogRecord& r, double& day_seconds, bool& dated) {
    std::string_view f[7];
    size_t p = 0;
    for (int i = 0; i < 7; ++i) {
        size_t c = line.find(',', p);
        if (c == std::string_view::npos && i < 6) return false;
        f[i] = trimmed(line.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p));
        p = c == std::string_view::npos ? line.size() : c + 1;
    }
    double* v[5] = {&r.lat, &r.lon, &r.x, &r.y, &r.alt};
    for (int i = 0; i < 5; ++i)
        if (!number_of(f[i], *v[i]) || !std::isfinite(*v[i])) return false;
    int date[3] = {};
    size_t a = f[5].find('/'), b = a == std::string_view::npos ? a : f[5].find('/', a + 1);
    dated = b != std::string_view::npos && integer_of(f[5].substr(0, a), date[0]) &&
            integer_of(f[5].substr(a + 1, b - a - 1), date[1]) && integer_of(f[5].substr(b + 1), date[2]) &&
            date[0] >= 1 && date[0] <= 31 && date[1] >= 1 && date[1] <= 12 && date[2] >= 0 && date[2] <= 9999;
    r.day = date[0];
    r.month = date[1];
    r.year = date[2];
    size_t h = f[6].find(':'), m = h == std::string_view::npos ? h : f[6].find(':', h + 1);
    int hh, mm;
    double ss;
    if (m == std::string_view::npos || !integer_of(f[6].substr(0, h), hh) ||
        !integer_of(f[6].substr(h + 1, m - h - 1), mm) || !number_of(f[6].substr(m + 1), ss) || !(ss >= 0) ||
        ss >= 61 || hh < 0 || hh > 23 || mm < 0 || mm > 59)
        return false;
    r.fractional = ss != std::floor(ss);
    day_seconds = hh * 3600.0 + mm * 60.0 + ss;
    r.time = dated ? static_cast<double>(days_from_civil(date[2], date[1], date[0])) * 86400 + day_seconds : day_seconds;
    return true;
}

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
        if (header) { header = false; continue; }  // the first line is the header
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

// The data lines of the layer table that the converter converts, counted by its own reading:
// the last line is not converted when it lacks its line end.
int64_t converted_lines_of(const std::string& name) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return -1;
    ConversionRun run;
    run.nom_file2 = name;
    ts_open_fd(run.stream, SourceKind::file, fd);
    read_layer_header(run);
    int64_t n = 0;
    for (;;) {
        stop_if_interrupted();
        read_layer_line(run);
        if (run.stream.eof) break;
        ++n;
    }
    ts_close(run.stream);
    return n;
}

// The header's own names: the header less the added columns' names, at every comma. A repeated
// or empty name, or one the feature already uses, is no name.
void take_names(SurveyMap& map) {
    std::string_view h = map.header;
    if (h.size() >= kAddedHeader.size() && h.substr(h.size() - kAddedHeader.size()) == kAddedHeader)
        h.remove_suffix(kAddedHeader.size());
    const std::vector<std::string> given = every_field(h);
    map.names = given;
    std::map<std::string_view, int> uses;
    for (const std::string& n : given) ++uses[n];
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string& n = given[i];
        bool taken = n.empty() || n == "riga" || n == "controllo" || n == "scarto_m" || n == "n_riga" || uses[n] > 1;
        for (int k = 0; k < kAddedColumns; ++k) taken = taken || n == kColumnNames[k];
        // The names made for fields without one are campoK, K their place: a header's campoK
        // elsewhere would say the same name twice.
        taken = taken || (n.size() > 5 && n.compare(0, 5, "campo") == 0 &&
                          n.find_first_not_of("0123456789", 5) == std::string::npos && n != "campo" + std::to_string(i + 1));
        if (taken) map.names[i].clear();
    }
}

// The last line of the match log when the run stopped in it: the pieces it has tell where.
void read_log_stop(const std::string& line, SurveyMap& map) {
    map.log_stopped = true;
    size_t eq = line.find('=');
    int numbers[5];
    map.log_stop_numbers = numbers_of(std::string_view(line).substr(0, eq), 5, numbers);
    map.log_stop_fix = eq != std::string::npos;
    if (map.log_stop_numbers > 0) map.log_stop_trace = std::to_string(numbers[0]);
    if (map.log_stop_numbers >= 5)
        for (int i = 0; i < 4; ++i) map.log_stop_time[i] = numbers[1 + i];
    int fix[3];
    if (map.log_stop_fix && numbers_of(std::string_view(line).substr(eq + 1), 3, fix) == 3)
        map.log_stop_fix_time = fix[0] * 3600.0 + fix[1] * 60.0 + fix[2];
}

// The number of the trace the run stopped at, as the converter read it from the layer table: the
// data line after the last one converted. Without the layer table, the number with the logged
// low 16 bits nearest the last converted trace.
void name_stop_trace(SurveyMap& map) {
    if (map.log_stop_trace.empty()) return;
    const int64_t converted = static_cast<int64_t>(map.picks.size());
    if (!map.lay_name.empty() && map.lay_lines > converted) {
        int fd = file_open_read(map.lay_name);
        if (fd == kNoFile) return;
        ConversionRun run;
        run.nom_file2 = map.lay_name;
        ts_open_fd(run.stream, SourceKind::file, fd);
        read_layer_header(run);
        for (int64_t n = 0; n <= converted; ++n) {
            read_layer_line(run);
            if (run.stream.eof) break;
            double trace = round_trace_number(run.dist);
            if (n == converted && std::isfinite(trace) && std::fabs(trace) < 1e15)
                map.log_stop_trace = std::to_string(static_cast<int64_t>(trace));
        }
        ts_close(run.stream);
        return;
    }
    const Pick* last = nullptr;
    for (const Pick& p : map.picks)
        if (p.trace_known) last = &p;
    if (!last) return;
    int64_t logged = std::stoll(map.log_stop_trace), d = last->trace - logged + 32768;
    int64_t k = d >= 0 ? d / 65536 : -((-d + 65535) / 65536);  // the multiple of 2^16 that brings it nearest
    map.log_stop_trace = std::to_string(logged + k * 65536);
}

// The trace lengths tried on the radar data file: the three the converter's question names, and
// the other usual ones.
constexpr int kTraceLengths[] = {128, 256, 512, 1024, 1280, 2048, 4096};
constexpr int64_t kMostStampsRead = 2000;  // stamps read for each length, evenly over the file

// Trace n's stamp with a trace length; false when the file has no four bytes there.
bool stamp_at(int fd, int64_t size, int length, int64_t trace, int stamp[4]) {
    int64_t offset = stamp_offset(static_cast<int16_t>(length), static_cast<double>(trace));
    if (offset < 0 || offset + 4 > size) return false;
    signed char b[4];
    if (file_read_at(fd, b, 4, offset) != 4) return false;
    for (int i = 0; i < 4; ++i) stamp[i] = b[i];
    return true;
}

bool stamp_of_the_day(const int s[4]) {
    return s[0] >= 0 && s[0] <= 23 && s[1] >= 0 && s[1] <= 59 && s[2] >= 0 && s[2] <= 59 && s[3] >= 0 && s[3] <= 99;
}

// Whether a trace length reads stamps that run in order over the whole file: each a time of the
// day, none going back (but once, across midnight), the last after the first.
bool runs_in_order(int fd, int64_t size, int length) {
    int64_t traces = (size - kRadarHeaderBytes) / (length + 4);
    if (traces < 2) return false;
    int64_t every = std::max<int64_t>(1, traces / kMostStampsRead);
    double first = 0, previous = 0, day = 0;
    for (int64_t n = 0; n < traces; n = n + every < traces || n == traces - 1 ? n + every : traces - 1) {
        int s[4];
        if (!stamp_at(fd, size, length, n, s) || !stamp_of_the_day(s)) return false;
        // 00:00:00.00 is a stamp only just after midnight: elsewhere it is the bytes of samples.
        bool zero = s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0;
        if (zero && n > 0 && std::fmod(previous, 86400) < 86280) return false;
        double c = s[0] * 3600.0 + s[1] * 60.0 + s[2] + s[3] / 100.0 + day;
        if (n > 0 && c < previous) {
            if (day > 0 || previous - c < 43200) return false;
            day = 86400;
            c += day;
        }
        if (n == 0) first = c;
        previous = c;
    }
    return previous > first;
}

// Reads the radar data file's first stamp, and which of the usual trace lengths make its stamps
// run in order, and give the table's own stamps (those of its traces, and of the trace the run
// stopped at).
void read_radar(const std::string& name, SurveyMap& map) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return;
    RadarTimes& radar = map.radar;
    radar.name = name;
    int64_t size = file_size(fd);
    radar.first_known = stamp_at(fd, size, 1024, 0, radar.first);
    std::vector<const Pick*> sample;
    size_t every = std::max<size_t>(1, map.picks.size() / kMostStampsRead);
    for (size_t i = 0; i < map.picks.size(); i += every)
        if (map.picks[i].readable && map.picks[i].trace_known) sample.push_back(&map.picks[i]);
    int64_t stop_trace = 0;
    bool stop_timed = map.log_stop_numbers >= 5 && !map.log_stop_trace.empty();
    if (stop_timed) stop_trace = std::stoll(map.log_stop_trace);
    int ordered = 0, ordered_count = 0, table = 0, table_count = 0;
    for (int length : kTraceLengths) {
        if (runs_in_order(fd, size, length)) { ordered = length; ++ordered_count; }
        bool same = true;
        int64_t compared = 0;
        int s[4];
        for (const Pick* p : sample) {
            if (!stamp_at(fd, size, length, p->trace, s)) continue;  // beyond the end: the stamp before stays
            ++compared;
            for (int i = 0; i < 4; ++i) same = same && s[i] == p->stamp[i];
            if (!same) break;
        }
        if (same && stop_timed && stamp_at(fd, size, length, stop_trace, s)) {
            ++compared;
            for (int i = 0; i < 4; ++i) same = same && s[i] == map.log_stop_time[i];
        }
        if (same && compared > 0) { table = length; ++table_count; }
    }
    radar.ordered_length = ordered_count == 1 ? ordered : 0;
    radar.table_length = table_count == 1 ? table : 0;
    file_close(fd);
}

// The trace number the converter takes from a line: its third field, split as the converter
// splits it (with its line end), else the one carried from the line before in dist; rounded.
double trace_number_of(const std::string& line, float& dist) {
    std::string split = line + "\n";
    std::string_view third;
    if (third_field(split, third)) dist = text_to_trace_number(third);
    return round_trace_number(dist);
}

// What the match log is to the table: the first of its lines (counting from 1) that does not name
// the trace and the time of the table's line of the same number, 0 when every line does; and the
// cut-short last line of a run that stopped, which is no disagreement. A log line beyond the
// table's lines disagrees too; table lines beyond a shorter log are only left without their log
// line.
struct LogAgreement {
    int64_t first_disagreement = 0;
    bool stopped = false;
    std::string stop_line;
};

LogAgreement check_match_log(const std::string& out_name, const std::string& log_name) {
    LogAgreement a;
    int out_fd = file_open_read(out_name), log_fd = file_open_read(log_name);
    if (out_fd == kNoFile || log_fd == kNoFile) {
        if (out_fd != kNoFile) file_close(out_fd);
        if (log_fd != kNoFile) file_close(log_fd);
        return a;
    }
    TextStream out, log;
    ts_open_fd(out, SourceKind::file, out_fd);
    ts_open_fd(log, SourceKind::file, log_fd);
    std::string o, l;
    bool ended, log_ended;
    next_line(out, o, ended);  // the header
    float dist = 0;
    int64_t n = 1;
    for (; next_line(log, l, log_ended); ++n) {
        stop_if_interrupted();
        if (!log_ended) {
            a.stopped = true;
            a.stop_line = l;
            break;
        }
        LogLine entry = read_log_line(l);
        TableLine t;
        double value[kAddedColumns];
        if (!next_line(out, o, ended) || !entry.known) {
            a.first_disagreement = n;
            break;
        }
        // A table line that cannot be read back has nothing to compare (it counts, though); the
        // trace number comes from the layer line, as the converter took it, never from the hour after.
        if (!read_pick(o, entry, t, value)) {
            if (read_pick(o, LogLine{}, t, value)) {  // readable, but not at the log's hour
                a.first_disagreement = n;
                break;
            }
            trace_number_of(o, dist);
            continue;
        }
        if (logged_trace_number(trace_number_of(t.riga, dist)) != entry.trace || value[kMin] != entry.time[1] ||
            value[kSec] != entry.time[2] || value[kHsec] != entry.time[3]) {
            a.first_disagreement = n;
            break;
        }
    }
    // A line of the table beyond the log's complete lines: the log was cut short, or is another's.
    if (a.first_disagreement == 0 && next_line(out, o, ended)) {
        a.first_disagreement = n;
        a.stopped = false;
    }
    ts_close(out);
    ts_close(log);
    return a;
}

}  // namespace

bool number_of(std::string_view text, double& value) {
    std::string held(text);
    held.push_back(' ');  // the scanner stops here, within the text
    StringSource in{held.data(), held.data() + held.size()};
    if (text.empty() || !decimal_to_double(scan_decimal(in), value) || in.p != held.data() + held.size() - 1)
        return false;
    return true;
}

std::vector<std::string> every_field(std::string_view line) {
    std::vector<std::string> fields;
    if (line.empty()) return fields;
    size_t p = 0;
    for (;;) {
        size_t c = line.find(',', p);
        fields.emplace_back(line.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p));
        if (c == std::string_view::npos || c + 1 == line.size()) return fields;
        p = c + 1;
    }
}

bool under_header_name(const SurveyMap& map, size_t k, size_t n) {
    return map.names.size() == n && k < n && !map.names[k].empty();
}

std::string field_name(const SurveyMap& map, size_t k, size_t n) {
    if (under_header_name(map, k, n)) return map.names[k];
    return "campo" + std::to_string(k + 1);
}

std::string without_extension(const std::string& path, const char* const* extensions) {
    for (; *extensions; ++extensions) {
        std::string e = *extensions;
        if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
            return path.substr(0, path.size() - e.size());
    }
    return path;
}

bool column_numeric(const SurveyMap& map, size_t k, size_t n) {
    const std::vector<bool>& kinds = under_header_name(map, k, n) ? map.named_numeric : map.campo_numeric;
    return k < kinds.size() && kinds[k];
}

bool table_open(TableReader& r, const SurveyMap& map) {
    int fd = file_open_read(map.out_name);
    if (fd == kNoFile) return false;
    ts_open_fd(r.out, SourceKind::file, fd);
    bool ended;
    next_line(r.out, r.text, ended);  // the header
    r.with_log = false;
    if (map.have_log) {
        int lfd = file_open_read(map.log_name);
        if (lfd != kNoFile) {
            ts_open_fd(r.log, SourceKind::file, lfd);
            r.with_log = true;
        }
    }
    return true;
}

bool table_next(TableReader& r, const SurveyMap& map, TableLine& t, Pick& p) {
    (void)map;
    stop_if_interrupted();
    bool ended;
    if (!next_line(r.out, r.text, ended)) return false;
    LogLine l;
    if (r.with_log) {
        bool log_ended;
        if (next_line(r.log, r.log_text, log_ended) && log_ended) l = read_log_line(r.log_text);
    }
    ++r.line;
    p.line = r.line;
    double value[kAddedColumns] = {};
    p.readable = read_pick(r.text, l, t, value);
    if (!p.readable) {
        t = TableLine{};
        t.riga = r.text;
    }
    double n = trace_number_of(t.riga, r.dist);
    p.trace_known = std::isfinite(n) && std::fabs(n) < 1e15;
    p.trace = p.trace_known ? static_cast<int64_t>(n) : 0;
    p.fix_time_known = p.readable && l.known;
    p.fix_seconds = p.fix_time_known ? static_cast<float>(l.fix[0] * 3600.0 + l.fix[1] * 60.0 + l.fix[2]) : 0;
        for (int i = 0; i < 4; ++i) p.stamp[i] = static_cast<int16_t>(std::clamp(value[i], -32768.0, 32767.0));
    p.x = value[kXutm];
    p.y = value[kYutm];
    p.lat = value[kLat];
    p.lon = value[kLog];
    // x(m) in single precision, as the table printed it; a value beyond that range is no distance.
    p.xm = std::fabs(value[kXm]) <= 3.4e38 ? static_cast<float>(value[kXm]) : std::numeric_limits<float>::quiet_NaN();
    p.placed = p.readable && placeable(p.lat, p.lon) && is_json_number(t.column[kLat]) && is_json_number(t.column[kLog]);
    t.fields = every_field(t.riga);
    const std::vector<std::string>& fields = t.fields;
    double v;
    p.has_value = p.readable && fields.size() >= 4 && number_of(fields[3], v) && std::isfinite(v) && std::fabs(v) < 1e30;
    p.value = p.has_value ? static_cast<float>(v) : 0;
    return true;
}

void table_close(TableReader& r) {
    ts_close(r.out);
    if (r.with_log) ts_close(r.log);
}

bool read_survey(const std::string& layer, const std::string& pos, const std::string& bin, SurveyMap& map,
                 std::string& message) {
    map.out_name = layer + ".out";
    int fd = file_open_read(map.out_name);
    if (fd == kNoFile) {
        message = map.out_name;
        return false;
    }
    // The header, and whether the table holds anything at all.
    {
        TextStream s;
        ts_open_fd(s, SourceKind::file, fd);
        bool ended;
        map.out_empty = !next_line(s, map.header, ended);
        ts_close(s);
    }
    take_names(map);
    // The match log: whether it belongs to the table, and its cut-short last line.
    if (int lfd = file_open_read(layer + ".log"); lfd != kNoFile) {
        file_close(lfd);
        LogAgreement a = check_match_log(map.out_name, layer + ".log");
        if (a.first_disagreement > 0) {
            map.foreign_log = layer + ".log";
            map.foreign_line = a.first_disagreement;
        } else {
            map.have_log = true;
            map.log_name = layer + ".log";
            if (a.stopped) read_log_stop(a.stop_line, map);
        }
    }
    map.lay_name = layer + ".lay";
    map.lay_lines = converted_lines_of(map.lay_name);
    if (map.lay_lines < 0) map.lay_name.clear();

    // The first pass over the table: each line's figures, its layer, and the columns' kinds.
    TableReader r;
    table_open(r, map);
    TableLine t;
    // For each property: how many numbers, how many other texts, and the first few of those. A
    // property is a field under the header's name, or a field called campoK.
    struct Count {
        int64_t numbers = 0, texts = 0;
        std::vector<std::string> distinct;
    };
    std::vector<Count> named_counts(map.names.size()), campo_counts;
    std::map<std::string, uint32_t> layer_of;
    Pick p;
    bool named = false;  // the profile's value named after the first line read back
    while (table_next(r, map, t, p)) {
        if (!p.readable) ++map.unreadable;
        else if (!p.placed) ++map.without_position;
        const std::vector<std::string>& fields = t.fields;
        std::string name = fields.size() >= 2 ? fields[1] : "";
        auto known = layer_of.find(name);
        if (known == layer_of.end() && map.layers.size() < kMostLayers) {
            known = layer_of.emplace(name, static_cast<uint32_t>(map.layers.size())).first;
            map.layers.push_back(name);
        }
        p.layer = known == layer_of.end() ? static_cast<uint32_t>(map.layers.size() - 1) : known->second;
        if (p.readable) {
            if (!named) map.value_name = field_name(map, 3, fields.size());
            named = true;
            for (size_t i = 0; i < fields.size(); ++i) {
                bool header_name = under_header_name(map, i, fields.size());
                if (!header_name && campo_counts.size() <= i) campo_counts.resize(i + 1);
                Count& c = header_name ? named_counts[i] : campo_counts[i];
                double v;
                if (number_of(fields[i], v)) {
                    ++c.numbers;
                } else if (!fields[i].empty()) {
                    ++c.texts;
                    if (c.distinct.size() <= kMostPlaceholders &&
                        std::find(c.distinct.begin(), c.distinct.end(), fields[i]) == c.distinct.end())
                        c.distinct.push_back(fields[i]);
                }
            }
        }
        map.picks.push_back(p);
        p = Pick{};
    }
    table_close(r);
    // A column is numeric when its numbers outnumber its other texts and those are a few placeholders
    // ("-", "NaN", "n/a"), written as null, like the empty fields. A column with more text stays text
    // throughout.
    auto numeric = [](const Count& c) { return c.numbers > c.texts && c.distinct.size() <= kMostPlaceholders; };
    for (const Count& c : named_counts) map.named_numeric.push_back(numeric(c));
    for (const Count& c : campo_counts) map.campo_numeric.push_back(numeric(c));
    name_stop_trace(map);
    read_radar(bin.empty() ? layer + ".bin" : bin + ".bin", map);
    if (!pos.empty()) read_gps_log(pos + ".pos", map);
    return true;
}
