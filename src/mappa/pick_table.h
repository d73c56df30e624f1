// LAYER-punti.csv: a row for every pick with what the program builds on it (its place, distance,
// instant, depth and elevations), for a GIS or a spreadsheet: UTF-8 with a byte order mark, RFC
// 4180 quoting, CR LF; and its .csvt, the columns' types in GDAL's CSV driver's form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mappa/pick_places.h"
#include "mappa/survey_map.h"
#include "textio/format.h"

// The header line (with the byte order mark), and the types' line; a site's have a first column
// "profilo".
std::string pick_table_header(bool site);
std::string pick_table_types(bool site);
// The layers' names as fields of the table, made once for all the rows.
std::vector<std::string> pick_table_layers(const SurveyMap& map);
// A pick's row (its line's texts in t), after `before` (a site's profile field and its comma, or nothing).
void pick_table_row(FormatSink& out, const SurveyMap& map, const std::vector<std::string>& layers, const TableLine& t,
                    const Pick& p, const PickValues& v, std::string_view before);
