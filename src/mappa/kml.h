// LAYER.kml, for Google Earth and the GIS that read it.
#pragma once

#include <string>

#include "mappa/pick_places.h"
#include "mappa/survey_map.h"
#include "textio/format.h"

// LAYER.kml: a placemark for each pick with a position, a style for each layer and one for the
// doubtful picks, and the track; written a placemark at a time.
std::string kml_begin(const SurveyMap& map, const std::string& title);
void kml_placemark(FormatSink& out, const SurveyMap& map, const TableLine& t, const Pick& p, const PickValues& v);
std::string kml_end(const SurveyMap& map);
// The track's placemark alone ("" without a track), which kml_end writes before the document's end.
std::string kml_track(const SurveyMap& map);
// A site's KML: every layer's style, then a folder profilo_NAME for each profile, holding its
// placemarks and its track, and the document's end.
std::string site_kml_begin(const std::string& title);
std::string site_kml_folder(const std::string& profile);
