// GPX 1.0 and 1.1, read by a small reader of just the elements a track needs: trkpt (else rtept,
// else wpt) with lat and lon, and their ele, time, fix and sat. Attributes in either quote,
// entities, CDATA, comments, processing instructions and namespaces are understood; every other
// element is skipped whole, and nothing of the file is trusted: a tag too long, a number that is
// no number, a time that is no time, and the point is dropped and counted; a point with a position
// but no time is counted as untimed.
#include <cstring>
#include <iterator>

#include "gnss/gpx_reader.h"
#include "gnss/text_fields.h"

namespace {

constexpr size_t kLongestTag = 4096;   // a longer tag or text is of no use here
constexpr size_t kLongestText = 256;   // the text of ele, time, fix or sat

// Decodes the five named entities and character references; false for any other.
bool decoded(std::string_view text, std::string& out) {
    const size_t first = text.find('&');  // the text up to it is taken as it is
    out.assign(text.substr(0, first));
    if (first == std::string_view::npos) return true;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t end = text.find(';', i);
        if (end == std::string_view::npos) return false;
        std::string_view e = text.substr(i + 1, end - i - 1);
        if (e == "amp") out += '&';
        else if (e == "lt") out += '<';
        else if (e == "gt") out += '>';
        else if (e == "quot") out += '"';
        else if (e == "apos") out += '\'';
        else if (e.size() >= 2 && e[0] == '#') {
            long v = 0;
            bool hex = e[1] == 'x' || e[1] == 'X';
            std::string_view digits = e.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 6) return false;
            for (char c : digits) {
                int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (d < 0) return false;
                v = v * (hex ? 16 : 10) + d;
            }
            if (v < 0x20 || v > 0x7e) return false;  // the numbers and times here are ASCII
            out += static_cast<char>(v);
        } else {
            return false;
        }
        i = end;
    }
    return true;
}

// A name without its namespace's prefix.
std::string_view local_name(std::string_view name) {
    size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed_text(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The value of an attribute of a tag's text (after its name), decoded; false when it has none.
bool attribute(std::string_view tag, std::string_view name, std::string& value) {
    size_t p = 0;
    while (p < tag.size()) {
        while (p < tag.size() && blank(tag[p])) ++p;
        size_t eq = tag.find('=', p);
        if (eq == std::string_view::npos) return false;
        std::string_view key = trimmed_text(tag.substr(p, eq - p));
        size_t q = eq + 1;
        while (q < tag.size() && blank(tag[q])) ++q;
        if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return false;
        size_t close = tag.find(tag[q], q + 1);
        if (close == std::string_view::npos) return false;
        if (local_name(key) == name) return decoded(tag.substr(q + 1, close - q - 1), value);
        p = close + 1;
    }
    return false;
}

int field_of(std::string_view name) {
    if (name == "ele") return 1;
    if (name == "time") return 2;
    if (name == "fix") return 3;
    if (name == "sat") return 4;
    return 0;
}

std::string* field_text(GpxPoint& g) {
    switch (g.field) {
        case 1: return &g.ele;
        case 2: return &g.time;
        case 3: return &g.fix;
        case 4: return &g.sat;
        default: return nullptr;
    }
}

// Text inside a point's field, gathered (up to a bound: longer is no number nor time).
void gather(GpxPoint& g, std::string_view text) {
    std::string* t = field_text(g);
    if (!t) return;
    if (t->size() + text.size() > kLongestText) *t = std::string(kLongestText + 1, 'x');
    else t->append(text);
}

void open_point(GpxPoint& g, std::string_view tag) {
    g = GpxPoint{};
    g.open = true;
    std::string v;
    g.has_lat = attribute(tag, "lat", v) && plain_decimal(v, g.lat) && g.lat >= -90 && g.lat <= 90;
    g.has_lon = attribute(tag, "lon", v) && plain_decimal(v, g.lon) && g.lon >= -180 && g.lon <= 180;
}

// The point is whole: what it gives.
GpxLine close_point(GpxPoint& g) {
    GpxLine l;
    l.kind = GpxLine::Kind::none;
    g.open = false;
    std::string text;
    int64_t day, clock;
    bool zoneless = false;
    if (!g.has_lat || !g.has_lon) return l;
    if (trimmed_text(g.time).empty()) {
        l.kind = GpxLine::Kind::untimed;
        return l;
    }
    if (!decoded(trimmed_text(g.time), text) || !gpx_time_of(text, day, clock, zoneless)) return l;
    l.kind = GpxLine::Kind::fix;
    l.day = day;
    l.clock = clock;
    l.fix.lat = g.lat;
    l.fix.lon = g.lon;
    l.fix.quality = Quality::gps;
    double ele = 0;
    if (!g.ele.empty() && (!decoded(trimmed_text(g.ele), text) || !plain_decimal(text, ele))) {
        l.kind = GpxLine::Kind::none;
        return l;
    }
    l.fix.alt = ele;
    // fix: none, 2d, 3d, dgps, pps; sat: the satellites used, fewer than 3 giving no position.
    if (!g.fix.empty() && decoded(trimmed_text(g.fix), text)) {
        if (text == "none") l.kind = GpxLine::Kind::no_fix;
        else if (text == "dgps") l.fix.quality = Quality::dgps;
        else if (text != "2d" && text != "3d" && text != "pps") l.kind = GpxLine::Kind::none;
    }
    int sats;
    if (!g.sat.empty() && decoded(trimmed_text(g.sat), text) && small_integer(text, sats) && sats < 3)
        l.kind = GpxLine::Kind::no_fix;
    l.zoneless = zoneless && l.kind != GpxLine::Kind::none;
    return l;
}

}  // namespace

bool gpx_time_of(std::string_view t, int64_t& day, int64_t& clock, bool& zoneless) {
    // yyyy-mm-ddThh:mm:ss[.s...](Z|+hh:mm|-hh:mm)?
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':' || t[16] != ':')
        return false;
    int64_t date;
    if (!date_of_text(t.substr(0, 10), DateForm::iso, date)) return false;
    size_t zone = 19;
    if (zone < t.size() && t[zone] == '.') {
        ++zone;
        while (zone < t.size() && digit(t[zone])) ++zone;
    }
    int64_t c;
    std::string hms(t.substr(11, 2));
    hms += t.substr(14, 2);
    hms += t.substr(17, zone - 17);
    if (!clock_of(hms, c)) return false;
    int64_t offset = 0;
    std::string_view z = t.substr(zone);
    zoneless = z.empty();
    if (z == "Z" || z == "z" || z.empty()) {
        offset = 0;
    } else if (z.size() == 6 && (z[0] == '+' || z[0] == '-') && z[3] == ':') {
        int oh, om;
        if (!small_integer(z.substr(1, 2), oh) || !small_integer(z.substr(4, 2), om) || oh > 14 || om > 59) return false;
        offset = (oh * 60 + om) * 60 * kMicro * (z[0] == '-' ? -1 : 1);
    } else {
        return false;
    }
    int64_t full = date * kDayMicros + c - offset;  // local time less its offset: UTC
    day = full >= 0 ? full / kDayMicros : (full - kDayMicros + 1) / kDayMicros;
    clock = full - day * kDayMicros;
    return true;
}

namespace {

// Inside a comment, CDATA section or declaration: up to its end, or all but what may begin it.
size_t skip_on(std::string_view bytes, bool at_end, GpxPoint& g) {
    size_t end = bytes.find(g.skip);
    size_t n;
    if (end != std::string_view::npos) {
        n = end + g.skip.size();
        if (g.skip_gathers && g.open) gather(g, bytes.substr(0, end));
        g.skip.clear();
        return n;
    }
    if (at_end) return bytes.size();
    if (bytes.size() < g.skip.size()) return 0;
    n = bytes.size() - (g.skip.size() - 1);
    if (g.skip_gathers && g.open) gather(g, bytes.substr(0, n));
    return n;
}

}  // namespace

size_t gpx_step(std::string_view bytes, bool at_end, GpxPoint& g, const std::string& points, GpxLine& out) {
    out = GpxLine{};
    if (bytes.empty()) return 0;
    if (!g.skip.empty()) return skip_on(bytes, at_end, g);
    if (bytes[0] != '<') {
        size_t lt = bytes.find('<');
        if (lt == std::string_view::npos && !at_end && bytes.size() <= kLongestTag) return 0;  // more to come
        size_t n = lt == std::string_view::npos ? bytes.size() : lt;
        if (g.open) gather(g, bytes.substr(0, n));
        return n;
    }
    // A comment, a CDATA section, a processing instruction or a declaration: up to its end.
    struct Skip {
        std::string_view open, close;
    };
    static const Skip kSkips[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
    const bool may_skip = bytes.size() < 2 || bytes[1] == '!' || bytes[1] == '?';  // each begins so
    for (size_t k = 0; may_skip && k < std::size(kSkips); ++k) {
        const Skip& s = kSkips[k];
        if (bytes.size() < s.open.size() && !at_end && s.open.compare(0, bytes.size(), bytes) == 0) return 0;
        if (bytes.substr(0, s.open.size()) != s.open) continue;
        g.skip = std::string(s.close);
        g.skip_gathers = s.open == "<![CDATA[";
        return s.open.size();
    }
    size_t gt = bytes.find('>');
    if (gt == std::string_view::npos) {
        if (!at_end && bytes.size() <= kLongestTag) return 0;
        out.kind = GpxLine::Kind::unreadable;  // a tag beyond any use: passed over
        return bytes.size();
    }
    std::string_view tag = bytes.substr(1, gt - 1);
    const bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    const bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    size_t name_end = 0;
    while (name_end < tag.size() && !blank(tag[name_end])) ++name_end;
    std::string_view name = local_name(tag.substr(0, name_end));
    if (name == points) {
        if (!closing) open_point(g, tag.substr(name_end));
        if ((closing || empty) && g.open) out = close_point(g);
    } else if (g.open && !closing) {
        if (g.depth == 0 && !empty) {
            g.field = field_of(name);
            if (std::string* t = field_text(g)) t->clear();
        }
        if (!empty) ++g.depth;
    } else if (g.open && closing && g.depth > 0) {
        if (--g.depth == 0) g.field = 0;
    }
    return gt + 1;
}
