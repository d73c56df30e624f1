// The output table read back a line at a time, in step with its match log: each line's texts and,
// in the first pass, its figures and whether the match log names it; in the writing pass its texts
// alone, the figures being known.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "formats/layer_file.h"
#include "mappa/geojson.h"
#include "mappa/read_table.h"
#include "mappa/table_text.h"
#include "os/files.h"
#include "outputs/match_log.h"
#include "textio/number_scan.h"

int integers_at_start(std::string_view part, int want, int* numbers) {
    int n = 0;
    size_t p = 0;
    while (n < want) {
        while (p < part.size() && part[p] == ' ') ++p;
        size_t q = part.find(' ', p);
        if (q == std::string_view::npos) q = part.size();
        if (p == q || !short_integer_of(part.substr(p, q - p), numbers[n])) break;
        ++n;
        p = q;
    }
    return n;
}

LogLine read_log_line(std::string_view line) {
    LogLine l;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return l;
    int before[5], after[3];
    if (integers_at_start(line.substr(0, eq), 5, before) != 5 || integers_at_start(line.substr(eq + 1), 3, after) != 3)
        return l;
    l.trace = before[0];
    for (int i = 0; i < 4; ++i) l.time[i] = before[1 + i];
    for (int i = 0; i < 3; ++i) l.fix[i] = after[i];
    l.known = true;
    return l;
}

bool next_line(TextStream& s, std::string& line, bool& ended) {
    if (!ts_read_line(s, line)) return false;
    ended = !line.empty() && line.back() == '\n';
    if (ended) line.pop_back();
    return true;
}

void every_field(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();  // the room of the line before, kept
    const char* from = line.data();
    const char* end = from + line.size();
    // A byte at a time: a layer line's fields are short.
    for (const char* p = from; p < end; ++p) {
        if (*p != ',') continue;
        fields.emplace_back(from, static_cast<size_t>(p - from));
        from = p + 1;
    }
    if (from < end) fields.emplace_back(from, static_cast<size_t>(end - from));
}

std::vector<std::string> every_field(std::string_view line) {
    std::vector<std::string_view> views;
    every_field(line, views);
    return std::vector<std::string>(views.begin(), views.end());
}

namespace {

// A column without the blanks around it; most have none.
inline std::string_view blanks_trimmed(std::string_view column) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return column.empty() || blank(column.front()) || blank(column.back()) ? trimmed(column) : column;
}

// An integer's digits as to_string writes them, in digits.
std::string_view integer_text(char (&digits)[16], int v) {
    return std::string_view(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
}

// An integer's digits at the end of held, and their view. The views taken before stay good: held
// has room for them all from the start (see split_pick).
std::string_view append_integer(std::string& held, int v) {
    char digits[16];
    const size_t from = held.size();
    held += integer_text(digits, v);
    return std::string_view(held).substr(from);
}

// A data line of the output table split from the right: its last nine columns, then the hour and
// the layer line before it. A layer line without its final comma has the hour glued to its last
// field: the match log's line of the same number then says where the hour begins, and its stamp,
// written into held, stands for the line's. False when the line has not the columns. The texts
// are views of line, or of held.
bool split_pick(std::string_view line, const LogLine& log, TableLine& t, std::string& held) {
    std::string_view rest = line;
    for (int k = kAddedColumns - 1; k >= 1; --k) {
        // The last comma, looked for a byte at a time: the columns are short.
        size_t c = rest.size();
        while (c > 0 && rest[c - 1] != ',') --c;
        if (c == 0) return false;
        t.column[k] = blanks_trimmed(rest.substr(c));
        rest = rest.substr(0, c - 1);
    }
    size_t c = rest.rfind(',');
    std::string_view hour = c == std::string_view::npos ? rest : rest.substr(c + 1);
    int h;
    if (log.known) {
        char digits[16];
        const std::string_view text = integer_text(digits, log.time[0]);
        if (!rest.ends_with(text)) return false;
        t.riga = rest.substr(0, rest.size() - text.size());
        t.column[kOra] = rest.substr(rest.size() - text.size());
        if (!(short_integer_of(hour, h) && h == log.time[0])) {  // glued: the time from the log
            held.clear();
            held.reserve(4 * 11);  // four ints' digits at most: no reallocation under the views
            for (int i = 0; i < 4; ++i) t.column[i] = append_integer(held, log.time[i]);
        }
    } else {
        if (c == std::string_view::npos || !short_integer_of(hour, h) || h < -128 || h > 127) return false;
        t.riga = rest.substr(0, c + 1);
        t.column[kOra] = hour;
    }
    return true;
}

// The figures of the added columns; false when one is not a number. The altitude's figure only
// when with_altitude (the check needs only that it is a number), else NaN.
bool pick_figures(const TableLine& t, double* value, bool with_altitude = true) {
    for (int k = 0; k < kAddedColumns; ++k) {
        if (k < 4) {
            int v;
            if (!short_integer_of(t.column[k], v)) return false;
            value[k] = v;
        } else if (k == kGpsAlt && !with_altitude && is_plain_json_number(t.column[k])) {
            value[k] = std::numeric_limits<double>::quiet_NaN();
        } else if (!number_of(t.column[k], value[k])) {
            return false;
        }
    }
    return true;
}

// The trace number the converter takes from a layer line: its third field, split as the converter
// splits it (with its line end), else the one carried from the line before in dist; rounded. The
// line end changes nothing, but where the line ends with a comma: it may then be a third field.
double trace_number_of(std::string_view line, float& dist, std::string& scratch) {
    std::string_view third;
    if (third_field(line, third)) {
        dist = text_to_trace_number(third);
    } else if (line.ends_with(',')) {
        scratch.assign(line);
        scratch.push_back('\n');
        if (third_field(scratch, third)) dist = text_to_trace_number(third);
    }
    return round_trace_number(dist);
}

}  // namespace

size_t table_lines_at_most(const std::string& out_name) {
    int fd = file_open_read(out_name);
    if (fd == kNoFile) return 0;
    std::vector<char> chunk(1 << 16);
    size_t line_ends = 0;
    for (long n; (n = file_read(fd, chunk.data(), chunk.size())) > 0;) {
        const char* p = chunk.data();
        const char* end = p + n;
        // The data end at a 0x1A, as the text streams read them.
        const void* data_end = std::memchr(p, kDataEnd, static_cast<size_t>(n));
        if (data_end) end = static_cast<const char*>(data_end);
        for (; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
            ++line_ends;
        if (end != chunk.data() + n) break;
    }
    file_close(fd);
    return line_ends;
}

bool table_open(TableReader& r, const SurveyMap& map, bool with_log) {
    int fd = file_open_read(map.out_name);
    if (fd == kNoFile) return false;
    ts_open_fd(r.out, SourceKind::file, fd);
    bool ended;
    next_line(r.out, r.text, ended);  // the header
    r.with_log = false;
    if (with_log && !map.log_name.empty()) {
        int lfd = file_open_read(map.log_name);
        if (lfd != kNoFile) {
            ts_open_fd(r.log, SourceKind::file, lfd);
            r.with_log = true;
        }
    }
    return true;
}

namespace {

// The match log's line of the next table line, read in step.
struct StepLine {
    bool there = false, ended = false;
    LogLine entry;
};

// The next line of the table or its match log, as next_line reads it: in place where the stream
// holds it whole in memory (up to its LF, no CR within it but the one before the LF, no 0x1A), else
// into held. Its view is good until the stream is read again.
static_assert(text_drops('\r') && text_ends(kDataEnd), "the bytes looked for here are the text-mode rules' own");
bool next_line_in_place(TextStream& s, std::string& held, std::string_view& line, bool& ended) {
    StreamSpan span;
    if (ts_span_open(s, span) && span.pushback < 0) {
        const unsigned char* from = span.buf + span.pos;
        if (const void* found = std::memchr(from, '\n', span.limit - span.pos)) {
            const unsigned char* lf = static_cast<const unsigned char*>(found);
            const unsigned char* text_end = lf > from && lf[-1] == '\r' ? lf - 1 : lf;
            const size_t n = static_cast<size_t>(text_end - from);
            if (!std::memchr(from, '\r', n) && !std::memchr(from, kDataEnd, n)) {
                line = std::string_view(reinterpret_cast<const char*>(from), n);
                span.pos = static_cast<size_t>(lf + 1 - span.buf);
                span.before = span.base + static_cast<int64_t>(lf - span.buf);  // the LF, read last
                ts_span_commit(s, span);
                ended = true;
                return true;
            }
        }
    }
    if (!next_line(s, held, ended)) return false;
    line = held;
    return true;
}

StepLine next_log_line(TableReader& r) {
    StepLine s;
    if (!r.with_log) return s;
    std::string_view text;
    s.there = next_line_in_place(r.log, r.log_text, text, s.ended);
    if (s.there && s.ended) s.entry = read_log_line(text);
    return s;
}

// Whether the match log's line n names the table's line: the trace's low 16 bits and the stamp's
// minute, second and hundredths. A line that cannot be read back has nothing to compare, unless it
// reads without the log (then it is not at the log's hour).
bool names_the_line(const StepLine& s, const Pick& p, std::string_view text) {
    if (!s.there || !s.ended || !s.entry.known) return false;
    if (!p.readable) {
        TableLine t;
        std::string unused;  // no stamp of the log's is taken without it
        double value[kAddedColumns];
        return !(split_pick(text, LogLine{}, t, unused) && pick_figures(t, value));
    }
    return p.trace_known && logged_trace_number(static_cast<double>(p.trace)) == s.entry.trace &&
           p.stamp[1] == s.entry.time[1] && p.stamp[2] == s.entry.time[2] && p.stamp[3] == s.entry.time[3];
}

}  // namespace

bool table_next(TableReader& r, TableLine& t, Pick& p) {
    stop_if_interrupted();
    bool ended;
    std::string_view text;
    if (!next_line_in_place(r.out, r.text, text, ended)) return false;
    const StepLine s = next_log_line(r);
    const LogLine& l = s.entry;
    ++r.line;
    p.line = r.line;
    double value[kAddedColumns] = {};
    p.readable = split_pick(text, l, t, r.stamp) && pick_figures(t, value, r.with_altitude);
    if (!p.readable) t.riga = text;
    double n = trace_number_of(t.riga, r.dist, r.scratch);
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
    p.alt = p.readable && std::fabs(value[kGpsAlt]) <= 3e38 ? static_cast<float>(value[kGpsAlt]) : std::numeric_limits<float>::quiet_NaN();
    p.placed = p.readable && map_can_show(p.lat, p.lon) && is_json_number(t.column[kLat]) && is_json_number(t.column[kLog]);
    if (p.readable) every_field(t.riga, t.fields);
    else t.fields.clear();
    if (r.with_log && r.disagreement == 0 && !names_the_line(s, p, text)) r.disagreement = r.line - 1;
    return true;
}

bool table_texts(TableReader& r, TableLine& t, const Pick& known) {
    stop_if_interrupted();
    bool ended;
    std::string_view text;
    if (!next_line_in_place(r.out, r.text, text, ended)) return false;
    ++r.line;
    // What the first pass took from the match log's line: the stamp, which says where the hour of a
    // line without its final comma begins.
    LogLine l;
    l.known = known.fix_time_known;
    for (int i = 0; i < 4; ++i) l.time[i] = known.stamp[i];
    if (known.readable && split_pick(text, l, t, r.stamp)) {
        every_field(t.riga, t.fields);
    } else {
        t.riga = text;
        t.fields.clear();
    }
    return true;
}

bool table_log_rest(TableReader& r, std::string& stop_line) {
    if (!r.with_log || r.disagreement != 0) return false;
    bool ended;
    if (!next_line(r.log, r.log_text, ended)) return false;
    if (ended) {
        r.disagreement = r.line;  // a line beyond the table's
        return false;
    }
    stop_line = r.log_text;
    return true;
}

void table_close(TableReader& r) {
    ts_close(r.out);
    if (r.with_log) ts_close(r.log);
}
