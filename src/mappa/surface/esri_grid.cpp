/*
 * Writes a raster as text, row by row through a sink, and builds the one-line description of its
 * projection separately. The string form wraps the sink form in a window, so both give the same
 * bytes.
 */
#include "mappa/surface/esri_grid.h"

void esri_grid_to(FormatSink& out, const SurfaceGrid& g) {
    format_to<"ncols         %ld\nnrows         %ld\nxllcorner     %.6f\nyllcorner     %.6f\n"
              "cellsize      %.6f\nNODATA_value  %d\n">(out, g.columns, g.rows, g.west, g.south, g.cell, kGridNoData);
    for (int64_t r = 0; r < g.rows; ++r) {
        // Values lie row after row with the northernmost first, so value must hold rows * columns
        // entries.
        const double* row = g.value.data() + r * g.columns;
        for (int64_t c = 0; c < g.columns; ++c) {
            if (c > 0) format_to<" ">(out);
            if (grid_has_value(row[c])) format_to<"%.3f">(out, row[c]);
            else format_to<"%d">(out, kGridNoData);
        }
        format_to<"\n">(out);
    }
}

std::string esri_grid_text(const SurfaceGrid& g) {
    std::string text;
    StackWindow w(append_to_string, &text);
    esri_grid_to(w.sink, g);
    // The text may lack its end until the window is finished.
    w.finish();
    return text;
}

std::string esri_utm_prj(int zone, bool north) {
    if (zone < 1 || zone > 60) return "";
    // Zones are 6 degrees wide and the meridian is the middle of one: zone 32 gives 6 * 32 - 183 =
    // 9, zone 1 gives -177.
    return format<"PROJCS[\"WGS_1984_UTM_Zone_%d%s\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
                  "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
                  "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
                  "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",%s],"
                  "PARAMETER[\"Central_Meridian\",%d.0],PARAMETER[\"Scale_Factor\",0.9996],"
                  "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]">(
        zone, north ? "N" : "S", north ? "0.0" : "10000000.0", 6 * zone - 183);
}
