#include <cmath>
#include <string_view>

#include "formats/position_record.h"
#include "mappa/survey_map.h"
#include "os/files.h"
#include "textio/number_scan.h"
#include "textio/text_stream.h"

const char* const kColumnNames[kAddedColumns] = {"ora", "min",     "sec", "hsec",    "xutm",
                                                 "yutm", "lat", "log", "gps_alt", "x(m)"};

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool integer_of(std::string_view text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return false;
        v = v * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return true;
}

// What the match log says of one converted line: the trace's time and the matched fix's.
struct LogLine {
    bool known = false;
    int time[4] = {};  // hour, minute, second, hundredths of the trace
    int fix[3] = {};   // hour, minute, second of the fix matched
};

// "%2d %2i %2i %2i %2i =%2d %2d %2d ..." as the converter writes it.
LogLine read_log_line(std::string_view line) {
    LogLine l;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return l;
    int numbers[8], n = 0;
    auto take = [&](std::string_view part, int want) {
        size_t p = 0;
        while (n < want) {
            while (p < part.size() && part[p] == ' ') ++p;
            size_t q = part.find(' ', p);
            if (q == std::string_view::npos) q = part.size();
            if (p == q || !integer_of(part.substr(p, q - p), numbers[n])) return false;
            ++n;
            p = q;
        }
        return true;
    };
    if (!take(line.substr(0, eq), 5) || !take(line.substr(eq + 1), 8)) return l;
    for (int i = 0; i < 4; ++i) l.time[i] = numbers[1 + i];
    for (int i = 0; i < 3; ++i) l.fix[i] = numbers[5 + i];
    l.known = true;
    return l;
}

// Reads every line of a text file (the text-mode rules: CR dropped, 0x1A ends the data); false
// when the file cannot be opened.
bool read_lines(const std::string& name, std::vector<std::string>& lines) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return false;
    TextStream s;
    ts_open_fd(s, SourceKind::file, fd);
    std::string line;
    while (ts_read_line(s, line)) {
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    ts_close(s);
    return true;
}

// A data line of the output table read back from the right: its last nine columns, then the hour
// and the layer line before it. A layer line without its final comma has the hour glued to its last
// field: the match log's line of the same number then says where the hour begins.
bool read_pick(std::string_view line, const LogLine& log, Pick& p) {
    std::string_view rest = line;
    for (int k = kAddedColumns - 1; k >= 1; --k) {
        size_t c = rest.rfind(',');
        if (c == std::string_view::npos) return false;
        p.column[k] = std::string(trimmed(rest.substr(c + 1)));
        rest = rest.substr(0, c);
    }
    size_t c = rest.rfind(',');
    std::string_view hour = c == std::string_view::npos ? rest : rest.substr(c + 1);
    int h;
    if (log.known) {
        std::string text = std::to_string(log.time[0]);
        if (rest.size() < text.size() || rest.substr(rest.size() - text.size()) != text) return false;
        p.riga = std::string(rest.substr(0, rest.size() - text.size()));
        if (!(integer_of(hour, h) && h == log.time[0])) {  // glued: the time from the log
            for (int i = 0; i < 4; ++i) p.column[i] = std::to_string(log.time[i]);
        }
        p.column[kOra] = text;
        p.fix_time_known = true;
        p.fix_seconds = log.fix[0] * 3600 + log.fix[1] * 60 + log.fix[2];
    } else {
        if (c == std::string_view::npos || !integer_of(hour, h) || h < -128 || h > 127) return false;
        p.riga = std::string(rest.substr(0, c + 1));
        p.column[kOra] = std::string(hour);
    }
    for (int k = 0; k < kAddedColumns; ++k) {
        if (k < 4) {
            int v;
            if (!integer_of(p.column[k], v)) return false;
            p.value[k] = v;
        } else if (!number_of(p.column[k], p.value[k])) {
            return false;
        }
    }
    return true;
}

bool placeable(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180 && !(latitude == 0 && longitude == 0);
}

void read_track(const std::string& name, SurveyMap& map) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return;
    map.pos_name = name;
    TextStream s;
    ts_open_fd(s, SourceKind::file, fd);
    skip_header_line(s);
    while (!s.eof && !s.error) {
        FixRead r = parse_fix(s);
        const PositionFix& f = r.values;
        if (r.set == kWholeRecord && placeable(f.lat, f.longit))
            map.track.push_back({f.lat, f.longit, f.utlat, f.utlongit, f.hh * 3600 + f.mm * 60 + f.ss});
    }
    ts_close(s);
}

}  // namespace

bool number_of(std::string_view text, double& value) {
    std::string held(text);
    held.push_back(' ');  // the scanner stops here, within the text
    StringSource in{held.data(), held.data() + held.size()};
    float v = 0;
    if (text.empty() || !scan_real(in, v) || in.p != held.data() + held.size() - 1) return false;
    value = v;
    return true;
}

std::string without_extension(const std::string& path, const char* const* extensions) {
    for (; *extensions; ++extensions) {
        std::string e = *extensions;
        if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
            return path.substr(0, path.size() - e.size());
    }
    return path;
}

bool read_survey(const std::string& layer, const std::string& pos, SurveyMap& map, std::string& message) {
    map.out_name = layer + ".out";
    std::vector<std::string> out, log;
    if (!read_lines(map.out_name, out)) {
        message = map.out_name;
        return false;
    }
    if (read_lines(layer + ".log", log)) {
        map.have_log = true;
        map.log_name = layer + ".log";
    }
    if (!out.empty()) map.header = out[0];
    for (size_t i = 1; i < out.size(); ++i) {
        LogLine l = i - 1 < log.size() ? read_log_line(log[i - 1]) : LogLine{};
        Pick p;
        if (!read_pick(out[i], l, p)) {
            ++map.unreadable;
            continue;
        }
        if (!placeable(p.value[kLat], p.value[kLog]) || !is_json_number(p.column[kLat]) ||
            !is_json_number(p.column[kLog])) {
            ++map.without_position;
            continue;
        }
        map.picks.push_back(std::move(p));
    }
    if (!pos.empty()) read_track(pos + ".pos", map);
    return true;
}
