// Reading a converted survey: the output table's header and names, the layer table's count, the
// first pass over the table with its match log in step (again without the log when it proves to be
// another conversion's), where the run stopped, the radar data file and the GPS log.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

#include "formats/layer_file.h"
#include "mappa/geojson.h"
#include "mappa/read_gps_log.h"
#include "mappa/read_radar.h"
#include "mappa/read_survey.h"
#include "mappa/read_table.h"
#include "mappa/table_text.h"
#include "os/files.h"
#include "run/conversion_run.h"
#include "textio/text_stream.h"

namespace {

constexpr size_t kMostPlaceholders = 3;  // kinds of text a numeric column may hold in place of numbers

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

// The properties the program writes of every line beside the table's own fields.
const char* const kOwnProperties[] = {"riga",    "controllo",    "scarto_m",      "n_riga",         "distanza_m",
                                      "istante", "profondita_m", "quota_suolo_m", "quota_strato_m", "profilo"};

// The header's own names: the header less the added columns' names, at every comma. A repeated
// or empty name, or one the feature already uses, is no name.
void take_names(SurveyMap& map) {
    std::string_view h = map.header;
    std::string added;  // "ora,min,...,x(m)", as the converter appends it
    for (int k = 0; k < kAddedColumns; ++k) added += std::string(k ? "," : "") + kColumnNames[k];
    if (h.size() >= added.size() && h.substr(h.size() - added.size()) == added) h.remove_suffix(added.size());
    const std::vector<std::string> given = every_field(h);
    map.names = given;
    std::map<std::string_view, int> uses;
    for (const std::string& n : given) ++uses[n];
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string& n = given[i];
        bool taken = n.empty() || uses[n] > 1;
        for (const char* ours : kOwnProperties) taken = taken || n == ours;
        for (int k = 0; k < kAddedColumns; ++k) taken = taken || n == kColumnNames[k];
        // The names made for fields without one are campoK, K their place: a header's campoK
        // elsewhere would say the same name twice.
        taken = taken || (n.size() > 5 && n.compare(0, 5, "campo") == 0 &&
                          n.find_first_not_of("0123456789", 5) == std::string::npos && n != "campo" + std::to_string(i + 1));
        if (taken) map.names[i].clear();
    }
    // The field of the two-way times: the one --twt names, else the first whose name begins with twt.
    map.twt_field = -1;
    for (size_t i = 0; i < given.size() && map.twt_field < 0; ++i) {
        const std::string& n = given[i];
        const bool twt = n.size() >= 3 && (n[0] | 0x20) == 't' && (n[1] | 0x20) == 'w' && (n[2] | 0x20) == 't';
        if (map.options.twt_name.empty() ? twt : n == map.options.twt_name) {
            map.twt_field = static_cast<int>(i);
            map.twt_header = n;
        }
    }
}

// The last line of the match log when the run stopped in it: the pieces it has tell where.
void take_log_stop(const std::string& line, SurveyMap& map) {
    map.log_stopped = true;
    size_t eq = line.find('=');
    int numbers[5];
    map.log_stop_numbers = integers_at_start(std::string_view(line).substr(0, eq), 5, numbers);
    map.log_stop_fix = eq != std::string::npos;
    map.log_stop_trace_known = map.log_stop_numbers > 0;
    if (map.log_stop_trace_known) map.log_stop_trace = numbers[0];
    if (map.log_stop_numbers >= 5)
        for (int i = 0; i < 4; ++i) map.log_stop_time[i] = numbers[1 + i];
    int fix[3];
    if (map.log_stop_fix && integers_at_start(std::string_view(line).substr(eq + 1), 3, fix) == 3)
        map.log_stop_fix_time = fix[0] * 3600.0 + fix[1] * 60.0 + fix[2];
}

// The number of the trace the run stopped at, as the converter read it from the layer table: the
// data line after the last one converted. Without the layer table, the number with the logged
// low 16 bits nearest the last converted trace.
void name_stop_trace(SurveyMap& map) {
    if (!map.log_stop_trace_known) return;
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
                map.log_stop_trace = static_cast<int64_t>(trace);
        }
        ts_close(run.stream);
        return;
    }
    const Pick* last = nullptr;
    for (const Pick& p : map.picks)
        if (p.trace_known) last = &p;
    if (!last) return;
    const int64_t logged = map.log_stop_trace, d = last->trace - logged + 32768;
    int64_t k = d >= 0 ? d / 65536 : -((-d + 65535) / 65536);  // the multiple of 2^16 that brings it nearest
    map.log_stop_trace = logged + k * 65536;
}

// The header line, and whether the table holds anything at all; false when it cannot be opened.
bool read_header(SurveyMap& map) {
    int fd = file_open_read(map.out_name);
    if (fd == kNoFile) return false;
    TextStream s;
    ts_open_fd(s, SourceKind::file, fd);
    bool ended;
    map.out_empty = !next_line(s, map.header, ended);
    ts_close(s);
    return true;
}

// For each property: how many numbers, how many other texts, and the first few of those. A
// property is a field under the header's name, or a field called campoK.
struct Count {
    int64_t numbers = 0, texts = 0;
    std::vector<std::string> distinct;
};

// Counts the kinds of a line's fields, and takes the figure of the field after the trace number,
// the profile's value, on the way.
void count_kinds(const SurveyMap& map, const std::vector<std::string_view>& fields, std::vector<Count>& named,
                 std::vector<Count>& campo, Pick& p) {
    for (size_t i = 0; i < fields.size(); ++i) {
        bool header_name = under_header_name(map, i, fields.size());
        if (!header_name && campo.size() <= i) campo.resize(i + 1);
        Count& c = header_name ? named[i] : campo[i];
        double v;
        // A number in JSON's form without an exponent needs no converting, but for the value.
        const std::string_view f = fields[i];
        bool plain = i != 3 && is_plain_json_number(f);
        if (plain || number_of(f, v)) {
            if (i == 3 && std::isfinite(v) && std::fabs(v) < 1e30) {
                p.has_value = true;
                p.value = static_cast<float>(v);
            }
            ++c.numbers;
        } else if (!fields[i].empty()) {
            ++c.texts;
            if (c.distinct.size() <= kMostPlaceholders &&
                std::find(c.distinct.begin(), c.distinct.end(), fields[i]) == c.distinct.end())
                c.distinct.emplace_back(fields[i]);
        }
    }
}

// What the match log turned out to be in the first pass.
struct LogInStep {
    int64_t disagreement = 0;  // its first line that does not name the table's, 0 for none
    bool stopped = false;      // it ends with the cut-short line of a run that stopped
    std::string stop_line;
};

// The first pass over the table: each line's figures, its layer, and the columns' kinds; with the
// match log in step when with_log, checking that every line of it names the table's.
LogInStep first_pass(SurveyMap& map, bool with_log) {
    map.picks.clear();
    map.picks.reserve(table_lines_at_most(map.out_name));
    map.layers.clear();
    map.unreadable = map.without_position = 0;
    map.value_name = "campo4";
    TableReader r;
    TableLine t;
    LogInStep log;
    if (!table_open(r, map, with_log)) return log;
    // The altitude and the two-way time of each pick are held for the page's profile, which draws
    // them only when the options ask for depths or elevations.
    const bool deep = map.options.velocity_given || map.options.antenna_given;
    r.with_altitude = deep;
    std::vector<Count> named_counts(map.names.size()), campo_counts;
    std::map<std::string, uint32_t> layer_of;
    Pick p;
    bool named = false;  // the profile's value named after the first line read back
    while (table_next(r, t, p)) {
        if (!p.readable) ++map.unreadable;
        else if (!p.placed) ++map.without_position;
        const std::vector<std::string_view>& fields = t.fields;
        std::string name(fields.size() >= 2 ? fields[1] : "");
        auto known = layer_of.find(name);
        if (known == layer_of.end() && map.layers.size() < kMostLayers) {
            known = layer_of.emplace(name, static_cast<uint32_t>(map.layers.size())).first;
            map.layers.push_back(name);
        }
        p.layer = known == layer_of.end() ? static_cast<uint32_t>(map.layers.size() - 1) : known->second;
        p.twt = std::numeric_limits<float>::quiet_NaN();
        const size_t k = static_cast<size_t>(map.twt_field);
        double twt;
        if (deep && p.readable && map.twt_field >= 0 && k < fields.size() && under_header_name(map, k, fields.size()) &&
            number_of(trimmed(fields[k]), twt) && std::fabs(twt) < 3e38)
            p.twt = static_cast<float>(twt);
        if (p.readable) {
            if (!named) map.value_name = field_name(map, 3, fields.size());
            named = true;
            count_kinds(map, fields, named_counts, campo_counts, p);
        }
        map.picks.push_back(p);
        p = Pick{};
    }
    log.stopped = table_log_rest(r, log.stop_line);
    log.disagreement = r.disagreement;
    table_close(r);
    // A column is numeric when its numbers outnumber its other texts and those are a few placeholders
    // ("-", "NaN", "n/a"), written as null, like the empty fields. A column with more text stays text
    // throughout.
    auto numeric = [](const Count& c) { return c.numbers > c.texts && c.distinct.size() <= kMostPlaceholders; };
    map.named_numeric.clear();
    map.campo_numeric.clear();
    for (const Count& c : named_counts) map.named_numeric.push_back(numeric(c));
    for (const Count& c : campo_counts) map.campo_numeric.push_back(numeric(c));
    return log;
}

}  // namespace

bool read_survey(const std::string& layer, const std::string& pos, const std::string& bin, SurveyMap& map,
                 std::string& message) {
    map.out_name = layer + ".out";
    if (!read_header(map)) {
        message = map.out_name;
        return false;
    }
    take_names(map);
    map.lay_name = layer + ".lay";
    map.lay_lines = converted_lines_of(map.lay_name);
    if (map.lay_lines < 0) map.lay_name.clear();
    // The match log belongs to the table when each of its complete lines names the table's line of
    // the same number, one for every line, followed at most by the cut-short line of a run that
    // stopped; else the table is read again without it.
    const std::string log_name = layer + ".log";
    if (int fd = file_open_read(log_name); fd != kNoFile) {
        file_close(fd);
        map.log_name = log_name;
        LogInStep log = first_pass(map, true);
        if (log.disagreement > 0) {
            map.foreign_log = log_name;
            map.foreign_line = log.disagreement;
            map.log_name.clear();
            first_pass(map, false);
        } else {
            map.have_log = true;
            if (log.stopped) take_log_stop(log.stop_line, map);
        }
    } else {
        first_pass(map, false);
    }
    name_stop_trace(map);
    read_radar(bin.empty() ? layer + ".bin" : bin + ".bin", map);
    if (!pos.empty()) read_named_log(pos, map);
    return true;
}

// POS.pos is read by what it holds: a GPS log, or a receiver's log under that name (an RTK
// solution is often called .pos); a file that is neither is read as a GPS log, and gives none.
// Without POS.pos, POS itself is read in place of the GPS log.
void read_named_log(const std::string& pos, SurveyMap& map) {
    if (file_name_taken(pos + ".pos")) {
        if (read_log_in_place(pos + ".pos", map) == LogKind::unknown) {
            read_gps_log(pos + ".pos", map);
            if (!map.pos_name.empty()) read_receivers_log(map);
        }
    } else {
        read_log_in_place(pos, map);
    }
}
