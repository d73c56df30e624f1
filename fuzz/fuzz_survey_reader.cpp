// Fuzz target: laygps-mappa's reading of a converted survey. The input is split at its first six
// 0x00 bytes into the output table, the match log, the GPS log, the layer table, the radar data
// file, a receiver's log called "rover", written into a folder of their own, and the options of the
// picks' values (its first byte says which are given, the next three their values, the rest names
// the field of the two-way times). The receiver's log is read where the GPS log's header names it,
// and in the GPS log's place when that is empty. The survey is read back, checked against the logs,
// each pick placed on the track, and every file is made in memory, the site's page of it too. The
// reading must end, every data line must become a feature and a row of the picks' table, no number
// that is not finite may reach a page's drawing or a table, every GeoJSON must parse as JSON, and
// the KML and the pages' drawings (their SVG) as XML.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <nlohmann/json.hpp>

#include "mappa/geojson.h"
#include "mappa/kml.h"
#include "mappa/layer_surfaces.h"
#include "mappa/page.h"
#include "mappa/pick_places.h"
#include "mappa/pick_table.h"
#include "mappa/read_survey.h"
#include "mappa/read_table.h"
#include "mappa/site_page.h"
#include "mappa/surface/esri_grid.h"
#include "mappa/survey_check.h"
#include "mappa/survey_map.h"

namespace {

void put(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

const std::string& folder() {
    static std::string dir = [] {
        char name[] = "/tmp/fuzz_survey_XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size), part[7];
    for (int i = 0; i < 7; ++i) {
        size_t cut = i < 6 ? in.find('\0') : std::string_view::npos;
        part[i] = in.substr(0, cut);
        in = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    }
    const std::string base = folder() + "/s";
    const std::string rover = folder() + "/rover";
    const std::string paths[6] = {base + ".out", base + ".log", base + ".pos", base + ".lay", base + ".bin", rover};
    for (int i = 0; i < 6; ++i) {
        if (i < 2 || !part[i].empty()) put(paths[i], part[i]);
        else ::unlink(paths[i].c_str());
    }
    SurveyMap map;
    const std::string_view o = part[6];
    auto byte = [&](size_t i) { return i < o.size() ? static_cast<unsigned char>(o[i]) : 0; };
    map.options.velocity_given = byte(0) & 1;
    map.options.velocity = 0.001 + byte(1) % 30 / 100.0;
    map.options.antenna_given = byte(0) & 2;
    map.options.antenna = byte(2) / 2.5;
    map.options.offset_given = byte(0) & 4;
    map.options.offset = static_cast<signed char>(byte(3)) / 4.0;
    map.options.lato = 1 + byte(1) / 8.0;
    if (o.size() > 4) map.options.twt_name = std::string(o.substr(4));
    std::string message;
    if (!read_survey(base, part[2].empty() && !part[5].empty() ? rover : base, "", map, message)) std::abort();
    check_survey(map);
    choose_zone(map);
    build_track(map);
    move_picks(map);
    std::string geojson = geojson_begin(map), kml = kml_begin(map, "s"), points = pick_table_header(false);
    const std::vector<std::string> layers = pick_table_layers(map);
    SurfaceGather surfaces;
    surfaces.on = depths_asked(map);
    TableReader r;
    TableLine t;
    size_t features = 0;
    PropertyNames names;
    if (table_open(r, map, false)) {
        StackWindow feature(append_to_string, &geojson), placemark(append_to_string, &kml), row(append_to_string, &points);
        for (; features < map.picks.size() && table_texts(r, t, map.picks[features]); ++features) {
            const Pick& p = map.picks[features];
            if (r.line != p.line) __builtin_trap();
            const PickValues v = values_of(map, p, twt_of(map, t));
            // Every value known is finite: the tables and the page's drawings take them as they are.
            const PickPlace& at = v.place;
            if ((at.known && !(std::isfinite(at.lat) && std::isfinite(at.lon) && std::isfinite(at.east) &&
                               std::isfinite(at.north) && std::isfinite(at.plan_x) && std::isfinite(at.plan_y))) ||
                (at.distance_known && !std::isfinite(at.distance)) || (v.depth_known && !std::isfinite(v.depth)) ||
                (v.ground_known && !std::isfinite(v.ground)) || (v.layer_known && !std::isfinite(v.layer)))
                __builtin_trap();
            geojson_feature(feature.sink, map, t, p, v, features == 0, names);
            kml_placemark(placemark.sink, map, t, p, v);
            pick_table_row(row.sink, map, layers, t, p, v, {});
            if (p.layer < map.layers.size()) gather_pick(surfaces, map.layers[p.layer], v, map.zone);
        }
        feature.finish();
        placemark.finish();
        row.finish();
        table_close(r);
    }
    if (features != map.picks.size()) __builtin_trap();
    geojson += geojson_end();
    kml += kml_end(map);
    // The picks' table: a header and a row for each line (a layer's name may hold line ends of its own).
    if (static_cast<size_t>(std::count(points.begin(), points.end(), '\n')) < map.picks.size() + 1) __builtin_trap();
    // The site's page of this one profile.
    SiteProfile profile;
    profile.name = "s";
    profile.page = "s.html";
    for (const Pick& p : map.picks) {
        const PickPlace at = place_of(map, p);
        if (!at.known) continue;
        profile.lat.push_back(at.lat);
        profile.lon.push_back(at.lon);
        profile.doubt.push_back(p.doubt != Doubt::none);
    }
    // The layers' surfaces: every grid's text and .prj made, its values finite or NODATA. The cell is
    // kept to a few thousand across the points' extent, so that each input stays quick.
    double across = 0;
    for (const LayerPicks& l : surfaces.layers)
        for (size_t i = 0; i < l.east.size(); ++i)
            across = std::max({across, std::fabs(l.east[i] - l.east[0]), std::fabs(l.north[i] - l.north[0])});
    std::vector<SurfaceMade> made;
    const double cell = std::max(map.options.cella, across / 2000);
    make_surfaces(surfaces, map.zone, map.options.lato, cell, "s", made, [&](const SurfaceGrid& grid, const SurfaceMade& m) {
        const std::string text = esri_grid_text(grid);
        if (text.find("nan") != std::string::npos || text.find("NAN") != std::string::npos ||
            text.find("INF") != std::string::npos || esri_utm_prj(map.zone.number, map.zone.north).empty() ||
            m.asc.find('/') != std::string::npos)
            __builtin_trap();
        return true;
    });
    std::string page = page_text(map, "s", surfaces_html(made, map.options.lato)) +
                       site_page_text("s", {profile}, map.zone, surfaces_html(made, map.options.lato));
    std::string track = track_geojson_text(map);
    // The files parse: the GeoJSON as JSON, the KML and each drawing of the page as XML.
    if (!nlohmann::json::accept(geojson) || (!track.empty() && !nlohmann::json::accept(track))) __builtin_trap();
    auto is_xml = [](const std::string& text) {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "s.xml", "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) return false;
        xmlFreeDoc(doc);
        return true;
    };
    if (!is_xml(kml)) __builtin_trap();
    for (size_t at = page.find("<svg id="); at != std::string::npos; at = page.find("<svg id=", at + 1)) {
        size_t end = page.find("</svg>", at);
        if (end == std::string::npos || !is_xml(page.substr(at, end + 6 - at))) __builtin_trap();
    }
    if (!findings_csv_text(map).starts_with("\xEF\xBB\xBFtipo")) __builtin_trap();
    // Every number the page draws with is finite: its drawing attributes hold digits alone.
    for (const char* attribute : {" cx=\"", " cy=\"", " x=\"", " y=\"", " x1=\"", " y1=\"", " x2=\"", " y2=\"",
                                  " r=\"", " points=\"", " width=\"", " height=\""}) {
        std::string a = attribute;
        for (size_t at = page.find(a); at != std::string::npos; at = page.find(a, at + 1)) {
            size_t end = page.find('"', at + a.size());
            if (end == std::string::npos) __builtin_trap();
            for (size_t i = at + a.size(); i < end; ++i)
                if (std::string_view("0123456789.-, %").find(page[i]) == std::string_view::npos) __builtin_trap();
        }
    }
    return 0;
}
