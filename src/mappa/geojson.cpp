#include <cstring>

#include "mappa/survey_map.h"
#include "os/files.h"
#include "textio/format.h"
#include "textio/text_stream.h"
#include "textio/utf8.h"

namespace {

void append_text_value(std::string& out, const std::string& text) {
    out += '"';
    append_json_text(out, text);
    out += '"';
}

// A number as the table wrote it, or null where JSON has none (an infinity, a NaN).
void append_number(std::string& out, const std::string& text) {
    if (is_json_number(text)) out += text;
    else out += "null";
}

void append_property(std::string& out, const std::string& name, const std::string& text, bool number) {
    out += ",\"";
    append_json_text(out, name);
    out += "\":";
    if (number) append_number(out, text);
    else append_text_value(out, text);
}

void append_feature(std::string& out, const SurveyMap& map, const Pick& p) {
    out += "{\"type\":\"Feature\",\"geometry\":";
    if (p.placed) {
        out += "{\"type\":\"Point\",\"coordinates\":[";
        out += p.column[kLog];
        out += ',';
        out += p.column[kLat];
        out += "]}";
    } else {
        out += "null";
    }
    out += ",\"properties\":{\"riga\":";
    append_text_value(out, p.riga);
    if (p.readable) {
        std::vector<std::string> fields = every_field(p.riga);
        for (size_t i = 0; i < fields.size(); ++i)
            append_property(out, field_name(map, i, fields.size()), fields[i], is_json_number(fields[i]));
        for (int k = 0; k < kAddedColumns; ++k) append_property(out, kColumnNames[k], p.column[k], true);
    }
    out += ",\"controllo\":";
    if (p.doubt == Doubt::none) out += "null";
    else append_text_value(out, doubt_word(p.doubt));
    out += "}}";
}

void append_track(std::string& out, const SurveyMap& map) {
    out += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    StackWindow w(append_to_string, &out);
    bool first = true;
    for (size_t i = 0; i < map.log.size(); ++i) {
        if (!on_track(map, i)) continue;
        if (!first) format_to<",">(w.sink);
        first = false;
        format_to<"[%.9f,%.9f]">(w.sink, map.log[i].lon, map.log[i].lat);
    }
    w.finish();
    // The log's name alone: no path goes into the file, which reads the same wherever it was made.
    std::string name = map.pos_name.substr(map.pos_name.find_last_of("/\\") + 1);
    out += "]},\"properties\":{\"traccia\":";
    append_text_value(out, name);
    out += "}}";
}

void append_findings(std::string& out, const SurveyMap& map) {
    out += "\"controlli\":[";
    for (size_t i = 0; i < map.findings.size(); ++i) {
        const Finding& f = map.findings[i];
        out += i > 0 ? ",\n{\"tipo\":" : "\n{\"tipo\":";
        append_text_value(out, f.tipo);
        for (const auto& [name, value] : f.figures) {
            out += ",\"";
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

}  // namespace

void append_json_text(std::string& out, const std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++p;
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++p;
        } else if (int n = utf8_character(p, end); n > 0) {
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            p += n;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not part of a valid character
            ++p;
        }
    }
}

bool is_json_number(const std::string& text) {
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

bool write_geojson(const SurveyMap& map, const std::string& path) {
    std::string out = "{\"type\":\"FeatureCollection\",\"properties\":{\"intestazione\":";
    append_text_value(out, map.header);
    out += "},\n";
    append_findings(out, map);
    out += ",\n\"features\":[\n";
    bool first = true;
    for (const Pick& p : map.picks) {
        if (!first) out += ",\n";
        first = false;
        append_feature(out, map, p);
    }
    size_t track = 0;
    for (size_t i = 0; i < map.log.size(); ++i) track += on_track(map, i);
    if (track >= 2) {
        if (!first) out += ",\n";
        append_track(out, map);
    }
    out += "\n]}\n";
    return write_file_whole(path, out);
}

bool write_file_whole(const std::string& path, const std::string& bytes) {
    std::string part = path + ".part";
    int fd = file_create(part);
    if (fd == kNoFile) return false;
    OutStream s;
    os_open_fd(s, fd, part, false);
    bool ok = os_write(s, bytes);
    ok = os_close(s) && ok;
    if (ok && file_replace(part, path)) return true;
    file_remove(part);
    return false;
}
