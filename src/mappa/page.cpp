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
#include "mappa/pick_places.h"
#include "mappa/plan_geometry.h"
#include "textio/format.h"

namespace {

constexpr size_t kMostDrawn = 20000;  // picks, and fixes of the track, drawn at most
constexpr size_t kMostExtra = 2000;   // doubtful picks drawn beyond those, at most
// The drawings' own units: the page shows them at its whole width.
constexpr double kWidth = 1200, kMostPlanHeight = 900, kProfileHeight = 360, kMargin = 70;
constexpr size_t kMostListed = 200;   // runs of doubtful lines listed at most

struct Page {
    std::string out;
    StackWindow* w;
    std::string escaped;  // the text put_text escapes, its room kept from one text to the next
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

// A text of the table's or the user's, escaped for the page (a layer's name goes into every
// pick's title: no string is made for each).
void put_text(Page& p, const std::string& text) {
    p.escaped.clear();
    append_markup_text(p.escaped, text);
    put<"%s">(p, p.escaped);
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
std::string tick_text(double v, double step) {
    if (!std::isfinite(v)) return "?";
    if (std::fabs(v) < step * 1e-6) v = 0;
    if (step >= 1) return format<"%.0f">(v);
    if (step >= 0.1) return format<"%.1f">(v);
    if (step >= 0.01) return format<"%.2f">(v);
    return format<"%.4f">(v);
}

// The least round spacing, 1, 2 or 5 times a power of ten, that is not under least; its powers of
// ten reached as tick_step reaches them, so that the two give the same numbers.
double round_at_least(double least) {
    if (!(least > 0) || !(least < 1e15)) return 0;
    double decade = 1;
    if (least >= 1)
        while (decade * 10 <= least) decade *= 10;
    else
        while (decade > least && decade > 1e-9) decade /= 10;
    for (double m : {1.0, 2.0, 5.0})
        if (decade * m >= least) return decade * m;
    return decade * 10;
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

// Where the picks' places, distances and elevations come from, and what the options made of them.
void put_values_said(Page& p, const SurveyMap& map) {
    const PickOptions& o = map.options;
    if (map.track.time.size() >= 2)
        put<"<p id=\"valori\">Posizioni, quote e distanze dei punti interpolate nel tempo dal %s">(
            p, std::string_view(map.track.from_receiver ? "registro del ricevitore" : "registro GPS"));
    else
        put<"<p id=\"valori\">Senza un registro GPS, posizioni e quote dei punti sono quelle della tabella (in "
            "precisione singola) e la distanza lungo la traccia manca">(p);
    if (o.offset_given && map.track.time.size() >= 2)
        put<"; antenna GPS %s m %s quella radar: ogni punto spostato dove la traccia era %s m prima">(
            p, format_fixed(std::fabs(o.offset), 2), std::string_view(o.offset >= 0 ? "davanti a" : "dietro a"),
            format_fixed(o.offset, 2));
    if (map.zone_header_far) {
        char zone[4];
        utm_zone_text(map.zone, zone);
        put<"; il fuso del registro GPS \xc3\xa8 lontano dalle posizioni: punti proiettati nel loro, %s">(p, std::string_view(zone));
    }
    if (map.beyond_track > 0)
        put<"; %ld righe senza posizione, dove la traccia non arriva a %s m %s">(
            p, map.beyond_track, format_fixed(std::fabs(o.offset), 2), std::string_view(o.offset >= 0 ? "prima" : "dopo"));
    if (depths_asked(map)) {
        put<"; profondit\xc3\xa0 con la velocit\xc3\xa0 di %s m/ns dal campo ">(p, short_decimal(o.velocity));
        put_text(p, map.twt_header);
    }
    if (o.antenna_given) put<"; antenna GPS a %s m dal terreno">(p, format_fixed(o.antenna, 2));
    // The altitudes' datum, as the GPS log's header names it (laygps-pos writes it).
    const std::string datum = map.pos_name.empty() ? std::string() : pos_header_of(map.pos_header).height;
    if (datum == "geoide") put<"; quote GPS sul geoide (come le d\xc3\xa0 il registro GPS)">(p);
    else if (datum == "ellissoide") put<"; quote GPS sull'ellissoide WGS84 (come le d\xc3\xa0 il registro GPS)">(p);
    else if (map.track.time.size() >= 2) put<"; il registro GPS non dice a che cosa si riferiscono le quote">(p);
    put<".</p>\n">(p);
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
    put_values_said(p, map);
}

// The spacing of an axis's ticks over lo..hi, drawn at scale units per metre: about five over the
// span, or fewer where they would stand less than least units apart.
double axis_step(double lo, double hi, double scale, double least) {
    return std::max(tick_step(hi - lo), round_at_least(least / scale));
}

// How an axis's ticks are drawn, in the drawing's units: the labels' size, a horizontal axis's
// labels' baseline below the axis line, a vertical axis's labels' gap to its left and their
// baseline below the tick.
struct AxisStyle {
    int font;
    double below, beside, raise;
};
constexpr AxisStyle kProfileAxis = {10, 17, 7, 3};

// An axis's ticks and their labels over lo..hi, at to_px_a + (v - lo) * to_px_b on the drawing:
// about five over the span, or fewer where they would stand less than least apart.
void put_axes(Page& p, double lo, double hi, double to_px_a, double to_px_b, bool horizontal, double fixed,
              const AxisStyle& style = kProfileAxis, double least = 0) {
    double step = axis_step(lo, hi, std::fabs(to_px_b), least);
    double from = std::ceil(lo / step) * step;
    for (int n = 0; n < 50 && from + n * step <= hi + step * 1e-9; ++n) {
        double v = from + n * step, px = at(to_px_a + (v - lo) * to_px_b);
        if (horizontal) {
            put<"<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/>"
                "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\" text-anchor=\"middle\">">(p, px, fixed, px, fixed + 5, px,
                                                                                      fixed + style.below, style.font);
        } else {
            put<"<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/>"
                "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\" text-anchor=\"end\">">(p, fixed - 5, px, fixed, px,
                                                                                   fixed - style.beside, px + style.raise, style.font);
        }
        put<"%s</text>\n">(p, tick_text(v, step));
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

// The plan's room, in the drawing's units. The page shows the drawing's 1200 units across the
// window less the page's margins and a scroll bar, 745 px at a window 800 px wide: 17 units are
// 10.5 px there.
constexpr int kPlanFont = 17;   // the axes' numbers and names
constexpr int kMarkFont = 18;   // inizio and fine, the scale bar's length
constexpr int kNorthFont = 20;
constexpr double kPlanTop = 80, kPlanRight = 70, kPlanBottom = 64;  // around the frame
constexpr double kLeastLeft = 70;    // left of the frame, more where the northings' labels need it
constexpr double kPad = 20;          // from the outermost picks to the frame: a ring's 9.25 and air
constexpr double kLeastFrame = 200;  // the frame's least width and height
constexpr double kClear = 12;        // from an end's pick to its label, at the least
constexpr double kLabelAir = 6;      // from a label to the frame
constexpr AxisStyle kPlanAxis = {kPlanFont, 23, 8, 6};

// A text's width on the drawing, from above: in the widest of the usual sans-serif faces a digit
// or a small letter takes at most 0.64 of the size, m and w up to one.
double text_width(std::string_view text, double font) {
    double em = 0;
    for (char c : text) em += c == 'm' || c == 'w' || c == 'M' || c == 'W' ? 1.0 : 0.64;
    return em * font;
}

// A rectangle on the drawing, y downward.
struct Area {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};
bool meets(const Area& a, const Area& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }
Area grown(const Area& a, double by) { return {a.x0 - by, a.y0 - by, a.x1 + by, a.y1 + by}; }
Area joined(const Area& a, const Area& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
Area moved(const Area& a, double dx, double dy) { return {a.x0 + dx, a.y0 + dy, a.x1 + dx, a.y1 + dy}; }

// A pick as drawn: where it lies in metres, and its circle's radius with its edge, in units.
struct Mark {
    double x, y, r;
};

// "inizio" or "fine" (or both, on a survey of one pick), beside its pick and over none.
struct EndLabel {
    const char* first;
    const char* second;
    const Pick* pick;
    double ux = 0, uy = 0;  // the way from its pick away from the others, on the drawing
    Area area = {};         // where it stands (the text's box, from above)
};

// The plan: the extent in metres, the one scale of both axes, and where the frame and the ends'
// labels stand on the drawing.
struct Plan {
    Bounds box;                 // metres: the picks and the track near them
    double s = 1;               // units per metre
    double ox = 0, oy = 0;      // where the extent's west and north edges stand
    Area frame;
    double height = kMostPlanHeight;  // the drawing's, as the survey's shape needs
    std::vector<EndLabel> ends;
    double px(double x) const { return at(ox + (x - box.x0) * s); }
    double py(double y) const { return at(oy + (box.y1 - y) * s); }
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
    // A horizontal stretch of the drawing in metres east, and a vertical one in metres north.
    double east_at(double px) const { return box.x0 + (px - ox) / s; }
    double north_at(double py) const { return box.y1 - (py - oy) / s; }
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

// The plan's extent, in metres: the picks drawn to scale, and the track as far as it stays near
// them, within a quarter of their span (a day's log, or a fix thrown kilometres off, would shrink
// the picks to a dot; the frame clips the track); the track alone where no pick is placed; at
// least 2 m across, so that one pick, or a few on one spot, still has a scale.
Bounds plan_extent(const SurveyMap& map, const std::vector<std::pair<double, double>>& track) {
    Bounds picks;
    for (const Pick& k : map.picks)
        if (k.placed && !k.wild) {
            double x, y;
            plan_of(map, k, x, y);
            picks.take(x, y);
        }
    Bounds box = picks;
    const double near = std::max({picks.x1 - picks.x0, picks.y1 - picks.y0, 20.0}) / 4;
    for (const auto& [x, y] : track)
        if (!picks.any || (x >= picks.x0 - near && x <= picks.x1 + near && y >= picks.y0 - near && y <= picks.y1 + near))
            box.take(x, y);
    constexpr double kLeastSpan = 2;
    if (box.x1 - box.x0 < kLeastSpan && box.y1 - box.y0 < kLeastSpan) {
        double cx = box.x0 / 2 + box.x1 / 2, cy = box.y0 / 2 + box.y1 / 2;
        box.x0 = cx - kLeastSpan / 2;
        box.x1 = cx + kLeastSpan / 2;
        box.y0 = cy - kLeastSpan / 2;
        box.y1 = cy + kLeastSpan / 2;
    }
    return box;
}

// The radius of a layer's picks: the first drawn largest, so that layers over the same ground
// all show.
double pick_radius(size_t layer, size_t layers) { return 3 + 1.5 * static_cast<double>(std::min<size_t>(layers - 1 - layer, 4)); }

// The picks the plan draws: those the thinning keeps, and doubtful ones beyond them up to
// kMostExtra, layer by layer.
std::vector<bool> shown_picks(const SurveyMap& map, const std::vector<std::vector<size_t>>& by,
                              const std::vector<bool>& drawn) {
    std::vector<bool> shown(map.picks.size());
    size_t extra = 0;
    for (const std::vector<size_t>& layer : by)
        for (size_t i : layer) {
            const Pick& k = map.picks[i];
            if (!k.placed || k.wild) continue;
            if (!drawn[i] && (k.doubt == Doubt::none || extra++ >= kMostExtra)) continue;
            shown[i] = true;
        }
    return shown;
}

std::vector<Mark> marks_of(const SurveyMap& map, const std::vector<bool>& shown) {
    std::vector<Mark> marks;
    for (size_t i = 0; i < map.picks.size(); ++i) {
        if (!shown[i]) continue;
        const Pick& k = map.picks[i];
        double x, y;
        plan_of(map, k, x, y);
        double r = k.doubt != Doubt::none ? 8 + 1.25 : pick_radius(k.layer, map.layers.size()) + 0.3;
        marks.push_back({x, y, r});
    }
    return marks;
}

// The ends' labels, each with the way away from the picks: from the first pick along the survey
// at least a twenty-fifth of the plan's extent away, back to the end's own; up and to the right
// where every pick lies nearer.
std::vector<EndLabel> end_labels(const SurveyMap& map, const Bounds& box) {
    const size_t none = map.picks.size();
    size_t first = none, last = none;
    for (size_t i = 0; i < map.picks.size(); ++i)
        if (map.picks[i].placed && !map.picks[i].wild) {
            if (first == none) first = i;
            last = i;
        }
    std::vector<EndLabel> ends;
    if (first == none) return ends;
    const char* end_word = map.stopped_early ? "interrotta" : "fine";
    if (first == last) ends.push_back({"inizio e ", end_word, &map.picks[first]});
    else ends = {{"inizio", "", &map.picks[first]}, {end_word, "", &map.picks[last]}};
    const double reach = std::max({box.x1 - box.x0, box.y1 - box.y0, 1.0}) / 25;
    for (size_t e = 0; e < ends.size(); ++e) {
        double ex, ey;
        plan_of(map, *ends[e].pick, ex, ey);
        ends[e].ux = 0.7071067811865476;
        ends[e].uy = -0.7071067811865476;
        for (size_t n = 1; n <= last - first; ++n) {
            const Pick& k = map.picks[e == 0 ? first + n : last - n];
            if (!k.placed || k.wild) continue;
            double x, y;
            plan_of(map, k, x, y);
            double dx = ex - x, dy = y - ey, d = std::sqrt(dx * dx + dy * dy);  // y downward on the drawing
            if (!(d >= reach) || !std::isfinite(d)) continue;
            ends[e].ux = dx / d;
            ends[e].uy = dy / d;
            break;
        }
    }
    return ends;
}

// The nearest rectangle of w by h on the side of a point that (ux, uy) points to, gap away.
Area beside(double x, double y, double ux, double uy, double gap, double w, double h) {
    double reach = gap + std::fabs(ux) * w / 2 + std::fabs(uy) * h / 2;
    double cx = x + ux * reach, cy = y + uy * reach;
    return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

// Whether the segment from (x0, y0) to (x1, y1) crosses a rectangle (Liang and Barsky's clipping).
bool crosses(const Area& a, double x0, double y0, double x1, double y1) {
    double t0 = 0, t1 = 1;
    const double p[4] = {x0 - x1, x1 - x0, y0 - y1, y1 - y0}, q[4] = {x0 - a.x0, a.x1 - x0, y0 - a.y0, a.y1 - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

// The track as put_track draws it, one fix in so many.
size_t track_every(const std::vector<std::pair<double, double>>& track) {
    return track.size() > kMostDrawn ? (track.size() + kMostDrawn - 1) / kMostDrawn : 1;
}

// Places the ends' labels, on the drawing as the plan stands (frame not yet placed): each beside
// its pick, over no pick and no other label, so that the picks, their pads and the labels stay
// within room_w by room_h. The way away from the picks first, then turned by 45 degrees either
// side, then farther off; near the pick, off the track too where that can be. False when a label
// finds no such place: it then stands on the first.
bool place_ends(Plan& plan, const SurveyMap& map, const std::vector<Mark>& marks,
                const std::vector<std::pair<double, double>>& track, const Area& picks, double room_w, double room_h) {
    constexpr double k = 0.7071067811865476;  // the cosine and sine of 45 degrees
    // The gaps tried, and whether the track is kept clear at each: near the pick first, off the
    // track; then farther off, over the track if need be.
    constexpr struct {
        double gap;
        bool off_track;
    } kTries[] = {{kClear, true}, {kClear + 20, true}, {kClear, false}, {kClear + 20, false}, {kClear + 45, false},
                  {kClear + 90, false}};
    bool all = true;
    Area used = picks;
    std::vector<Area> marks_at;
    marks_at.reserve(marks.size());
    for (const Mark& m : marks) {
        double x = plan.px(m.x), y = plan.py(m.y);
        marks_at.push_back({x - m.r, y - m.r, x + m.r, y + m.r});
    }
    const size_t every = track_every(track);
    auto over_track = [&](const Area& a) {
        for (size_t i = every; i < track.size(); i += every)
            if (crosses(a, plan.px(track[i - every].first), plan.py(track[i - every].second), plan.px(track[i].first),
                        plan.py(track[i].second)))
                return true;
        return false;
    };
    for (size_t e = 0; e < plan.ends.size(); ++e) {
        EndLabel& l = plan.ends[e];
        const double w = text_width(l.first, kMarkFont) + text_width(l.second, kMarkFont), h = 1.2 * kMarkFont;
        const double x = plan.px(map, *l.pick), y = plan.py(map, *l.pick);
        // The ways in turn: 0, +45, -45, +90, -90, +135, -135 and 180 degrees from the first.
        double ways[8][2];
        double lx = l.ux, ly = l.uy, rx = l.ux, ry = l.uy;
        ways[0][0] = l.ux;
        ways[0][1] = l.uy;
        for (int n = 1; n < 8; n += 2) {
            double t = (lx - ly) * k;
            ly = (lx + ly) * k;
            lx = t;
            t = (rx + ry) * k;
            ry = (ry - rx) * k;
            rx = t;
            ways[n][0] = lx;
            ways[n][1] = ly;
            if (n + 1 < 8) {
                ways[n + 1][0] = rx;
                ways[n + 1][1] = ry;
            }
        }
        bool found = false;
        for (const auto& attempt : kTries) {
            for (const auto& way : ways) {
                Area a = beside(x, y, way[0], way[1], attempt.gap, w, h);
                Area with = joined(used, grown(a, kLabelAir));
                if (with.width() > room_w || with.height() > room_h) continue;
                bool free = true;
                for (size_t o = 0; o < e && free; ++o) free = !meets(a, plan.ends[o].area);
                for (size_t m = 0; m < marks_at.size() && free; ++m) free = !meets(a, marks_at[m]);
                if (!free || (attempt.off_track && over_track(a))) continue;
                l.area = a;
                found = true;
                break;
            }
            if (found) break;
        }
        if (!found) l.area = beside(x, y, l.ux, l.uy, kClear, w, h);
        all = all && found;
        used = joined(used, grown(l.area, kLabelAir));
    }
    return all;
}

// The widest of an axis's labels over lo..hi, its ticks step apart.
double widest_tick(double lo, double hi, double step) {
    double widest = 0, from = std::ceil(lo / step) * step;
    for (int n = 0; n < 50 && from + n * step <= hi + step * 1e-9; ++n)
        widest = std::max(widest, text_width(tick_text(from + n * step, step), kPlanFont));
    return widest;
}
// The ticks of the plan stand at least a label and some air apart.
double east_least(const Plan& plan) {
    double lo = plan.east_at(plan.frame.x0), hi = plan.east_at(plan.frame.x1);
    return widest_tick(lo, hi, tick_step(hi - lo)) + 24;
}
constexpr double kNorthLeast = 1.8 * kPlanFont;

// The plan laid out with so much room left of the frame: the largest scale at which the picks,
// their pads and the ends' labels fit within the room, the labels over no pick where that can be,
// and the frame around them all, at least kLeastFrame each way, centred in the room.
Plan lay_out(const SurveyMap& map, const Bounds& box, const std::vector<Mark>& marks, const std::vector<EndLabel>& ends,
             const std::vector<std::pair<double, double>>& track, double left) {
    Plan plan;
    plan.box = box;
    plan.ends = ends;
    const double room_w = kWidth - left - kPlanRight, room_h = kMostPlanHeight - kPlanTop - kPlanBottom;
    const double across = std::max(box.x1 - box.x0, 1.0), high = std::max(box.y1 - box.y0, 1.0);
    double widest = 0;
    for (const EndLabel& l : plan.ends)
        widest = std::max(widest, text_width(l.first, kMarkFont) + text_width(l.second, kMarkFont));
    // Room for a label on every side: a scale at which the labels always fit, if over picks.
    const double reserve = kPad + kClear + widest + kLabelAir;
    const double least_s = std::max(std::min((room_w - 2 * reserve) / across, (room_h - 2 * reserve) / high),
                                    std::min(room_w / across, room_h / high) / 4);
    double s = std::min((room_w - 2 * kPad) / across, (room_h - 2 * kPad) / high);
    Area picks;
    for (int attempt = 0;; ++attempt) {
        plan.s = s;
        picks = {-kPad, -kPad, (box.x1 - box.x0) * s + kPad, (box.y1 - box.y0) * s + kPad};
        if (place_ends(plan, map, marks, track, picks, room_w, room_h) || s <= least_s) break;
        s = attempt < 8 ? std::max(s * 0.9, least_s) : least_s;
    }
    Area used = picks;
    for (const EndLabel& l : plan.ends) used = joined(used, grown(l.area, kLabelAir));
    const double fw = std::max(used.width(), kLeastFrame), fh = std::max(used.height(), kLeastFrame);
    plan.frame.x0 = left + std::max(room_w - fw, 0.0) / 2;
    plan.frame.y0 = kPlanTop;
    plan.frame.x1 = plan.frame.x0 + fw;
    plan.frame.y1 = plan.frame.y0 + fh;
    const double dx = plan.frame.x0 + (fw - used.width()) / 2 - used.x0, dy = plan.frame.y0 + (fh - used.height()) / 2 - used.y0;
    plan.ox += dx;
    plan.oy += dy;
    for (EndLabel& l : plan.ends) l.area = moved(l.area, dx, dy);
    plan.height = plan.frame.y1 + kPlanBottom;
    return plan;
}

// The plan: laid out again with more room on the left while the northings' labels need it.
Plan plan_of_picks(const SurveyMap& map, const Bounds& box, const std::vector<Mark>& marks,
                   const std::vector<std::pair<double, double>>& track) {
    const std::vector<EndLabel> ends = end_labels(map, box);
    double left = kLeastLeft;
    Plan plan = lay_out(map, box, marks, ends, track, left);
    for (int again = 0; again < 3; ++again) {
        double lo = plan.north_at(plan.frame.y1), hi = plan.north_at(plan.frame.y0);
        double need = 22 + widest_tick(lo, hi, axis_step(lo, hi, plan.s, kNorthLeast));
        if (need <= left) break;
        left = need;
        plan = lay_out(map, box, marks, ends, track, left);
    }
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
    const Area& f = plan.frame;
    put<"<h2>Pianta</h2>\n<svg id=\"pianta\" xmlns=\"http://www.w3.org/2000/svg\" width=\"100%%\" "
        "viewBox=\"0 0 %d %d\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
        "<clipPath id=\"riquadro\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/></clipPath>\n"
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#ddd\"/>\n">(
        p, static_cast<int>(kWidth), static_cast<int>(std::ceil(plan.height)), f.x0, f.y0, f.width(), f.height(), f.x0, f.y0,
        f.width(), f.height());
    put<"<g id=\"assi\">\n">(p);
    const double west = plan.east_at(f.x0), south = plan.north_at(f.y1), north = plan.north_at(f.y0);
    put_axes(p, west, plan.east_at(f.x1), f.x0, plan.s, true, f.y1 + 6, kPlanAxis, east_least(plan));
    put_axes(p, south, north, f.y1, -plan.s, false, f.x0 - 6, kPlanAxis, kNorthLeast);
    // The northings' name over their labels, from where the widest of them begins.
    const double names_at = std::max(8.0, f.x0 - 14 - widest_tick(south, north, axis_step(south, north, plan.s, kNorthLeast)));
    put<"<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\" text-anchor=\"end\">%s</text>"
        "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\">%s</text>\n</g>\n">(
        p, f.x1, f.y1 + 54, kPlanFont, map.map_coordinates ? "est (m)" : "est locale (m)", names_at, f.y0 - 16, kPlanFont,
        map.map_coordinates ? "nord (m)" : "nord locale (m)");
}

// The track, clipped to the frame: a day's log reaches far beyond the picks.
void put_track(Page& p, const Plan& plan, const std::vector<std::pair<double, double>>& track) {
    if (track.size() < 2) return;
    const size_t every = track_every(track);
    put<"<polyline class=\"track\" clip-path=\"url(#riquadro)\" points=\"">(p);
    for (size_t i = 0; i < track.size(); i += every) put<"%.1f,%.1f ">(p, plan.px(track[i].first), plan.py(track[i].second));
    put<"\"/>\n">(p);
}

// Each layer in a group of its own, the first drawn largest and every mark edged in white, so that
// layers over the same ground all show; the boxes of the legend hide and show them. The doubtful
// picks are then ringed on top of all, in the colour of their distance from the log's position.
void put_picks(Page& p, const SurveyMap& map, const Plan& plan, const std::vector<std::vector<size_t>>& by,
               const std::vector<bool>& shown) {
    for (size_t l = 0; l < by.size(); ++l) {
        double r = pick_radius(l, by.size());
        put<"<g class=\"strato\" id=\"strato-%d\" fill=\"%s\">\n">(p, static_cast<int64_t>(l + 1), colour_of(l));
        for (size_t i : by[l]) {
            if (!shown[i]) continue;
            const Pick& k = map.picks[i];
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

// The ends' labels where the layout put them (the baseline where the text's box is centred), the
// scale bar over the frame's west edge (a round length of at most a quarter of the extent's width,
// or of half the frame's where the extent is narrow), the north arrow right of the frame.
void put_plan_marks(Page& p, const Plan& plan) {
    if (!plan.ends.empty()) {
        put<"<g id=\"estremi\">">(p);
        for (const EndLabel& l : plan.ends)
            put<"<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\" text-anchor=\"middle\">%s%s</text>">(
                p, at(l.area.x0 / 2 + l.area.x1 / 2), at(l.area.y0 / 2 + l.area.y1 / 2 + 0.35 * kMarkFont), kMarkFont, l.first,
                l.second);
        put<"</g>\n">(p);
    }
    const double frame_metres = plan.frame.width() / plan.s;
    double bar = scale_length(std::max({plan.box.x1 - plan.box.x0, frame_metres / 2, 1.0}));
    const double x0 = plan.frame.x0;
    put<"<g id=\"scala\"><line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\" stroke-width=\"3\"/>"
        "<text x=\"%.1f\" y=\"%.1f\" font-size=\"%d\">">(p, x0, 36.0, at(x0 + bar * plan.s), 36.0, x0, 26.0, kMarkFont);
    if (bar >= 1) put<"%.0f m</text></g>\n">(p, at(bar));
    else put<"%.3f m</text></g>\n">(p, bar);
    put<"<g id=\"nord\"><line x1=\"%.1f\" y1=\"45\" x2=\"%.1f\" y2=\"15\" stroke=\"black\" stroke-width=\"2\"/>"
        "<polygon points=\"%.1f,10 %.1f,22 %.1f,22\" fill=\"black\"/>"
        "<text x=\"%.1f\" y=\"66\" font-size=\"%d\" text-anchor=\"middle\">N</text></g>\n">(
        p, kWidth - 30, kWidth - 30, kWidth - 30, kWidth - 35, kWidth - 25, kWidth - 30, kNorthFont);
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
    const std::vector<std::vector<size_t>> by = picks_by_layer(map);
    const std::vector<bool> shown = shown_picks(map, by, drawn);
    Plan plan = plan_of_picks(map, plan_extent(map, track), marks_of(map, shown), track);
    put_plan_frame(p, map, plan);
    put_track(p, plan, track);
    put_picks(p, map, plan, by, shown);
    put_plan_marks(p, plan);
    put<"</svg>\n">(p);
    put_legend(p, map);
    double rounding = table_rounding(map);
    // Moved along the track, the picks stand where the log puts them, in double: no steps to see.
    const bool moved = map.options.offset_given && map.track.time.size() >= 2;
    if (rounding * plan.s >= 2 && !moved)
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

// What the profile draws: the picks' values over x(m), or over the distance along the track where
// the log gives one; with a velocity their depths, and with an altitude too the ground's and the
// layers' elevations.
enum class ProfileKind { value, depth, elevation };

struct ProfilePoint {
    bool known = false;
    double along = 0, v = 0;
    bool ground_known = false;
    double ground = 0;
};

// A drawn pick's point: over the distance along the track (over_distance) or x(m); its value, or
// its depth, or its layer's elevation with the ground's.
ProfilePoint profile_point(const SurveyMap& map, const Pick& k, ProfileKind kind, bool over_distance) {
    ProfilePoint q;
    if (!k.readable) return q;
    PickValues v;
    if (depths_asked(map) || over_distance) v = values_of(map, k, k.twt);
    if (kind == ProfileKind::value) {
        q.known = k.has_value;
        q.v = k.value;
    } else {
        q.known = v.depth_known;
        q.ground_known = v.ground_known;
        q.ground = v.ground;
        q.v = kind == ProfileKind::elevation ? v.ground - v.depth : v.depth;
        q.known = q.known && (kind == ProfileKind::depth || v.ground_known);
    }
    q.along = over_distance ? v.place.distance : k.xm;
    q.known = q.known && (over_distance ? v.place.distance_known : std::isfinite(k.xm));
    return q;
}

// Depths in elevation where every drawn pick with a depth has its ground's elevation too.
ProfileKind profile_kind(const SurveyMap& map, const std::vector<bool>& drawn) {
    if (!depths_asked(map)) return ProfileKind::value;
    for (size_t i = 0; i < map.picks.size(); ++i) {
        if (!drawn[i] || !map.picks[i].readable) continue;
        const PickValues v = values_of(map, map.picks[i], map.picks[i].twt);
        if (v.depth_known && !v.ground_known) return ProfileKind::depth;
    }
    return ProfileKind::elevation;
}

void put_profile(Page& p, const SurveyMap& map, const std::vector<bool>& drawn) {
    const ProfileKind kind = profile_kind(map, drawn);
    const bool over_distance = map.track.time.size() >= 2;
    Bounds box;
    for (size_t i = 0; i < map.picks.size(); ++i) {
        if (!drawn[i]) continue;
        const ProfilePoint q = profile_point(map, map.picks[i], kind, over_distance);
        if (!q.known) continue;
        box.take(q.along, q.v);
        if (kind == ProfileKind::elevation) box.take(q.along, q.ground);
    }
    put<"<h2>Profilo</h2>\n<svg id=\"profilo\" xmlns=\"http://www.w3.org/2000/svg\" width=\"100%%\" "
        "viewBox=\"0 0 %d %d\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n">(
        p, static_cast<int>(kWidth), static_cast<int>(kProfileHeight));
    if (box.any && !(box.y1 - box.y0 >= 1e-6 * std::max(1.0, std::fabs(box.y0)))) {  // one value throughout
        box.y0 -= 0.5;
        box.y1 += 0.5;
    }
    double d_across = std::max(box.x1 - box.x0, 1e-3), v_span = std::max(box.y1 - box.y0, 1e-9);
    double sx = (kWidth - 2 * kMargin) / d_across, sy = (kProfileHeight - 2 * kMargin) / v_span;
    // Values and depths grow downward; elevations upward.
    const bool up = kind == ProfileKind::elevation;
    const double y_from = up ? kProfileHeight - kMargin : kMargin, y_scale = up ? -sy : sy;
    auto qx = [&](double x) { return at(kMargin + (x - box.x0) * sx); };
    auto qy = [&](double v) { return at(y_from + (v - box.y0) * y_scale); };
    if (box.any) {
        put<"<g id=\"assi-profilo\">\n">(p);
        put_axes(p, box.x0, box.x0 + d_across, kMargin, sx, true, kProfileHeight - kMargin + 10);
        put_axes(p, box.y0, box.y0 + v_span, y_from, y_scale, false, kMargin - 10);
        put<"</g>\n">(p);
    }
    put<"<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"end\">%s</text><text x=\"10\" y=\"%.1f\" "
        "font-size=\"11\">">(p, kWidth - kMargin, kProfileHeight - 20,
                             std::string_view(over_distance ? "distanza lungo la traccia (m)" : "x(m)"), kMargin - 30);
    if (kind == ProfileKind::value) put_text(p, map.value_name);
    else if (kind == ProfileKind::depth) put<"profondit\xc3\xa0 (m)">(p);
    else put<"quota (m)">(p);
    put<"</text>\n">(p);
    std::vector<std::vector<size_t>> by = picks_by_layer(map);
    // The ground, under the first layer's picks that have it.
    if (kind == ProfileKind::elevation && !by.empty()) {
        bool any = false;
        for (size_t i : by[0]) {
            if (!drawn[i]) continue;
            const ProfilePoint q = profile_point(map, map.picks[i], kind, over_distance);
            if (!q.known || !q.ground_known) continue;
            if (!any) put<"<polyline id=\"suolo\" fill=\"none\" stroke=\"#8b5a2b\" stroke-width=\"2\" points=\"">(p);
            any = true;
            put<"%.1f,%.1f ">(p, qx(q.along), qy(q.ground));
        }
        if (any) put<"\"/>\n">(p);
    }
    for (size_t l = 0; l < by.size(); ++l) {
        bool any = false;
        for (size_t i : by[l]) {
            if (!drawn[i]) continue;
            const ProfilePoint q = profile_point(map, map.picks[i], kind, over_distance);
            if (!q.known) continue;
            if (!any) put<"<polyline class=\"strato\" fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"">(p, colour_of(l));
            any = true;
            put<"%.1f,%.1f ">(p, qx(q.along), qy(q.v));
        }
        if (any) put<"\"/>\n">(p);
    }
    put<"</svg>\n">(p);
}

}  // namespace

std::string page_text(const SurveyMap& map, const std::string& title, std::string_view surfaces) {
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
    if (!surfaces.empty()) put<"%s">(p, surfaces);
    put_doubtful(p, map);
    put_profile(p, map, drawn);
    put<"</body>\n</html>\n">(p);
    w.finish();
    return p.out;
}
