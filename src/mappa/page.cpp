// LAYER.html: one self-contained page, SVG within HTML, that needs no network: the plan view of
// the picks and the track in metres, the profile view, the gaps, a short summary. Every number
// goes through the program's formatter and no transcendental function is used, so the page is
// the same bytes on every system.
#include <algorithm>
#include <cmath>
#include <map>

#include "mappa/survey_map.h"
#include "textio/format.h"
#include "textio/utf8.h"

namespace {

constexpr size_t kMostDrawn = 20000;  // picks, and fixes of the track, drawn at most
constexpr double kWidth = 900, kPlanHeight = 600, kProfileHeight = 300, kMargin = 50;
constexpr int kValueField = 4;        // the layer's value after the trace number (the third field)

struct Page {
    std::string out;
    StackWindow* w;
};

template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
void put(Page& p, const A&... a) {
    format_to<F>(p.w->sink, a...);
}

// Text for HTML: valid UTF-8 whatever the bytes, markup characters as entities, control bytes
// as U+FFFD (HTML has no place for them).
void put_text(Page& p, const std::string& text) {
    std::string t;
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = c + text.size();
    while (c < end) {
        switch (*c) {
            case '&': t += "&amp;"; ++c; continue;
            case '<': t += "&lt;"; ++c; continue;
            case '>': t += "&gt;"; ++c; continue;
            case '"': t += "&quot;"; ++c; continue;
            case '\'': t += "&#39;"; ++c; continue;
            default: break;
        }
        int n = *c < 0x20 || *c == 0x7F ? 0 : utf8_character(c, end);
        if (n > 0) t.append(reinterpret_cast<const char*>(c), static_cast<size_t>(n));
        else t += "\xEF\xBF\xBD";
        c += n > 0 ? n : 1;
    }
    put<"%s">(p, t);
}

// The field after the trace number, when it is a number.
bool value_of(const Pick& pick, double& v) {
    std::vector<std::string> fields = fields_of(pick.riga);
    return fields.size() >= kValueField && is_json_number(fields[kValueField - 1]) && number_of(fields[kValueField - 1], v);
}

double trace_seconds(const Pick& p) {
    return p.value[kOra] * 3600 + p.value[kMin] * 60 + p.value[kSec] + p.value[kHsec] / 100;
}

// The most common positive difference between consecutive times, under an hour; 0 for none.
int most_common_step(const std::vector<int>& times) {
    std::map<int, int> counts;
    for (size_t i = 1; i < times.size(); ++i) {
        int d = times[i] - times[i - 1];
        if (d > 0 && d < 3600) ++counts[d];
    }
    int step = 0, most = 0;
    for (const auto& [d, n] : counts)
        if (n > most) { step = d; most = n; }
    return step;
}

// Seconds between two times of the day, across midnight the short way.
double apart(double a, double b) {
    double d = std::fabs(a - b);
    return d > 43200 ? 86400 - d : d;
}

// A time of the day as hh:mm:ss.
void put_clock(Page& p, double seconds) {
    int s = static_cast<int>(seconds);
    int parts[3] = {s / 3600 % 24, s / 60 % 60, s % 60};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) put<":">(p);
        if (parts[i] < 10) put<"0">(p);
        put<"%d">(p, parts[i]);
    }
}

// A colour from blue through yellow to red for t from 0 to 1.
void put_colour(Page& p, double t) {
    t = std::clamp(t, 0.0, 1.0);
    int r, g, b;
    if (t < 0.5) {
        double u = t * 2;
        r = static_cast<int>(33 + u * (240 - 33));
        g = static_cast<int>(102 + u * (200 - 102));
        b = static_cast<int>(172 + u * (40 - 172));
    } else {
        double u = (t - 0.5) * 2;
        r = static_cast<int>(240 + u * (178 - 240));
        g = static_cast<int>(200 + u * (24 - 200));
        b = static_cast<int>(40 + u * (43 - 40));
    }
    put<"rgb(%d,%d,%d)">(p, r, g, b);
}

// A round length for the scale bar: 1, 2 or 5 times a power of ten, at most a quarter of the width.
double scale_length(double metres_across) {
    double length = 1;
    while (length * 10 <= metres_across / 4) length *= 10;
    while (length > metres_across / 4 && length > 1e-3) length /= 10;
    if (length * 5 <= metres_across / 4) return length * 5;
    if (length * 2 <= metres_across / 4) return length * 2;
    return length;
}

struct Bounds {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    void take(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (!any) { x0 = x1 = x; y0 = y1 = y; any = true; return; }
        x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y);
    }
};

}  // namespace

bool write_page(const SurveyMap& map, const std::string& title, const std::string& path) {
    Page p;
    StackWindow w(append_to_string, &p.out);
    p.w = &w;
    const std::vector<Pick>& picks = map.picks;

    // What the page shows of each pick: its value, and whether it lies in a gap.
    std::vector<double> values(picks.size());
    std::vector<bool> has_value(picks.size()), in_gap(picks.size());
    double v0 = 0, v1 = 0;
    bool any_value = false;
    for (size_t i = 0; i < picks.size(); ++i) {
        has_value[i] = value_of(picks[i], values[i]);
        if (!has_value[i]) continue;
        v0 = any_value ? std::min(v0, values[i]) : values[i];
        v1 = any_value ? std::max(v1, values[i]) : values[i];
        any_value = true;
    }
    std::vector<int> times;
    for (const TrackFix& f : map.track) times.push_back(f.seconds);
    int step = most_common_step(times);
    if (step == 0) {
        times.clear();
        for (const Pick& k : picks)
            if (k.fix_time_known && (times.empty() || times.back() != k.fix_seconds)) times.push_back(k.fix_seconds);
        step = most_common_step(times);
    }
    size_t gap_picks = 0;
    if (map.have_log && step > 0)
        for (size_t i = 0; i < picks.size(); ++i)
            if (picks[i].fix_time_known && apart(trace_seconds(picks[i]), picks[i].fix_seconds) > 2.0 * step) {
                in_gap[i] = true;
                ++gap_picks;
            }

    put<"<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n<title>Profilo ">(p);
    put_text(p, title);
    put<"</title>\n<style>\nbody { font-family: sans-serif; margin: 20px; }\n"
        ".pick { stroke: none; }\n.gap { stroke: black; stroke-width: 1.5; }\n"
        ".track { fill: none; stroke: #888; stroke-width: 1; }\n</style>\n</head>\n<body>\n<h1>Profilo ">(p);
    put_text(p, title);
    put<"</h1>\n">(p);

    // The summary.
    Bounds along;
    double t0 = 0, t1 = 0;
    for (size_t i = 0; i < picks.size(); ++i) {
        along.take(picks[i].value[kXm], 0);
        if (i == 0) t0 = trace_seconds(picks[i]);
        t1 = trace_seconds(picks[i]);
    }
    put<"<p id=\"sommario\">%ld righe sulla mappa">(p, static_cast<int64_t>(picks.size()));
    if (!picks.empty()) {
        put<", profilo di %.2f m, dalle ">(p, along.x1 - along.x0);
        put_clock(p, t0);
        put<" alle ">(p);
        put_clock(p, t1);
    }
    if (!map.have_log) put<"; nessun registro delle corrispondenze: lacune non segnate">(p);
    else if (step == 0) put<"; passo del GPS sconosciuto: lacune non segnate">(p);
    else put<"; passo del GPS %d s, %ld righe in lacune">(p, step, static_cast<int64_t>(gap_picks));
    put<".</p>\n">(p);
    size_t every = picks.size() > kMostDrawn ? (picks.size() + kMostDrawn - 1) / kMostDrawn : 1;
    if (every > 1) put<"<p>Disegnata una riga ogni %ld (%ld righe in tutto).</p>\n">(p, static_cast<int64_t>(every), static_cast<int64_t>(picks.size()));

    // The plan view, north up, in metres.
    Bounds plan;
    for (const Pick& k : picks) plan.take(k.value[kXutm], k.value[kYutm]);
    for (const TrackFix& f : map.track) plan.take(f.utlat, f.utlongit);
    double across = std::max(plan.x1 - plan.x0, 1e-3), high = std::max(plan.y1 - plan.y0, 1e-3);
    double s = std::min((kWidth - 2 * kMargin) / across, (kPlanHeight - 2 * kMargin) / high);
    auto px = [&](double x) { return kMargin + (x - plan.x0) * s; };
    auto py = [&](double y) { return kPlanHeight - kMargin - (y - plan.y0) * s; };
    put<"<h2>Pianta</h2>\n<svg id=\"pianta\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
        "viewBox=\"0 0 %d %d\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n">(
        p, static_cast<int>(kWidth), static_cast<int>(kPlanHeight), static_cast<int>(kWidth),
        static_cast<int>(kPlanHeight));
    if (map.track.size() >= 2) {
        size_t track_every = map.track.size() > kMostDrawn ? (map.track.size() + kMostDrawn - 1) / kMostDrawn : 1;
        put<"<polyline class=\"track\" points=\"">(p);
        for (size_t i = 0; i < map.track.size(); i += track_every)
            put<"%.1f,%.1f ">(p, px(map.track[i].utlat), py(map.track[i].utlongit));
        put<"\"/>\n">(p);
    }
    for (size_t i = 0; i < picks.size(); i += every) {
        put<"<circle class=\"pick%s\" cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"">(
            p, in_gap[i] ? " gap" : "", px(picks[i].value[kXutm]), py(picks[i].value[kYutm]));
        if (has_value[i] && v1 > v0) put_colour(p, (values[i] - v0) / (v1 - v0));
        else if (has_value[i]) put_colour(p, 0.5);
        else put<"#999">(p);
        put<"\"/>\n">(p);
    }
    double bar = scale_length(across);
    put<"<g id=\"scala\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\" stroke-width=\"3\"/>"
        "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">">(
        p, kMargin, kPlanHeight - 20, kMargin + bar * s, kPlanHeight - 20, kMargin, kPlanHeight - 26);
    if (bar >= 1) put<"%.0f m</text></g>\n">(p, bar);
    else put<"%.3f m</text></g>\n">(p, bar);
    put<"<g id=\"nord\"><line x1=\"%.1f\" y1=\"45\" x2=\"%.1f\" y2=\"15\" stroke=\"black\" stroke-width=\"2\"/>"
        "<polygon points=\"%.1f,10 %.1f,22 %.1f,22\" fill=\"black\"/>"
        "<text x=\"%.1f\" y=\"60\" font-size=\"14\" text-anchor=\"middle\">N</text></g>\n">(
        p, kWidth - 30, kWidth - 30, kWidth - 30, kWidth - 35, kWidth - 25, kWidth - 30);
    put<"</svg>\n">(p);

    // The legend: the colours of the value, named by the field's place in the layer line.
    put<"<div id=\"legenda\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"40\">\n">(p, static_cast<int>(kWidth));
    for (int k = 0; k < 20; ++k) {
        put<"<rect x=\"%d\" y=\"5\" width=\"15\" height=\"15\" fill=\"">(p, 150 + 15 * k);
        put_colour(p, k / 19.0);
        put<"\"/>">(p);
    }
    put<"\n<text x=\"0\" y=\"17\" font-size=\"13\">campo%d</text>">(p, kValueField);
    if (any_value) put<"<text x=\"150\" y=\"35\" font-size=\"12\">%.2f</text><text x=\"450\" y=\"35\" font-size=\"12\">%.2f</text>">(p, v0, v1);
    put<"\n</svg><p>Colore: il campo %d della riga (dopo il numero di traccia); cerchiati in nero i punti "
        "nelle lacune del GPS.</p></div>\n">(p, kValueField);

    // The gaps, as runs of lines.
    put<"<h2>Lacune del GPS</h2>\n">(p);
    if (!map.have_log) {
        put<"<p>Senza il registro delle corrispondenze le lacune non sono segnate.</p>\n">(p);
    } else if (gap_picks == 0) {
        put<"<p>Nessuna lacuna.</p>\n">(p);
    } else {
        put<"<ul id=\"lacune\">\n">(p);
        for (size_t i = 0; i < picks.size(); ++i) {
            if (!in_gap[i] || (i > 0 && in_gap[i - 1])) continue;
            size_t j = i;
            while (j + 1 < picks.size() && in_gap[j + 1]) ++j;
            put<"<li>righe da %ld a %ld, dalle ">(p, static_cast<int64_t>(i + 1), static_cast<int64_t>(j + 1));
            put_clock(p, trace_seconds(picks[i]));
            put<" alle ">(p);
            put_clock(p, trace_seconds(picks[j]));
            put<", da %.2f a %.2f m</li>\n">(p, picks[i].value[kXm], picks[j].value[kXm]);
        }
        put<"</ul>\n">(p);
    }

    // The profile: the distance across, the value downwards, as on a radargram.
    put<"<h2>Profilo</h2>\n<svg id=\"profilo\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n"
        "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n">(
        p, static_cast<int>(kWidth), static_cast<int>(kProfileHeight));
    double d_across = std::max(along.x1 - along.x0, 1e-3), v_span = std::max(v1 - v0, 1e-9);
    auto qx = [&](double x) { return kMargin + (x - along.x0) / d_across * (kWidth - 2 * kMargin); };
    auto qy = [&](double v) { return kMargin + (v - v0) / v_span * (kProfileHeight - 2 * kMargin); };
    for (size_t i = 0; i < picks.size(); i += every)
        if (has_value[i]) put<"<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2\" fill=\"#333\"/>\n">(p, qx(picks[i].value[kXm]), qy(values[i]));
    put<"<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">x(m) %.2f</text><text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" "
        "text-anchor=\"end\">%.2f</text>\n<text x=\"5\" y=\"%.1f\" font-size=\"12\">campo%d %.2f</text>"
        "<text x=\"5\" y=\"%.1f\" font-size=\"12\">%.2f</text>\n</svg>\n</body>\n</html>\n">(
        p, kMargin, kProfileHeight - 15, along.x0, kWidth - kMargin, kProfileHeight - 15, along.x1, kMargin - 10,
        kValueField, v0, kProfileHeight - kMargin + 15, v1);
    w.finish();
    return write_file_whole(path, p.out);
}
