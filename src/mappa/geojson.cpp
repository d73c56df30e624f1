#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "mappa/geojson.h"
#include "mappa/plan_geometry.h"
#include "os/files.h"
#include "textio/format.h"
#include "textio/number_scan.h"
#include "textio/text_stream.h"
#include "textio/utf8.h"

namespace {

// As is_plain_json_number, here where the writers can have it without a call.
inline bool plain_json_number(std::string_view text) {
    size_t i = 0, n = text.size();
    if (i < n && text[i] == '-') ++i;
    size_t first = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    size_t whole = i - first;
    if (whole == 0 || whole > 308 || (whole > 1 && text[first] == '0')) return false;
    if (i < n && text[i] == '.') {
        size_t point = ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == point) return false;
    }
    return i == n;
}

void append_text_value(std::string& out, std::string_view text) {
    out += '"';
    append_json_text(out, text);
    out += '"';
}

// A number's text in the form JSON writes, or "" when it is not a number finite as a double. Text
// JSON already takes stays as the table has it; +5, .5, 5. and 007 become 5, 0.5, 5 and 7.
std::string json_number(std::string_view text) {
    double v;
    if (!number_of(text, v) || !std::isfinite(v)) return "";
    if (is_json_number(text)) return std::string(text);
    std::string_view t = text;
    std::string out;
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-') {
        if (t[i] == '-') out += '-';
        ++i;
    }
    size_t digits = i;
    while (digits < t.size() && is_digit(t[digits])) ++digits;
    size_t first = i;
    while (first + 1 < digits && t[first] == '0') ++first;  // no leading zeros, one zero kept
    out += first < digits ? t.substr(first, digits - first) : std::string_view("0");
    i = digits;
    if (i < t.size() && t[i] == '.') {
        size_t end = i + 1;
        while (end < t.size() && is_digit(t[end])) ++end;
        if (end > i + 1) out += t.substr(i, end - i);
        i = end;
    }
    out += t.substr(i);  // the exponent, which JSON writes as the table does
    return is_json_number(out) ? out : "";
}

// Text through the formatter's window, as it stands: the formatter's way for a long one, or where
// the window is short or translates line ends (the map's files do not).
void put_long_bytes(FormatSink& out, std::string_view bytes) { format_to<"%s">(out, bytes); }

// The usual number or name, up to 16 bytes, goes in here by two moves that overlap, without a call.
inline void put_bytes(FormatSink& out, std::string_view bytes) {
    const size_t n = bytes.size();
    const char* p = bytes.data();
    char* to = out.at;
    if (n > 16 || out.crlf || out.end - to < 16) {
        put_long_bytes(out, bytes);
        return;
    }
    format_detail::copy_short(to, p, n);
    out.at = to + n;
}

void put_text_value(FormatSink& out, std::string_view text) {
    format_to<"\"">(out);
    put_json_text(out, text);
    format_to<"\"">(out);
}

// A number as the table has it when JSON takes it so, which is how the converter writes every
// number (without an exponent, known to be finite without converting it); else in JSON's form
// (json_number), null when it is not a number.
void put_number(FormatSink& out, std::string_view text) {
    if (plain_json_number(text)) {
        put_bytes(out, text);
        return;
    }
    std::string n = json_number(text);
    put_bytes(out, n.empty() ? std::string_view("null") : std::string_view(n));
}

void put_value(FormatSink& out, std::string_view text, bool number) {
    if (number) put_number(out, text);
    else put_text_value(out, text);
}

void name_properties(const SurveyMap& map, size_t n, PropertyNames& names) {
    // The field count is the only key of this cache, so a PropertyNames must not be shared between
    // maps. Rows with the same count reuse the names already escaped.
    if (names.fields == n) return;
    names.fields = n;
    names.prefix.clear();
    names.numeric.clear();
    for (size_t i = 0; i < n; ++i) {
        // The comma can lead each name because append_feature has already written riga before
        // them.
        std::string prefix = ",\"";
        append_json_text(prefix, field_name(map, i, n));
        names.prefix.push_back(prefix + "\":");
        names.numeric.push_back(column_numeric(map, i, n));
    }
}

// The added columns' names as the properties write them: ,"ora": and so on.
const std::array<std::string, kAddedColumns>& column_prefixes() {
    static const std::array<std::string, kAddedColumns> prefixes = [] {
        std::array<std::string, kAddedColumns> p;
        for (int k = 0; k < kAddedColumns; ++k) p[k] = std::string(",\"") + kColumnNames[k] + "\":";
        return p;
    }();
    return prefixes;
}

// A figure of the picks' values in metres to the millimetre, or null.
void put_metres(FormatSink& out, bool known, double v) {
    if (known && std::fabs(v) < 1e15) format_to<"%.3f">(out, v);
    else format_to<"null">(out);
}

void put_feature(FormatSink& out, const SurveyMap& map, const TableLine& t, const Pick& p, const PickValues& v,
                 PropertyNames& names) {
    format_to<"{\"type\":\"Feature\",\"geometry\":">(out);
    // Moved by the antenna's offset, the position is the track's; else the table's as it stands.
    if (p.placed && map.options.offset_given && v.place.from_track)
        format_to<"{\"type\":\"Point\",\"coordinates\":[%.9f,%.9f]}">(out, v.place.lon, v.place.lat);
    else if (p.placed) format_to<"{\"type\":\"Point\",\"coordinates\":[%s,%s]}">(out, t.column[kLog], t.column[kLat]);
    else format_to<"null">(out);
    format_to<",\"properties\":{\"riga\":">(out);
    put_text_value(out, t.riga);
    if (p.readable) {
        const std::vector<std::string_view>& fields = t.fields;
        name_properties(map, fields.size(), names);
        for (size_t i = 0; i < fields.size(); ++i) {
            put_bytes(out, names.prefix[i]);
            put_value(out, fields[i], names.numeric[i]);
        }
        const std::array<std::string, kAddedColumns>& columns = column_prefixes();
        for (int k = 0; k < kAddedColumns; ++k) {
            put_bytes(out, columns[k]);
            put_number(out, t.column[k]);
        }
    }
    format_to<",\"controllo\":">(out);
    if (p.doubt == Doubt::none) format_to<"null">(out);
    else put_text_value(out, doubt_word(p.doubt));
    // How far the log puts it from the table's position, in metres, and its line of the table.
    if (p.off_metres >= 0 && p.off_metres < 1e12f) format_to<",\"scarto_m\":%.3f">(out, p.off_metres);
    else format_to<",\"scarto_m\":null">(out);
    format_to<",\"n_riga\":%ld,\"distanza_m\":">(out, p.line);
    put_metres(out, v.place.distance_known, v.place.distance);
    if (v.instant_known) format_to<",\"istante\":\"%s\"">(out, v.instant);
    else format_to<",\"istante\":null">(out);
    if (depth_properties(map)) {
        format_to<",\"profondita_m\":">(out);
        put_metres(out, v.depth_known, v.depth);
        format_to<",\"quota_suolo_m\":">(out);
        put_metres(out, v.ground_known, v.ground);
        format_to<",\"quota_strato_m\":">(out);
        put_metres(out, v.layer_known, v.layer);
    }
    format_to<"}}">(out);
}

void append_track(std::string& out, const SurveyMap& map) {
    out += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    StackWindow w(append_to_string, &out);
    // The comma depends on this flag and not on i, because the first points of the log may be off
    // the track.
    bool first = true;
    for (size_t i = 0; i < map.log.size(); ++i) {
        if (!on_track(map, i)) continue;
        if (!first) format_to<",">(w.sink);
        first = false;
        format_to<"[%.9f,%.9f]">(w.sink, map.log[i].lon, map.log[i].lat);
    }
    // The points reach out through w, so it is finished before anything is appended to out
    // directly.
    w.finish();
    // The log's name alone: no path goes into the file, which reads the same wherever it was made.
    std::string name = base_name(map.pos_name);
    out += "]},\"properties\":{\"traccia\":";
    append_text_value(out, name);
    out += "}}";
}

void append_findings(std::string& out, const SurveyMap& map) {
    out += "\"controlli\":[";
    const std::vector<Finding> shown = findings_shown(map);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Finding& f = shown[i];
        out += i > 0 ? ",\n{\"tipo\":" : "\n{\"tipo\":";
        append_text_value(out, f.tipo);
        for (const auto& [name, value] : f.figures) {
            out += ",\"";
            // A figure's name and value go in unescaped: the value must already be JSON text, with
            // its own quotes if it is a string.
            out += name;
            out += "\":";
            out += value;
        }
        out += ",\"testo\":";
        append_text_value(out, f.text);
        out += ",\"consiglio\":";
        append_text_value(out, f.advice);
        out += '}';
    }
    out += "]";
}

// The bytes of a table of 256 that stand for themselves: those of ASCII from first to last, less
// the ones given.
constexpr std::array<bool, 256> ascii_as_is(int first, int last, std::string_view less) {
    std::array<bool, 256> as_is{};
    for (int c = first; c <= last; ++c) as_is[static_cast<size_t>(c)] = less.find(static_cast<char>(c)) == less.npos;
    return as_is;
}

// Where the run of text that an escaper copies as it is, from p, ends: bytes that stand for
// themselves and valid characters beyond ASCII, less those that keep refuses (a valid character,
// its length given).
template <class Keep>
const unsigned char* run_as_is(const unsigned char* p, const unsigned char* end, const std::array<bool, 256>& as_is,
                               Keep keep) {
    for (;;) {
        while (p < end && as_is[*p]) ++p;
        if (p == end || *p < 0x80) return p;
        int n = utf8_character(p, end);
        if (n <= 0 || !keep(p, n)) return p;
        p += n;
    }
}

// Text as a JSON string's contents, handed to put(bytes) a run at a time.
template <class Put>
void json_escaped(std::string_view text, Put put) {
    static constexpr std::array<bool, 256> as_is = ascii_as_is(0x20, 0x7F, "\"\\");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        // What needs no escape goes in as one span.
        const unsigned char* run = run_as_is(p, end, as_is, [](const unsigned char*, int) { return true; });
        if (run > p) put(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(run - p)));
        p = run;
        if (p == end) break;
        const unsigned char c = *p++;
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            put(std::string_view(escaped, 2));
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            put(std::string_view(escaped, 6));
        } else {
            put("\xEF\xBF\xBD");  // U+FFFD for a byte that is not part of a valid character
        }
    }
}

}  // namespace

void append_json_text(std::string& out, std::string_view text) {
    json_escaped(text, [&out](std::string_view run) { out += run; });
}

void put_json_text(FormatSink& out, std::string_view text) {
    json_escaped(text, [&out](std::string_view run) { put_bytes(out, run); });
}

bool is_plain_json_number(std::string_view text) { return plain_json_number(text); }

bool is_json_number(std::string_view text) {
    size_t i = 0, n = text.size();
    auto digits = [&] {
        size_t from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        return i > from;
    };
    if (i < n && text[i] == '-') ++i;
    if (i < n && text[i] == '0') ++i;
    else if (!digits()) return false;
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == n;
}

// A field of a table (the findings', the picks'), quoted when it holds a comma, a quote or a line
// end (RFC 4180).
void append_csv_field(std::string& out, const std::string& text) {
    std::string safe;  // valid UTF-8 whatever the bytes
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        int n = utf8_character(p, end);
        if (n > 0) {
            safe.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            p += n;
        } else {
            safe += "\xEF\xBF\xBD";
            ++p;
        }
    }
    // The test is made on the repaired text, which is also what gets written.
    if (safe.find_first_of(",\"\r\n") == std::string::npos) {
        out += safe;
        return;
    }
    out += '"';
    for (char c : safe) {
        // A quote inside a quoted field is doubled, so a reader does not take it for the end of
        // the field.
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

namespace {

// A figure's JSON value as a table shows it: a string without its quotes, null as nothing.
std::string csv_value(const std::string& json) {
    if (json == "null") return "";
    if (json.size() >= 2 && json.front() == '"' && json.back() == '"') {
        std::string t;
        for (size_t i = 1; i + 1 < json.size(); ++i) {
            // An escaped quote or backslash loses its backslash here. The bound keeps the step
            // inside the string, so the closing quote is never taken as text.
            if (json[i] == '\\' && i + 2 < json.size()) ++i;
            t += json[i];
        }
        return t;
    }
    return json;
}

}  // namespace

// Keeps the first kMostOfAKind findings of each kind in their order, then adds one summary entry
// for each kind that had more. With a limit of 3, five findings of a kind would give three entries
// and a summary counting 2.
std::vector<Finding> findings_shown(const SurveyMap& map) {
    std::map<std::string, size_t> seen;
    std::vector<std::string> kinds;  // those with more, in their order
    std::vector<Finding> shown;
    for (const Finding& f : map.findings) {
        size_t n = ++seen[f.tipo];
        if (n <= kMostOfAKind) shown.push_back(f);
        else if (n == kMostOfAKind + 1) kinds.push_back(f.tipo);
    }
    std::string table = base_name(map.out_name);
    if (table.size() > 4) table.resize(table.size() - 4);  // less ".out"
    for (const std::string& k : kinds) {
        int64_t more = static_cast<int64_t>(seen[k] - kMostOfAKind);
        // The kind is wrapped in quotes because append_findings copies figures as raw JSON.
        shown.push_back({"altre", {{"di", "\"" + k + "\""}, {"numero", std::to_string(more)}},
                         format<"e altre %ld osservazioni di tipo %s.">(more, k),
                         "Tutte le osservazioni sono in " + table + "-controlli.csv."});
    }
    return shown;
}

namespace {

// The figures' names in the findings, each once, in their order: the findings table's columns.
std::vector<std::string> figure_names(const std::vector<Finding>& findings) {
    std::vector<std::string> names;
    for (const Finding& f : findings)
        for (const auto& figure : f.figures)
            if (std::find(names.begin(), names.end(), figure.first) == names.end()) names.push_back(figure.first);
    return names;
}

// The type of a column of figures as GDAL's CSV driver names it: Integer (Integer64 beyond 32 bits)
// when every value given is a JSON integer, Real when every one is a JSON number, else String. A
// row without the figure, and null, leave the cell empty, which GDAL reads as null.
const char* column_type(const std::vector<Finding>& findings, const std::string& name) {
    bool any = false, whole = true, narrow = true;
    for (const Finding& f : findings)
        for (const auto& [n, value] : f.figures) {
            if (n != name || value == "null") continue;
            if (!is_json_number(value)) return "String";
            any = true;
            if (value.find_first_of(".eE") != std::string::npos) {
                whole = false;
            } else {
                const size_t digits = value.size() - (value[0] == '-');
                narrow = narrow && (digits < 10 || (digits == 10 && value.substr(value.size() - 10) <= "2147483647"));
            }
        }
    return !any ? "String" : !whole ? "Real" : narrow ? "Integer" : "Integer64";
}

}  // namespace

namespace {

// The findings' table of some findings, each after its profile's name in a first column when a
// site's (profiles given).
std::string findings_table(const std::vector<Finding>& findings, const std::vector<std::string>* profiles) {
    const std::vector<std::string> names = figure_names(findings);
    std::string out = profiles ? "\xEF\xBB\xBFprofilo,tipo" : "\xEF\xBB\xBFtipo";
    for (const std::string& n : names) {
        out += ',';
        append_csv_field(out, n);
    }
    out += ",testo,consiglio\r\n";
    for (size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        if (profiles) {
            append_csv_field(out, (*profiles)[i]);
            out += ',';
        }
        append_csv_field(out, f.tipo);
        for (const std::string& n : names) {
            out += ',';
            for (const auto& figure : f.figures)
                if (figure.first == n) append_csv_field(out, csv_value(figure.second));
        }
        out += ',';
        append_csv_field(out, f.text);
        out += ',';
        append_csv_field(out, f.advice);
        out += "\r\n";
    }
    return out;
}

std::string findings_types(const std::vector<Finding>& findings, bool site) {
    std::string out = site ? "\"String\",\"String\"" : "\"String\"";
    for (const std::string& n : figure_names(findings)) out += std::string(",\"") + column_type(findings, n) + "\"";
    return out + ",\"String\",\"String\"\r\n";
}

}  // namespace

std::string findings_csvt_text(const SurveyMap& map) { return findings_types(map.findings, false); }

std::string findings_csv_text(const SurveyMap& map) { return findings_table(map.findings, nullptr); }

std::string site_findings_csv_text(const std::vector<Finding>& findings, const std::vector<std::string>& profiles) {
    return findings_table(findings, &profiles);
}

std::string site_findings_csvt_text(const std::vector<Finding>& findings) { return findings_types(findings, true); }

// Leaves the features array and the outer object open; the text is valid JSON only once
// geojson_end has been added.
std::string geojson_begin(const SurveyMap& map) {
    std::string out = "{\"type\":\"FeatureCollection\",\"properties\":{\"intestazione\":";
    append_text_value(out, map.header);
    out += "},\n";
    append_findings(out, map);
    out += ",\n\"features\":[\n";
    return out;
}

void geojson_feature(FormatSink& out, const SurveyMap& map, const TableLine& t, const Pick& p, const PickValues& v,
                     bool first, PropertyNames& names) {
    if (!first) format_to<",\n">(out);
    put_feature(out, map, t, p, v, names);
}

std::string geojson_end() { return "\n]}\n"; }

std::string site_track_feature(const SurveyMap& map, const std::string& profile) {
    size_t track = 0;
    for (size_t i = 0; i < map.log.size(); ++i) track += on_track(map, i);
    if (track < 2) return "";
    std::string out;
    append_track(out, map);
    out.resize(out.size() - 2);  // the properties' end and the feature's
    out += ",\"profilo\":";
    append_text_value(out, profile);
    return out + "}}";
}

std::string track_geojson_text(const SurveyMap& map) {
    // A LineString needs at least two positions, so a shorter track gives an empty string. The
    // count uses the same on_track test as append_track and so matches the points written.
    size_t track = 0;
    for (size_t i = 0; i < map.log.size(); ++i) track += on_track(map, i);
    if (track < 2) return "";
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[\n";
    append_track(out, map);
    out += "\n]}\n";
    return out;
}

namespace {

// Text for HTML and XML, handed to put(bytes) a run at a time.
template <class Put>
void markup_escaped(std::string_view text, Put put) {
    static constexpr std::array<bool, 256> as_is = ascii_as_is(0x20, 0x7E, "&<>\"'");
    // U+FFFE and U+FFFF are no characters of XML either.
    auto xml_character = [](const unsigned char* c, int n) {
        return !(n == 3 && c[0] == 0xEF && c[1] == 0xBF && (c[2] == 0xBE || c[2] == 0xBF));
    };
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = c + text.size();
    while (c < end) {
        // What needs no entity and no U+FFFD goes in as one span.
        const unsigned char* run = run_as_is(c, end, as_is, xml_character);
        if (run > c) put(std::string_view(reinterpret_cast<const char*>(c), static_cast<size_t>(run - c)));
        c = run;
        if (c == end) break;
        switch (*c) {
            case '&': put("&amp;"); ++c; continue;
            case '<': put("&lt;"); ++c; continue;
            case '>': put("&gt;"); ++c; continue;
            case '"': put("&quot;"); ++c; continue;
            case '\'': put("&#39;"); ++c; continue;
            default: break;
        }
        int n = *c < 0x20 || *c == 0x7F ? 0 : utf8_character(c, end);
        if (n > 0 && !xml_character(c, n)) n = -n;
        if (n > 0) put(std::string_view(reinterpret_cast<const char*>(c), static_cast<size_t>(n)));
        else put("\xEF\xBF\xBD");
        c += n > 0 ? n : n < 0 ? -n : 1;
    }
}

}  // namespace

void append_markup_text(std::string& out, std::string_view text) {
    markup_escaped(text, [&out](std::string_view run) { out += run; });
}

void put_markup_text(FormatSink& out, std::string_view text) {
    markup_escaped(text, [&out](std::string_view run) { put_bytes(out, run); });
}

FormatSink output_window(Output& o) { return os_window(o.stream); }

bool output_window_done(Output& o, const FormatSink& window) {
    os_window_done(o.stream, window);
    return !o.stream.error;
}

// Writing goes to the .part file, so a file already at path keeps its content until outputs_finish
// replaces it.
bool output_open(Output& o, const std::string& path) {
    o.path = path;
    o.part = path + ".part";
    int fd = file_create_temporary(o.part, o.in_the_way);
    if (fd == kNoFile) return false;
    os_open_fd(o.stream, fd, o.part, false);
    o.open = true;
    // Set only once the file has been created, so that outputs_abandon does not delete a .part
    // this call failed to make.
    o.made = true;
    return true;
}

bool output_write(Output& o, std::string_view bytes) { return os_write(o.stream, bytes); }

// Closes each stream before removing its file, as some systems refuse to delete an open one. The
// flags are cleared on the way, so a second call does nothing more.
void outputs_abandon(std::vector<Output>& outputs) {
    for (Output& o : outputs) {
        if (o.open) os_close(o.stream);
        o.open = false;
        if (o.made && !o.part.empty()) file_remove(o.part);
        o.made = false;
    }
}

// Works in two passes: no final file is touched until every stream has closed without error. If a
// replacement then fails, those already done stay in place and are named in replaced, while the
// remaining .part files are removed.
bool outputs_finish(std::vector<Output>& outputs, std::string& failed, std::vector<std::string>& replaced) {
    for (Output& o : outputs) {
        bool ok = os_close(o.stream);
        // Cleared even when closing failed, so that outputs_abandon does not close the stream a
        // second time.
        o.open = false;
        if (!ok) {
            failed = o.path;
            outputs_abandon(outputs);
            return false;
        }
    }
    for (Output& o : outputs) {
        if (!file_replace(o.part, o.path)) {
            failed = o.path;
            outputs_abandon(outputs);
            return false;
        }
        // An empty part marks this output as moved, which keeps outputs_abandon from trying to
        // remove it if a later one fails.
        o.part.clear();
        replaced.push_back(o.path);
    }
    return true;
}
