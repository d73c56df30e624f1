// Each pick's place worth building on: its position and altitude interpolated in full time from the
// receiver's own fixes where they are read, else from the GPS log's records, in double and projected
// by the program itself onto one UTM zone; moved back along the track by the GPS antenna's offset;
// its distance along the track from the profile's first trace, its UTC instant, its depth from a
// velocity and its elevations. The table's coordinates are single precision (half a metre at a
// northing of 5 million): none of this is built on them where a log is there.
#pragma once

#include <string_view>

#include "mappa/survey_map.h"

// The zone the places are projected onto: the GPS log's header's, else the middle placed pick's.
void choose_zone(SurveyMap& map);
// The track of the profile (map.track), once its picks' times are placed in the log.
void build_track(SurveyMap& map);

struct PickPlace {
    bool known = false;       // a position: from the track, or else the table's
    bool from_track = false;  // built on the track
    bool beyond_track = false; // moved by the offset where the track does not reach: no place
    double lat = 0, lon = 0;
    bool map_known = false;        // east and north are known: in map.zone on the track, else the table's
    double east = 0, north = 0;
    double plan_x = 0, plan_y = 0; // as the plan draws it (plan_of's coordinates)
    bool alt_known = false;
    double alt = 0;           // the GPS antenna's altitude there
    bool distance_known = false;
    double distance = 0;      // along the track from the profile's first trace
};
// Where a pick lies, moved back along the track by the offset when one is given.
PickPlace place_of(const SurveyMap& map, const Pick& p);

// What the files write of each pick beyond the table's own fields.
struct PickValues {
    PickPlace place;
    bool instant_known = false;
    char instant[32] = {};    // YYYY-MM-DDThh:mm:ss.ssZ
    bool depth_known = false, ground_known = false, layer_known = false;
    double depth = 0, ground = 0, layer = 0;  // profondita_m, quota_suolo_m, quota_strato_m
};
// The values of a pick whose two-way time, as its line has it, is twt (NaN for none).
PickValues values_of(const SurveyMap& map, const Pick& p, double twt);
// The two-way time a layer line gives in the field of the two-way times; NaN when it has none.
double twt_of(const SurveyMap& map, const TableLine& t);

// Whether the depths are known: a velocity given and a field of two-way times.
inline bool depths_asked(const SurveyMap& map) { return map.options.velocity_given && map.twt_field >= 0; }
// Whether the files carry the depth and the elevations (a velocity or an antenna height given).
inline bool depth_properties(const SurveyMap& map) { return map.options.velocity_given || map.options.antenna_given; }
// With an offset: every pick's position, and its plan's, moved to where its place says, once the
// check has measured it unmoved; a pick that the offset moves beyond the track's ends is off the
// map (and counted in map.beyond_track).
void move_picks(SurveyMap& map);
