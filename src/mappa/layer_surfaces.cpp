// The survey's picks made into the values the surfaces' room takes, and its answers into what the
// files and the page say.
#include <cmath>
#include <limits>

#include "mappa/geojson.h"
#include "mappa/layer_surfaces.h"
#include "mappa/surface/delaunay.h"
#include "mappa/surface/layer_file_name.h"
#include "mappa/surface/png.h"
#include "mappa/surface/surface_image.h"

// Gathers picks into one set of parallel arrays per layer, then turns each set into a surface and
// its HTML. gather_pick runs once per pick while the files are written. After that make_surfaces
// takes each layer twice, for depth and for elevation, through surface_points, surface_of and
// picture_of in that order. The SurfaceMade record carries the results between these steps, and
// surfaces_html later reads only those records, since the grids are gone by then. Index i means
// the same pick in every array of a LayerPicks, so each accepted pick must add to all of them.
void gather_pick(SurfaceGather& g, const std::string& layer, const PickValues& v, const UtmZone& zone) {
    if (!g.on || !v.depth_known || !v.place.known) return;
    auto known = g.index.find(layer);
    if (known == g.index.end()) {
        // The map keeps a position, not a pointer, because adding a layer may move the others.
        // size() is read before emplace_back, so it is the new layer's index.
        known = g.index.emplace(layer, g.layers.size()).first;
        g.layers.emplace_back();
        g.layers.back().name = layer;
    }
    LayerPicks& l = g.layers[known->second];
    // A run is a stretch of consecutive picks in one zone, so the zone is not stored per pick.
    // Profiles of 100 and 50 picks in 32 north, then 20 in 33 north, give run_from {0, 150}. The
    // start must be recorded before the pick is added.
    const bool same_run = !l.run_zone.empty() && l.run_zone.back().number == zone.number && l.run_zone.back().north == zone.north;
    if (!same_run) {
        l.run_from.push_back(l.lat.size());
        l.run_zone.push_back(zone);
    }
    l.lat.push_back(v.place.lat);
    l.lon.push_back(v.place.lon);
    // On the track the program projected the place itself; the table's own map coordinates are in a
    // zone it does not say, so those are projected here.
    double e = v.place.east, n = v.place.north;
    if (!v.place.from_track) utm_forward(zone, v.place.lat, v.place.lon, e, n);
    l.east.push_back(e);
    l.north.push_back(n);
    l.depth.push_back(v.depth);
    // An unknown elevation still takes a slot, as NaN, to keep the arrays aligned; surface_points
    // drops it later.
    l.elevation.push_back(v.layer_known ? v.layer : std::numeric_limits<double>::quiet_NaN());
}

std::string surface_file(const std::string& base, const std::string& layer_part, bool elevation) {
    return base + "-" + layer_part + (elevation ? "-quota" : "-profondita");
}

// The result is in the order of g.layers: make_surfaces pairs parts[k] with layer k.
std::vector<std::string> surface_layer_parts(const SurfaceGather& g) {
    std::vector<std::string> names;
    for (const LayerPicks& l : g.layers) names.push_back(l.name);
    return layer_file_names(names);
}

// Appends to x, y and value without clearing them, so the caller passes them empty. They stay
// empty when no pick has a finite value.
void surface_points(const LayerPicks& l, const UtmZone& zone, bool elevation, std::vector<double>& x,
                    std::vector<double>& y, std::vector<double>& value) {
    for (size_t r = 0; r < l.run_from.size(); ++r) {
        // A run ends where the next begins; the last ends with the picks.
        const size_t to = r + 1 < l.run_from.size() ? l.run_from[r + 1] : l.lat.size();
        const bool same = l.run_zone[r].number == zone.number && l.run_zone[r].north == zone.north;
        for (size_t i = l.run_from[r]; i < to; ++i) {
            const double v = elevation ? l.elevation[i] : l.depth[i];
            if (!std::isfinite(v)) continue;
            double e = l.east[i], n = l.north[i];
            // Coordinates from another zone cannot be mixed with these, so they are projected
            // again from latitude and longitude. This arises when a site's profiles lie in
            // different zones.
            if (!same) utm_forward(zone, l.lat[i], l.lon[i], e, n);
            x.push_back(e);
            y.push_back(n);
            value.push_back(v);
        }
    }
}

SurfaceGrid surface_of(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& value,
                       double lato, double cella, SurfaceMade& m) {
    const SurfacePoints points = mean_at_positions(x, y, value);
    const std::vector<Triangle> triangles = delaunay_triangles(points.x, points.y);
    SurfaceGrid grid = grid_surface(points, triangles, lato, cella);
    // Counted after merging, so it can be lower than the number of picks.
    m.points = points.x.size();
    m.triangles = triangles.size();
    m.triangles_kept = grid.triangles_kept;
    m.columns = grid.columns;
    m.rows = grid.rows;
    m.cells_with_value = grid.cells_with_value;
    m.cell = grid.cell;
    m.cell_asked = cella;
    m.doublings = grid.doublings;
    m.west = grid.west;
    m.south = grid.south;
    return grid;
}

void picture_of(const SurfaceGrid& grid, SurfaceMade& m) {
    // Leaves png empty and the scale at 0; surfaces_html tests the same count before it uses them.
    if (m.cells_with_value == 0) return;
    const SurfaceImage picture = surface_image(grid, 1000);
    m.low = picture.low;
    m.high = picture.high;
    m.width = picture.image.width;
    m.height = picture.image.height;
    m.png = png_bytes(picture.image);
}

namespace {

// Fewer decimals as the magnitude grows, whatever the sign: 9.5 gives 9.500, 12.25 stays 12.25,
// -1500.5 stays -1500.5.
std::string figure(double v) { return format_fixed(v, std::fabs(v) < 10 ? 3 : std::fabs(v) < 1000 ? 2 : 1); }


}  // namespace

std::string surfaces_html(const std::vector<SurfaceMade>& made, double lato) {
    if (made.empty()) return "";
    std::string out = "<h2>Superfici</h2>\n<p id=\"superfici\">Ogni strato triangolato dai suoi punti (Delaunay; i punti in "
                      "una stessa posizione riuniti nella loro media) e interpolato linearmente al centro delle celle, "
                      "dentro i triangoli con i lati tutti al pi\xc3\xb9 di " + short_decimal(lato) +
                      " m (--lato); fuori, in bianco, nessun valore.</p>\n";
    for (const SurfaceMade& m : made) {
        out += "<figure class=\"superficie\">\n<figcaption>strato ";
        append_markup_text(out, m.layer.empty() ? std::string("(senza nome)") : m.layer);
        out += m.elevation ? ", quota (m)" : ", profondit\xc3\xa0 (m)";
        if (m.cells_with_value == 0) {
            // Two different causes: no triangle passed the side limit, or some did but no cell
            // centre fell inside them.
            out += m.triangles_kept == 0
                       ? ": nessun triangolo con i lati al pi\xc3\xb9 di " + short_decimal(lato) + " m, nessuna griglia.</figcaption>\n</figure>\n"
                       : ": nessun centro di cella nei suoi triangoli (celle di " + short_decimal(m.cell) +
                             " m), nessuna griglia.</figcaption>\n</figure>\n";
            continue;
        }
        out += format<": da %s a %s; %ld celle con un valore, celle di %s m">(figure(m.low), figure(m.high), m.cells_with_value,
                                                                              short_decimal(m.cell));
        if (m.doublings > 0)
            out += format<" (chieste di %s m: raddoppiate %d %s, per stare entro 16 milioni di celle)">(
                short_decimal(m.cell_asked), static_cast<int64_t>(m.doublings), m.doublings == 1 ? "volta" : "volte");
        out += "; file ";
        // The name is read from the record because write may have changed it to avoid a clash; its
        // folder is left out.
        append_markup_text(out, base_name(m.asc));
        out += "</figcaption>\n";
        if (!m.png.empty()) {
            out += format<"<img alt=\"superficie\" width=\"%d\" height=\"%d\" style=\"image-rendering: pixelated; "
                          "max-width: 100%%; height: auto; border: 1px solid #ccc\" src=\"data:image/png;base64,">(
                static_cast<int64_t>(m.width), static_cast<int64_t>(m.height));
            out += base64_text(m.png);
            out += "\">\n";
        }
        // The scale: sixteen of its colours, the least value at the left.
        out += "<svg class=\"scala\" width=\"320\" height=\"34\" xmlns=\"http://www.w3.org/2000/svg\">";
        for (int i = 0; i < 16; ++i) {
            // Multiplying before dividing keeps the integer steps even: i = 0 gives the first
            // colour and i = 15 exactly the last, kScaleColours - 1.
            const std::array<uint8_t, 3> c = scale_colour(i * (kScaleColours - 1) / 15);
            out += format<"<rect x=\"%d\" y=\"0\" width=\"20\" height=\"14\" fill=\"rgb(%d,%d,%d)\"/>">(
                static_cast<int64_t>(i * 20), static_cast<int64_t>(c[0]), static_cast<int64_t>(c[1]), static_cast<int64_t>(c[2]));
        }
        out += format<"<text x=\"0\" y=\"30\" font-size=\"12\">%s</text><text x=\"320\" y=\"30\" font-size=\"12\" "
                      "text-anchor=\"end\">%s</text></svg>\n</figure>\n">(figure(m.low), figure(m.high));
    }
    return out;
}
