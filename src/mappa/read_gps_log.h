// The GPS log as the check reads it, the receiver's own log it was made from or that stands in its
// place, and, where none is named, the one beside the table that fits the survey.
#pragma once

#include <string>

#include "gnss/log_reader.h"
#include "mappa/survey_map.h"

// Reads NAME (the GPS log) into map.log, in time order, with the clocks in the file's order in
// map.log_clocks; nothing when it cannot be opened.
void read_gps_log(const std::string& name, SurveyMap& map);

// Reads the times of the fixes of the receiver's log that the GPS log's header names (laygps-pos
// writes it), when it is there beside the GPS log, with the header's shift.
void read_receivers_log(SurveyMap& map);

// Reads NAME, given in place of the GPS log, by what it holds: a GPS log under another name as the
// GPS log; a receiver's own log, unshifted, as the check's only truth. The kind it was, unknown
// when it could not be opened or is neither.
LogKind read_log_in_place(const std::string& name, SurveyMap& map);

// No GPS log named, after read_survey: LAYER.pos when it reads as a file and holds the fixes the
// match log's first lines name (any, when it names none), else the one .pos beside the table whose
// records cover the trace times (the table's, else trace 0's of the radar data file) and hold those
// fixes, else LAYER.pos all the same. Its name, to read as if named, or "" when there are none or
// several; map says which was taken and why, or why none was.
std::string find_gps_log(const std::string& layer, SurveyMap& map);

// What reading a GPS log (read_named_log) puts into a map, from one into another: a site's one GPS
// log, read once for all its profiles.
void copy_gps_log(const SurveyMap& from, SurveyMap& to);
