// A grid as an ESRI ASCII grid (.asc), and its coordinate system as an ESRI .prj, the two files
// GIS programs read a raster from without further ado.
#pragma once

#include <string>

#include "mappa/surface/tin_grid.h"
#include "textio/format.h"

// The value written for a cell without one.
constexpr int kGridNoData = -9999;

// The grid's text: the header (ncols, nrows, xllcorner, yllcorner, cellsize to the micrometre,
// NODATA_value -9999), then its rows from the north, each value to the millimetre and -9999 where
// it has none, the values of a row separated by a space, each row ended by LF.
void esri_grid_to(FormatSink& out, const SurfaceGrid& g);
std::string esri_grid_text(const SurfaceGrid& g);

// The .prj of a WGS 84 UTM zone (1 to 60, north or south) in ESRI's WKT, one line without a line
// end: PROJCS["WGS_1984_UTM_Zone_32N",GEOGCS["GCS_WGS_1984",...],PROJECTION["Transverse_Mercator"],
// ...,UNIT["Meter",1.0]]. The south's false northing is 10,000,000 m. "" for a zone out of range.
std::string esri_utm_prj(int zone, bool north);
