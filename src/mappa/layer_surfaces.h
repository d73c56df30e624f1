// The layers as surfaces: each pick's place and depth gathered layer by layer while the files are
// written, then, for each layer, its picks merged where they share a position, triangulated,
// gridded (clipped to the triangles whose sides are all at most lato), the grids written as ESRI
// ASCII grids with their .prj, and a picture of each kept for the page. The surfaces' own room
// (mappa/surface/) takes plain values; this is where the survey's picks become them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gnss/utm.h"
#include "mappa/pick_places.h"
#include "mappa/surface/tin_grid.h"

constexpr double kDefaultLato = 10, kDefaultCella = 0.5;

// One layer's picks: their latitude and longitude, their map coordinates in the zone of the
// profile they belong to, their depth and (NaN where unknown) their layer's elevation.
struct LayerPicks {
    std::string name;
    std::vector<double> lat, lon, east, north, depth, elevation;
    // The profiles' runs of picks, with the zone each was projected onto.
    std::vector<size_t> run_from;
    std::vector<UtmZone> run_zone;
};

struct SurfaceGather {
    bool on = false;                     // a velocity was given: the surfaces are made
    std::vector<LayerPicks> layers;      // in the order of their first pick
    std::map<std::string, size_t> index;
};

// A pick with a depth, of a layer, placed as v says, its map coordinates in zone.
void gather_pick(SurfaceGather& g, const std::string& layer, const PickValues& v, const UtmZone& zone);

// One surface made: what its files and the page say of it.
struct SurfaceMade {
    std::string layer;          // the layer's name
    bool elevation = false;     // the layer's elevation; else its depth
    std::string asc, prj;       // the files' names ("" when the grid has no cell with a value)
    std::string base, part;     // what they are made of: NOME and STRATO made safe
    int64_t columns = 0, rows = 0, cells_with_value = 0;
    double cell = 0, cell_asked = 0, west = 0, south = 0;
    int doublings = 0;
    size_t points = 0, triangles = 0, triangles_kept = 0;
    double low = 0, high = 0;   // the picture's scale
    uint32_t width = 0, height = 0;
    std::string png;            // the picture's PNG bytes ("" for none)
};

// The files of a surface: NOME-STRATO-profondita.asc (or -quota.asc) and its .prj.
std::string surface_file(const std::string& base, const std::string& layer_part, bool elevation);

// The surfaces of the gathered layers, in zone, each grid handed to write (the grid, and the
// surface made so far: its files named, which write may name again) as soon as it is made, then
// let go: a grid of 16 million cells is 128 MB. False when write fails.
template <class Write>
bool make_surfaces(const SurfaceGather& g, const UtmZone& zone, double lato, double cella, const std::string& base,
                   std::vector<SurfaceMade>& made, Write write);

// Its steps: the points of a layer in the zone (its depths, or its elevations), one surface of
// them, its picture, and the layers' names made safe for the files.
void surface_points(const LayerPicks& l, const UtmZone& zone, bool elevation, std::vector<double>& x,
                    std::vector<double>& y, std::vector<double>& value);
SurfaceGrid surface_of(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& value,
                       double lato, double cella, SurfaceMade& m);
void picture_of(const SurfaceGrid& grid, SurfaceMade& m);
std::vector<std::string> surface_layer_parts(const SurfaceGather& g);

template <class Write>
bool make_surfaces(const SurfaceGather& g, const UtmZone& zone, double lato, double cella, const std::string& base,
                   std::vector<SurfaceMade>& made, Write write) {
    const std::vector<std::string> parts = surface_layer_parts(g);
    for (size_t k = 0; k < g.layers.size(); ++k)
        for (bool elevation : {false, true}) {
            std::vector<double> x, y, value;
            surface_points(g.layers[k], zone, elevation, x, y, value);
            if (value.empty()) continue;  // no elevation without an altitude
            SurfaceMade m;
            m.layer = g.layers[k].name;
            m.elevation = elevation;
            SurfaceGrid grid = surface_of(x, y, value, lato, cella, m);
            if (m.cells_with_value > 0) {
                m.base = base;
                m.part = parts[k];
                m.asc = surface_file(base, parts[k], elevation) + ".asc";
                m.prj = surface_file(base, parts[k], elevation) + ".prj";
                if (!write(grid, m)) return false;
            }
            picture_of(grid, m);
            made.push_back(std::move(m));
        }
    return true;
}

// The page's section of the surfaces: each one's picture with its scale, the clipped cells left
// blank, what the grid is made of, and the cell used where it had to double; "" for none.
std::string surfaces_html(const std::vector<SurfaceMade>& made, double lato);
