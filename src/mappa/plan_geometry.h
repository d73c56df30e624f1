// The plan's geometry: where the plan draws a position (x and y where the survey has them, else
// latitude and longitude on a local scale around its middle), the picks too far from the others
// to share its scale, the GPS log's records that make the track, and the distances in metres that
// the check measures on the same scale.
#pragma once

#include <cstddef>
#include <vector>

#include "mappa/survey_map.h"

// The spacing of single-precision values near a value: what the table's coordinates can hold.
double float_step(double v);
// Metres in a degree of latitude, and of longitude at the equator (a sphere of 6,371 km).
constexpr double kMetresPerDegree = 111194.92664455873;
// The cosine of an angle in degrees with + - x / and sqrt alone (a series after reducing the
// angle to a quarter turn): within 1e-12 of the true value, and the same bytes on every system.
double cos_degrees(double degrees);
// Metres from a latitude and longitude to another, on the local scale at the other's latitude.
double metres_between(double lat, double lon, double to_lat, double to_lon);
// The middle value of some values (the upper of the two middle ones); 0 for none.
double median(std::vector<double> v);

// Whether the plan is drawn in map coordinates: the GPS log, or without it the table, has x and y
// that are not all 0. Sets map.map_coordinates.
void choose_plan_coordinates(SurveyMap& map);
// Where the plan draws a position, in metres: x and y when the survey has them, else latitude and
// longitude on a local scale around the survey's middle.
void plan_of(const SurveyMap& map, double lat, double lon, double x, double y, double& px, double& py);
void plan_of(const SurveyMap& map, const Pick& p, double& px, double& py);
// The middle of the local scale (map.ref_lat, map.ref_lon), and the picks far from all the others
// (wild, and off_scale when nothing before doubted them).
void place_on_plan(SurveyMap& map);

// Whether record i of the GPS log belongs to the track that is drawn and written: a position a map
// can show, within the survey's span and a margin (a minute, or ten steps) when the picks have
// times in the log.
bool on_track(const SurveyMap& map, size_t i);
