// The site's page: one self-contained page, SVG within HTML, the same bytes on every system. The
// plan draws each profile as the line of its picks, in a colour of its own, named at its start,
// its doubtful picks ringed; the table below gives each profile's figures and links to its page.
#include <algorithm>
#include <cmath>

#include "mappa/geojson.h"
#include "mappa/site_page.h"
#include "mappa/survey_map.h"
#include "textio/format.h"

namespace {

// The drawing area inside the margins is at most 1200 - 2 * 110 = 980 wide and 900 - 2 * 110 = 680
// high, in viewBox units. The margins hold the tick labels and the names of the axes.
constexpr double kWidth = 1200, kMostHeight = 900, kMargin = 110;

// The sink belongs to a StackWindow in site_page_text that keeps the address of out, so a Page
// must stay where it is while that window lives.
struct Page {
    std::string out;
    FormatSink* sink = nullptr;
};

template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
void put(Page& p, const A&... a) {
    format_to<F>(*p.sink, a...);
}

// Names and other text from the data go through here, so that characters such as < and & are not
// read as markup. Ready-made markup goes straight to put instead.
void put_text(Page& p, const std::string& text) {
    std::string escaped;
    append_markup_text(escaped, text);
    put<"%s">(p, escaped);
}

// A round spacing for about five ticks over a span: 1, 2 or 5 times a power of ten.
double tick_step(double span) {
    // Tries 1, 2 and 5 times each power of ten and takes the first whose five steps cover the
    // span. A span of 130 passes over 10 (50) and 20 (100) and gives 50 (250). The bound of 1e9
    // ends the search for a huge span.
    double step = 1e-3;
    while (step * 5 < span && step < 1e9) {
        if (step * 2 * 5 >= span) return step * 2;
        if (step * 5 * 5 >= span) return step * 5;
        step *= 10;
    }
    return step;
}

struct Box {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool any = false;
    void take(double x, double y) {
        // Written as a negated "within" so that NaN, which fails every comparison, is turned away
        // along with infinities and far-off values. One such position would otherwise spoil the
        // scale of the whole plan.
        if (!(std::fabs(x) <= 1e9) || !(std::fabs(y) <= 1e9)) return;
        if (!any) { x0 = x1 = x; y0 = y1 = y; any = true; return; }
        x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y);
    }
};

// The colours of the profiles, in their order, taken again after the last.
constexpr const char* kProfileColour[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b",
                                          "#e377c2", "#17becf", "#bcbd22", "#7f7f7f", "#d62728"};
constexpr size_t kColours = sizeof kProfileColour / sizeof kProfileColour[0];

void put_plan(Page& p, const std::vector<SiteProfile>& profiles, const UtmZone& zone) {
    // Kept parallel to the profiles and their picks: at[k][i] is pick i of profile k, and the same
    // i later reads its doubt. The lon and doubt of a profile must therefore be as long as its
    // lat.
    std::vector<std::vector<std::pair<double, double>>> at(profiles.size());
    Box box;
    for (size_t k = 0; k < profiles.size(); ++k)
        for (size_t i = 0; i < profiles[k].lat.size(); ++i) {
            double e, n;
            utm_forward(zone, profiles[k].lat[i], profiles[k].lon[i], e, n);
            at[k].emplace_back(e, n);
            box.take(e, n);
        }
    char zone_text[4];
    utm_zone_text(zone, zone_text);
    // Without a usable position there are no extents to scale by, so a sentence takes the place of
    // the drawing.
    if (!box.any) {
        put<"<p>Nessun profilo ha righe con una posizione da mettere sulla pianta.</p>\n">(p);
        return;
    }
    // At least 2 m across, with a margin of a twentieth either way.
    const double middle_x = (box.x0 + box.x1) / 2, middle_y = (box.y0 + box.y1) / 2;
    const double across = std::max({box.x1 - box.x0, box.y1 - box.y0, 2.0}) * 1.1;
    // Neither side is less than a quarter of the longer one, so a straight survey line still gets
    // a readable frame. Extents of 100 m by 0 give across = 110, w = 110 and h = 27.5 * 1.1 =
    // 30.25.
    const double w = std::max(box.x1 - box.x0, across / 4) * 1.1, h = std::max(box.y1 - box.y0, across / 4) * 1.1;
    // One scale serves both axes, the smaller of the two that fit, so shapes and distances are not
    // distorted. For 110 by 30.25 m it is 980 / 110 = 8.91, and the height comes to 269.5 + 220 =
    // 489.5.
    const double s = std::min((kWidth - 2 * kMargin) / w, (kMostHeight - 2 * kMargin) / h);
    const double height = h * s + 2 * kMargin;
    const double x0 = middle_x - w / 2, y1 = middle_y + h / 2;
    auto px = [&](double e) { return kMargin + (e - x0) * s; };
    // Measured down from the north edge, because y grows downwards in SVG while northings grow
    // upwards.
    auto py = [&](double n) { return kMargin + (y1 - n) * s; };
    put<"<svg id=\"pianta\" xmlns=\"http://www.w3.org/2000/svg\" width=\"100%%\" viewBox=\"0 0 %d %d\">\n"
        "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#ccc\"/>\n">(
        p, static_cast<int>(kWidth), static_cast<int>(std::ceil(height)), kMargin, kMargin, w * s, h * s);
    // Taken from the longer side and used for both axes, so the shorter side simply gets fewer
    // ticks.
    const double step = tick_step(std::max(w, h));
    put<"<g id=\"assi\" font-size=\"17\">\n">(p);
    // Starts at the first multiple of the step inside the frame: a west edge at 503.2 with a step
    // of 50 gives ceil(10.064) * 50 = 550.
    for (double e = std::ceil(x0 / step) * step; e <= x0 + w; e += step)
        put<"<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/><text x=\"%.1f\" y=\"%.1f\" "
            "text-anchor=\"middle\">%.0f</text>\n">(p, px(e), kMargin + h * s, px(e), kMargin + h * s + 5, px(e),
                                                   kMargin + h * s + 24, e);
    for (double n = std::ceil((y1 - h) / step) * step; n <= y1; n += step)
        put<"<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/><text x=\"%.1f\" y=\"%.1f\" "
            "text-anchor=\"end\">%.0f</text>\n">(p, kMargin - 5, py(n), kMargin, py(n), kMargin - 8, py(n) + 6, n);
    put<"<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">est (m), fuso UTM %s</text>"
        "<text x=\"10\" y=\"%.1f\">nord (m)</text>\n</g>\n">(p, kMargin + w * s, height - 10, std::string_view(zone_text),
                                                            kMargin - 20);
    for (size_t k = 0; k < profiles.size(); ++k) {
        // A profile without picks is skipped, but k still counts it, so the ids and colours of the
        // others keep to their place in the list.
        if (at[k].empty()) continue;
        const char* colour = kProfileColour[k % kColours];
        put<"<g class=\"profilo\" id=\"profilo-%d\">\n<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\" points=\"">(
            p, static_cast<int64_t>(k + 1), colour);
        for (const auto& [e, n] : at[k]) put<"%.1f,%.1f ">(p, px(e), py(n));
        put<"\"/>\n">(p);
        // The rings come after the line because SVG paints in document order, which leaves them on
        // top.
        for (size_t i = 0; i < at[k].size(); ++i)
            if (profiles[k].doubt[i])
                put<"<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.5\"/>\n">(
                    p, px(at[k][i].first), py(at[k][i].second));
        // The name stands 6 units right of and 6 above the first pick, clear of the start of the
        // line.
        put<"<text x=\"%.1f\" y=\"%.1f\" font-size=\"18\" fill=\"%s\">">(p, px(at[k][0].first) + 6, py(at[k][0].second) - 6,
                                                                       colour);
        put_text(p, profiles[k].name);
        put<"</text>\n</g>\n">(p);
    }
    put<"</svg>\n">(p);
}

// Each profile gets a row here, even one that has no picks on the plan.
void put_table(Page& p, const std::vector<SiteProfile>& profiles) {
    put<"<h2>Profili</h2>\n<table id=\"profili\">\n<tr><th>profilo</th><th>righe</th><th>sulla mappa</th><th>dubbie</th>"
        "<th>osservazioni</th><th>registro GPS</th></tr>\n">(p);
    for (const SiteProfile& f : profiles) {
        put<"<tr><td><a href=\"">(p);
        put_text(p, f.page);
        put<"\">">(p);
        put_text(p, f.name);
        put<"</a></td><td>%ld</td><td>%ld</td><td>%ld</td><td>%ld">(p, f.lines, f.placed, f.doubtful, f.findings);
        // The kinds follow the count in brackets, as in "3 (lacuna, scarti)", and the brackets are
        // left out when there are none.
        if (!f.kinds.empty()) {
            put<" (">(p);
            put_text(p, f.kinds);
            put<")">(p);
        }
        put<"</td><td>">(p);
        // An empty log name is what decides this wording; the partial flag is not consulted.
        if (f.gps.empty()) put<"nessuno: controllo parziale">(p);
        else put_text(p, f.gps);
        put<"</td></tr>\n">(p);
    }
    put<"</table>\n">(p);
}

}  // namespace

std::string site_page_text(const std::string& title, const std::vector<SiteProfile>& profiles, const UtmZone& zone,
                           std::string_view surfaces) {
    Page p;
    StackWindow w(append_to_string, &p.out);
    // All the put functions write through this pointer, so it has to be set before the first of
    // them and w must outlive the last.
    p.sink = &w.sink;
    put<"<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n<title>Sito ">(p);
    put_text(p, title);
    put<"</title>\n<style>\nbody { font-family: sans-serif; margin: 20px; }\n#pianta { display: block; }\n"
        "table { border-collapse: collapse; }\ntd, th { border: 1px solid #ccc; padding: 2px 8px; text-align: right; }\n"
        "td:first-child, td:last-child { text-align: left; }\n</style>\n</head>\n<body>\n<h1>Sito ">(p);
    put_text(p, title);
    put<"</h1>\n">(p);
    int64_t lines = 0, placed = 0, doubtful = 0;
    for (const SiteProfile& f : profiles) {
        lines += f.lines;
        placed += f.placed;
        doubtful += f.doubtful;
    }
    // The two escaped bytes are the UTF-8 form of an accented e, matching the charset declared in
    // the head. The space after them also ends the hex escape, which would otherwise take in the c
    // that follows.
    put<"<p id=\"sommario\">%ld profili, %ld righe, %ld sulla mappa, %ld dubbie. Ogni profilo \xc3\xa8 controllato "
        "come da solo: la sua pagina ha le sue osservazioni.</p>\n<h2>Pianta</h2>\n">(
        p, static_cast<int64_t>(profiles.size()), lines, placed, doubtful);
    put_plan(p, profiles, zone);
    // Already markup, so it goes out unescaped, between the plan and the table.
    if (!surfaces.empty()) put<"%s">(p, surfaces);
    put_table(p, profiles);
    put<"</body>\n</html>\n">(p);
    // Hands over what the window still holds; p.out is complete only after this.
    w.finish();
    return p.out;
}
