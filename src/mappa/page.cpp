// LAYER.html: one self-contained page, SVG within HTML, that needs no network: the survey's
// findings first, then the plan view of the picks and the track in metres, the lists of the gaps
// and the doubtful picks, the profile view and a short summary. Every number goes through the
// program's formatter, none that is not finite reaches the page, and no transcendental function is
// used, so the page is the same bytes on every system.
#include <algorithm>
#include <cmath>

#include "gnss/gnss_fix.h"
#include "gnss/log_reader.h"
#include "gnss/utm.h"
#include "mappa/geojson.h"
#include "mappa/page.h"
#include "mappa/plan_geometry.h"
#include "textio/format.h"

namespace {

constexpr size_t kMostDrawn = 20000;  // picks, and fixes of the track, drawn at most
constexpr size_t kMostExtra = 2000;   // doubtful picks drawn beyond those, at most
// The drawings' own units: the page shows them at its whole width.
constexpr double kWidth = 1200, kMostPlanHeight = 900, kLeastPlanHeight = 360, kProfileHeight = 360, kMargin = 70;
constexpr size_t kMostListed = 200;   // runs of doubtful lines listed at most

struct Page {
    std::string out;
    StackWindow* w;
};

template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
void put(Page& p, const A&... a) {
    format_to<F>(p.w->sink, a...);
}

// A coordinate for an SVG attribute: always finite, and within reach of any viewer.
double at(double v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, -1e6, 1e6);
}

const char* colour_of(size_t layer) { return kLayerColour[layer % kLayerColours]; }

// The doubtful picks' ring, by how far the log puts them: under 3 m, 3 to 30 m, over 30 m, unknown.
struct SizeClass {
    const char* colour;
    const char* words;
};
constexpr SizeClass kSizes[] = {{"#f2c400", "meno di 3 m"}, {"#ff7a00", "da 3 a 30 m"}, {"#c00000", "oltre 30 m"},
                                {"#000000", "distanza non nota"}};
const SizeClass& size_of(const Pick& k) {
    if (!(k.off_metres >= 0)) return kSizes[3];
    return k.off_metres < 3 ? kSizes[0] : k.off_metres <= 30 ? kSizes[1] : kSizes[2];
}

void put_text(Page& p, const std::string& text) {
    std::string t;
    append_markup_text(t, text);
    put<"%s">(p, t);
}

// A figure for a text of the page: its digits, or a word where it has none that fit.
std::string figure(double v, int decimals) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e12) return "fuori scala";
    return format_fixed(v, decimals);
}


// A round spacing for about five ticks over a span: 1, 2 or 5 times a power of ten.
double tick_step(double span) {
    if (!(span > 0) || !std::isfinite(span)) return 1;
    double step = 1;
    while (step * 10 <= span / 5) step *= 10;
    while (step > span / 5 && step > 1e-9) step /= 10;
    if (step * 5 <= span / 5) return step * 5;
    if (step * 2 <= span / 5) return step * 2;
    return step;
}

// A tick's label: the value itself, never clamped, with as many decimals as the spacing needs.
void put_number(Page& p, double v, double step) {
    if (!std::isfinite(v)) { put<"?">(p); return; }
    if (std::fabs(v) < step * 1e-6) v = 0;
    if (step >= 1) put<"%.0f">(p, v);
    else if (step >= 0.1) put<"%.1f">(p, v);
    else if (step >= 0.01) put<"%.2f">(p, v);
    else put<"%.4f">(p, v);
}

// A round length for the scale bar: 1, 2 or 5 times a power of ten, at most a quarter of the width.
double scale_length(double metres_across) {
    if (!(metres_across > 0) || !(metres_across < 1e15)) return 1;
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
    // Only what a drawing can hold: an extent of 1e308 would have no finite width.
    void take(double x, double y) {
        if (!(std::fabs(x) <= 1e12) || !(std::fabs(y) <= 1e12)) return;
        if (!any) { x0 = x1 = x; y0 = y1 = y; any = true; return; }
        x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y);
    }
};

// The picks of each layer, in line order.
std::vector<std::vector<size_t>> picks_by_layer(const SurveyMap& map) {
    std::vector<std::vector<size_t>> by(map.layers.size());
    for (size_t i = 0; i < map.picks.size(); ++i) by[map.picks[i].layer].push_back(i);
    return by;
}

// One pick in every so many of its layer is drawn, so that every layer keeps its share.
std::vector<bool> drawn_picks(const SurveyMap& map) {
    const size_t layers = std::max<size_t>(map.layers.size(), 1);
    std::vector<size_t> count(layers), seen(layers);
    for (const Pick& k : map.picks) ++count[k.layer];
    std::vector<bool> drawn(map.picks.size());
    size_t share = std::max<size_t>(kMostDrawn / layers, 1);
    for (size_t i = 0; i < map.picks.size(); ++i) {
        size_t l = map.picks[i].layer, every = (count[l] + share - 1) / share;
        drawn[i] = seen[l]++ % std::max<size_t>(every, 1) == 0;
    }
    return drawn;
}

// The picks' date, from the log's days: both when the picks cross midnight; the log's first date
// when no pick lies in the log.
void put_span_dates(Page& p, const SurveyMap& map);

void put_dates(Page& p, const SurveyMap& map) {
    const LogRecord& r = map.log.front();
    if (!map.dated) {
        if (r.year > 0) put<", del %d/%d/%d">(p, r.day, r.month, r.year);
        return;
    }
    if (!map.span_known) {
        put<", del %d/%d/%d">(p, r.day, r.month, r.year);
        return;
    }
    put_span_dates(p, map);
}

// The picks' dates, from their times in a dated log.
void put_span_dates(Page& p, const SurveyMap& map) {
    int64_t year[2];
    int month[2], day[2];
    const double at[2] = {map.span_first, map.span_last};
    for (int i = 0; i < 2; ++i) civil_from_days(static_cast<int64_t>(std::floor(at[i] / 86400)), year[i], month[i], day[i]);
    if (year[0] == year[1] && month[0] == month[1] && day[0] == day[1])
        put<", del %d/%d/%d">(p, day[0], month[0], year[0]);
    else
        put<", dal %d/%d/%d al %d/%d/%d">(p, day[0], month[0], year[0], day[1], month[1], year[1]);
}

void put_findings(Page& p, const SurveyMap& map) {
    put<"<h2>Controllo del rilievo</h2>\n<ul id=\"controlli\">\n">(p);
    if (map.findings.empty()) put<"<li>Nessun problema: ogni riga sta dove il registro GPS la mette.</li>\n">(p);
    for (const Finding& f : findings_shown(map)) {
        put<"<li class=\"%s\"><b>">(p, f.tipo);
        put_text(p, f.text);
        put<"</b> ">(p);
        put_text(p, f.advice);
        put<"</li>\n">(p);
    }
    put<"</ul>\n">(p);
}

void put_summary(Page& p, const SurveyMap& map) {
    int64_t placed = 0, doubtful = 0;
    Bounds along;
    for (const Pick& k : map.picks) {
        placed += k.placed;
        doubtful += k.doubt != Doubt::none;
        if (k.readable) along.take(k.xm, 0);
    }
    put<"<p id=\"sommario\">%ld righe, %ld sulla mappa, %ld dubbie">(p, static_cast<int64_t>(map.picks.size()), placed, doubtful);
    if (along.any) put<"; profilo di %.2f m">(p, at(along.x1 - along.x0));
    const Pick* first = nullptr;
    const Pick* last = nullptr;
    for (const Pick& k : map.picks)
        if (k.readable) { if (!first) first = &k; last = &k; }
    if (first) put<", dalle %s alle %s">(p, clock_text(first->clock()), clock_text(last->clock()));
    // A receiver's log in place of the GPS log: its picks' dates, where its fixes are dated (after
    // the first year of the count).
    if (map.log.empty() && map.truth_in_place && map.span_known && map.truth_times.front() >= 365LL * 86400 * kMicro)
        put_span_dates(p, map);
    if (!map.log.empty()) {
        put_dates(p, map);
        double lon = map.ref_lon;
        const PosHeader header = pos_header_of(map.pos_header);
        if (!header.zone.empty()) {
            // The zone laygps-pos wrote the log in, as its header says (it may have been asked for).
            put<", fuso UTM ">(p);
            put_text(p, header.zone);
        } else if (std::isfinite(lon) && std::fabs(lon) <= 180 && std::isfinite(map.ref_lat)) {
            // The zone by the rule laygps-pos writes its logs in, Norway and Svalbard included.
            char zone[4];
            utm_zone_text(utm_zone(map.ref_lat, lon), zone);
            put<", fuso UTM %s">(p, std::string_view(zone));
        }
    }
    if (map.step > 0) put<"; passo del GPS %s s">(p, format_fixed(map.step, map.step == std::floor(map.step) ? 0 : 1));
    if (!map.pos_taken.empty()) {
        put<"; registro GPS non indicato: ">(p);
        put_text(p, map.pos_taken);
    }
    if (!map.truth_name.empty())
        put<"; posizioni e lacune dal registro del ricevitore %s%s">(
            p, base_name(map.truth_name), std::string_view(map.truth_in_place ? ", senza il registro GPS" : ""));
    if (!map.map_coordinates)
        put<"; pianta in metri locali da latitudine e longitudine (il registro non ha coordinate piane)">(p);
    put<".</p>\n">(p);
}

void put_axes(Page& p, double lo, double hi, double to_px_a, double to_px_b, bool horizontal, double fixed) {
    double step = tick_step(hi - lo);
    double from = std::ceil(lo / step) * step;
    for (int n = 0; n < 50 && from + n * step <= hi + step * 1e-9; ++n) {
        double v = from + n * step, px = at(to_px_a + (v - lo) * to_px_b);
        if (horizontal) {
            put<"<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/>"
                "<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" text-anchor=\"middle\">">(p, px, fixed, px, fixed + 5, px, fixed + 17);
        } else {
            put<"<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/>"
                "<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" text-anchor=\"end\">">(p, fixed - 5, px, fixed, px, fixed - 7, px + 3);
        }
        put_number(p, v, step);
        put<"</text>\n">(p);
    }
}

void put_title(Page& p, const SurveyMap& map, const Pick& k) {
    put<"<title>riga %ld, traccia %s, ">(p, k.line, trace_text(k));
    put_text(p, map.layers[k.layer]);
    put<", %s">(p, clock_text(k.clock()));
    if (k.has_value) put<", %s">(p, figure(k.value, 3));
    if (map.map_coordinates) put<", %s %s">(p, figure(k.x, 3), figure(k.y, 3));
    else put<", %s %s">(p, figure(k.lat, 9), figure(k.lon, 9));
    if (k.doubt != Doubt::none) put<": %s">(p, doubt_word(k.doubt));
    put<"</title>">(p);
}

// The plan's frame: the picks' extent (the track's without picks), and the scale that fits it in.
struct Plan {
    Bounds box;
    double s = 1;  // pixels per metre
    double height = kLeastPlanHeight;  // as the survey's shape needs, within bounds
    double px(double x) const { return at(kMargin + (x - box.x0) * s); }
    double py(double y) const { return at(height - kMargin - (y - box.y0) * s); }
    // Where a pick lies on the page.
    double px(const SurveyMap& map, const Pick& k) const {
        double x, y;
        plan_of(map, k, x, y);
        return px(x);
    }
    double py(const SurveyMap& map, const Pick& k) const {
        double x, y;
        plan_of(map, k, x, y);
        return py(y);
    }
};

std::vector<std::pair<double, double>> track_of(const SurveyMap& map) {
    std::vector<std::pair<double, double>> track;
    for (size_t i = 0; i < map.log.size(); ++i) {
        if (!on_track(map, i)) continue;
        double x, y;
        const LogRecord& r = map.log[i];
        plan_of(map, r.lat, r.lon, r.x, r.y, x, y);
        if (std::isfinite(x) && std::isfinite(y)) track.push_back({x, y});
    }
    return track;
}

Plan plan_of_picks(const SurveyMap& map, const std::vector<std::pair<double, double>>& track) {
    Plan plan;
    for (const Pick& k : map.picks)
        if (k.placed && !k.wild) {
            double x, y;
            plan_of(map, k, x, y);
            plan.box.take(x, y);
        }
    if (!plan.box.any || map.picks.empty())
        for (const auto& [x, y] : track) plan.box.take(x, y);
    // A few picks close together: at least 20 m across, so that the track around them shows.
    constexpr double kLeastSpan = 20;
    if (plan.box.any && plan.box.x1 - plan.box.x0 < kLeastSpan && plan.box.y1 - plan.box.y0 < kLeastSpan) {
        double cx = plan.box.x0 / 2 + plan.box.x1 / 2, cy = plan.box.y0 / 2 + plan.box.y1 / 2;
        plan.box.x0 = cx - kLeastSpan / 2;
        plan.box.x1 = cx + kLeastSpan / 2;
        plan.box.y0 = cy - kLeastSpan / 2;
        plan.box.y1 = cy + kLeastSpan / 2;
    }
    double across = std::max(plan.box.x1 - plan.box.x0, 1.0), high = std::max(plan.box.y1 - plan.box.y0, 1.0);
    plan.height = std::clamp(2 * kMargin + high / across * (kWidth - 2 * kMargin), kLeastPlanHeight, kMostPlanHeight);
    plan.s = std::min((kWidth - 2 * kMargin) / across, (plan.height - 2 * kMargin) / high);
    return plan;
}

// The step of the table's coordinates on the plan, in metres: single precision holds a northing
// of 5 million to half a metre, a latitude of 45 degrees to about 0.4 m.
double table_rounding(const SurveyMap& map) {
    double largest = 0;
    for (const Pick& k : map.picks) {
        if (!k.placed || k.wild) continue;
        if (map.map_coordinates) largest = std::max({largest, std::fabs(k.x), std::fabs(k.y)});
        else largest = std::max({largest, std::fabs(k.lat), std::fabs(k.lon)});
    }
    if (largest == 0) return 0;
    return map.map_coordinates ? float_step(largest) : float_step(largest) * kMetresPerDegree;
}

void put_plan_frame(Page& p, const SurveyMap& map, const Plan& plan) {
    put<"<h2>Pianta</h2>\n<svg id=\"pianta\" xmlns=\"http://www.w3.org/2000/svg\" width=\"100%%\" "
        "viewBox=\"0 0 %d %d\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
        "<clipPath id=\"riquadro\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/></clipPath>\n"
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#ddd\"/>\n">(
        p, static_cast<int>(kWidth), static_cast<int>(plan.height), kMargin, kMargin, kWidth - 2 * kMargin,
        plan.height - 2 * kMargin, kMargin, kMargin, kWidth - 2 * kMargin, plan.height - 2 * kMargin);
    put<"<g id=\"assi\">\n">(p);
    const double s = plan.s;
    put_axes(p, plan.box.x0, plan.box.x0 + (kWidth - 2 * kMargin) / s, kMargin, s, true, plan.height - kMargin + 10);
    put_axes(p, plan.box.y0, plan.box.y0 + (plan.height - 2 * kMargin) / s, plan.height - kMargin, -s, false,
             kMargin - 10);
    put<"<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%s</text>"
        "<text x=\"10\" y=\"%.1f\" font-size=\"11\">%s</text>\n</g>\n">(
        p, kWidth - kMargin, plan.height - 20, map.map_coordinates ? "est (m)" : "est locale (m)", kMargin - 25,
        map.map_coordinates ? "nord (m)" : "nord locale (m)");
}

// The track, clipped to the frame: a day's log reaches far beyond the picks.
void put_track(Page& p, const Plan& plan, const std::vector<std::pair<double, double>>& track) {
    if (track.size() < 2) return;
    size_t every = track.size() > kMostDrawn ? (track.size() + kMostDrawn - 1) / kMostDrawn : 1;
    put<"<polyline class=\"track\" clip-path=\"url(#riquadro)\" points=\"">(p);
    for (size_t i = 0; i < track.size(); i += every) put<"%.1f,%.1f ">(p, plan.px(track[i].first), plan.py(track[i].second));
    put<"\"/>\n">(p);
}

// Each layer in a group of its own, the first drawn largest and every mark edged in white, so that
// layers over the same ground all show; the boxes of the legend hide and show them. The doubtful
// picks are then ringed on top of all, in the colour of their distance from the log's position.
void put_picks(Page& p, const SurveyMap& map, const Plan& plan, const std::vector<bool>& drawn) {
    std::vector<std::vector<size_t>> by = picks_by_layer(map);
    std::vector<bool> shown(map.picks.size());
    size_t extra = 0;  // doubtful picks drawn beyond the thinning
    for (size_t l = 0; l < by.size(); ++l) {
        double r = 3 + 1.5 * static_cast<double>(std::min<size_t>(by.size() - 1 - l, 4));
        put<"<g class=\"strato\" id=\"strato-%d\" fill=\"%s\">\n">(p, static_cast<int64_t>(l + 1), colour_of(l));
        for (size_t i : by[l]) {
            const Pick& k = map.picks[i];
            if (!k.placed || k.wild) continue;
            if (!drawn[i] && (k.doubt == Doubt::none || extra++ >= kMostExtra)) continue;
            shown[i] = true;
            put<"<circle class=\"pick%s\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\">">(
                p, k.doubt != Doubt::none ? " dubbio" : "", plan.px(map, k), plan.py(map, k), r);
            put_title(p, map, k);
            put<"</circle>\n">(p);
        }
        put<"</g>\n">(p);
    }
    put<"<g id=\"dubbie\" fill=\"none\" stroke-width=\"2.5\">\n">(p);
    for (size_t i = 0; i < map.picks.size(); ++i) {
        const Pick& k = map.picks[i];
        if (!shown[i] || k.doubt == Doubt::none) continue;
        put<"<circle cx=\"%.1f\" cy=\"%.1f\" r=\"8\" stroke=\"%s\">">(p, plan.px(map, k), plan.py(map, k),
                                                                       size_of(k).colour);
        put_title(p, map, k);
        put<"</circle>\n">(p);
    }
    put<"</g>\n">(p);
}

void put_plan_marks(Page& p, const SurveyMap& map, const Plan& plan) {
    const Pick* start = nullptr;
    const Pick* end = nullptr;
    for (const Pick& k : map.picks)
        if (k.placed && !k.wild) { if (!start) start = &k; end = &k; }
    // A label beside a pick, to its left near the right edge, where the north arrow stands.
    auto label = [&](const Pick& k, const char* a, const char* b) {
        const bool left = plan.px(map, k) > kWidth - 160;
        put<"<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\"%s>%s%s</text>">(
            p, plan.px(map, k) + (left ? -10 : 6), plan.py(map, k) - 6, left ? " text-anchor=\"end\"" : "", a, b);
    };
    const char* end_word = map.stopped_early ? "interrotta" : "fine";
    if (start) {
        put<"<g id=\"estremi\">">(p);
        if (start == end) {
            label(*start, "inizio e ", end_word);
        } else {
            label(*start, "inizio", "");
            label(*end, end_word, "");
        }
        put<"</g>\n">(p);
    }
    double bar = scale_length(std::max(plan.box.x1 - plan.box.x0, 1.0));
    put<"<g id=\"scala\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\" stroke-width=\"3\"/>"
        "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">">(
        p, kMargin, 20.0, at(kMargin + bar * plan.s), 20.0, kMargin, 14.0);
    if (bar >= 1) put<"%.0f m</text></g>\n">(p, at(bar));
    else put<"%.3f m</text></g>\n">(p, bar);
    put<"<g id=\"nord\"><line x1=\"%.1f\" y1=\"45\" x2=\"%.1f\" y2=\"15\" stroke=\"black\" stroke-width=\"2\"/>"
        "<polygon points=\"%.1f,10 %.1f,22 %.1f,22\" fill=\"black\"/>"
        "<text x=\"%.1f\" y=\"60\" font-size=\"14\" text-anchor=\"middle\">N</text></g>\n">(
        p, kWidth - 30, kWidth - 30, kWidth - 30, kWidth - 35, kWidth - 25, kWidth - 30);
}

// The legend: a colour for each layer, each with a box that shows or hides it, and the rings of
// the doubtful picks by distance.
void put_legend(Page& p, const SurveyMap& map) {
    constexpr size_t kMostNamed = 20;
    const size_t named = std::min(map.layers.size(), kMostNamed);
    put<"<div id=\"legenda\">\n">(p);
    for (size_t l = 0; l < named; ++l) {
        put<"<label><input type=\"checkbox\" checked onchange=\"document.getElementById('strato-%d').style.display = "
            "this.checked ? '' : 'none'\"><svg width=\"14\" height=\"14\"><circle cx=\"7\" cy=\"7\" r=\"5\" "
            "fill=\"%s\"/></svg> strato ">(p, static_cast<int64_t>(l + 1), colour_of(l));
        put_text(p, map.layers[l].empty() ? std::string("(senza nome)") : map.layers[l]);
        put<"</label>\n">(p);
    }
    if (map.layers.size() > named)
        put<"<span>e altri %ld strati</span>\n">(p, static_cast<int64_t>(map.layers.size() - named));
    bool doubtful = false;
    for (const Pick& k : map.picks) doubtful = doubtful || (k.doubt != Doubt::none && k.placed && !k.wild);
    if (!doubtful) {
        put<"</div>\n">(p);
        return;
    }
    put<"<br>righe dubbie, a questa distanza da dove il registro GPS le mette:\n">(p);
    for (const SizeClass& c : kSizes)
        put<"<span><svg width=\"18\" height=\"18\"><circle cx=\"9\" cy=\"9\" r=\"6\" fill=\"none\" stroke=\"%s\" "
            "stroke-width=\"2.5\"/></svg> %s</span>\n">(p, c.colour, c.words);
    put<"</div>\n">(p);
}

void put_plan(Page& p, const SurveyMap& map, const std::vector<bool>& drawn) {
    std::vector<std::pair<double, double>> track = track_of(map);
    Plan plan = plan_of_picks(map, track);
    put_plan_frame(p, map, plan);
    put_track(p, plan, track);
    put_picks(p, map, plan, drawn);
    put_plan_marks(p, map, plan);
    put<"</svg>\n">(p);
    put_legend(p, map);
    double rounding = table_rounding(map);
    if (rounding * plan.s >= 2)
        put<"<p id=\"arrotondamento\">A questa scala si vedono i passi di %s m delle coordinate della tabella (numeri "
            "in precisione singola): i gradini tra le righe vengono dall'arrotondamento, non dal terreno.</p>\n">(
            p, format_fixed(rounding, rounding >= 0.1 ? 1 : 2));
}

// The doubtful lines, as runs of consecutive lines with the same reason.
void put_doubtful(Page& p, const SurveyMap& map) {
    put<"<h2>Righe dubbie</h2>\n">(p);
    size_t runs = 0, more = 0;
    bool open = false;
    for (size_t i = 0; i < map.picks.size(); ++i) {
        const Pick& k = map.picks[i];
        if (k.doubt == Doubt::none || (i > 0 && map.picks[i - 1].doubt == k.doubt)) continue;
        size_t j = i;
        while (j + 1 < map.picks.size() && map.picks[j + 1].doubt == k.doubt) ++j;
        if (runs == kMostListed) { ++more; continue; }
        if (!open) { put<"<ul id=\"dubbie\">\n">(p); open = true; }
        ++runs;
        if (j == i) put<"<li>riga %ld (traccia %s)">(p, k.line, trace_text(k));
        else put<"<li>righe da %ld a %ld (tracce da %s a %s)">(p, k.line, map.picks[j].line, trace_text(k), trace_text(map.picks[j]));
        put<": %s</li>\n">(p, doubt_word(k.doubt));
    }
    if (open) {
        if (more > 0) put<"<li>e altri %ld gruppi di righe</li>\n">(p, static_cast<int64_t>(more));
        put<"</ul>\n">(p);
    } else {
        put<"<p>Nessuna riga dubbia.</p>\n">(p);
    }
}

void put_profile(Page& p, const SurveyMap& map, const std::vector<bool>& drawn) {
    Bounds box;
    const std::string& axis = map.value_name;
    for (const Pick& k : map.picks)
        if (k.has_value && std::isfinite(k.xm)) box.take(k.xm, k.value);
    put<"<h2>Profilo</h2>\n<svg id=\"profilo\" xmlns=\"http://www.w3.org/2000/svg\" width=\"100%%\" "
        "viewBox=\"0 0 %d %d\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n">(
        p, static_cast<int>(kWidth), static_cast<int>(kProfileHeight));
    if (box.any && !(box.y1 - box.y0 >= 1e-6 * std::max(1.0, std::fabs(box.y0)))) {  // one value throughout
        box.y0 -= 0.5;
        box.y1 += 0.5;
    }
    double d_across = std::max(box.x1 - box.x0, 1e-3), v_span = std::max(box.y1 - box.y0, 1e-9);
    double sx = (kWidth - 2 * kMargin) / d_across, sy = (kProfileHeight - 2 * kMargin) / v_span;
    auto qx = [&](double x) { return at(kMargin + (x - box.x0) * sx); };
    auto qy = [&](double v) { return at(kMargin + (v - box.y0) * sy); };
    if (box.any) {
        put<"<g id=\"assi-profilo\">\n">(p);
        put_axes(p, box.x0, box.x0 + d_across, kMargin, sx, true, kProfileHeight - kMargin + 10);
        put_axes(p, box.y0, box.y0 + v_span, kMargin, sy, false, kMargin - 10);
        put<"</g>\n">(p);
    }
    put<"<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">x(m)</text><text x=\"10\" y=\"%.1f\" "
        "font-size=\"11\">">(p, kWidth - kMargin, kProfileHeight - 20, kMargin - 30);
    put_text(p, axis);
    put<"</text>\n">(p);
    std::vector<std::vector<size_t>> by = picks_by_layer(map);
    for (size_t l = 0; l < by.size(); ++l) {
        bool any = false;
        for (size_t i : by[l]) {
            if (!map.picks[i].has_value || !std::isfinite(map.picks[i].xm) || !drawn[i]) continue;
            if (!any) put<"<polyline class=\"strato\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"">(p, colour_of(l));
            any = true;
            put<"%.1f,%.1f ">(p, qx(map.picks[i].xm), qy(map.picks[i].value));
        }
        if (any) put<"\"/>\n">(p);
    }
    put<"</svg>\n">(p);
}

}  // namespace

std::string page_text(const SurveyMap& map, const std::string& title) {
    Page p;
    StackWindow w(append_to_string, &p.out);
    p.w = &w;
    put<"<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n<title>Profilo ">(p);
    put_text(p, title);
    put<"</title>\n<style>\nbody { font-family: sans-serif; margin: 20px; }\n"
        ".pick { stroke: white; stroke-width: 0.6; }\n#pianta, #profilo { display: block; }\n"
        ".track { fill: none; stroke: #888; stroke-width: 1; }\n#legenda label, #legenda span { margin-right: 1.5em; }\n</style>\n</head>\n<body>\n<h1>Profilo ">(p);
    put_text(p, title);
    put<"</h1>\n">(p);
    put_findings(p, map);
    put_summary(p, map);
    std::vector<bool> drawn = drawn_picks(map);
    size_t shown = 0;
    for (bool d : drawn) shown += d;
    if (shown < map.picks.size())
        put<"<p>Disegnate %ld righe su %ld, una ogni tante per strato, e in pi\xc3\xb9 fino a 2000 dubbie.</p>\n">(
            p, static_cast<int64_t>(shown), static_cast<int64_t>(map.picks.size()));
    put_plan(p, map, drawn);
    put_doubtful(p, map);
    put_profile(p, map, drawn);
    put<"</body>\n</html>\n">(p);
    w.finish();
    return p.out;
}
