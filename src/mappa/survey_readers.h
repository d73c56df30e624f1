// The readers of laygps-mappa's other inputs, beside the output table's: the GPS log as the check
// reads it, and the radar data file's stamps.
#pragma once

#include <string>

#include "gnss/log_reader.h"
#include "mappa/survey_map.h"

// Reads NAME (the GPS log) into map.log, in time order, with the clocks in the file's order in
// map.log_clocks; nothing when it cannot be opened.
void read_gps_log(const std::string& name, SurveyMap& map);

// Reads the radar data file's first stamp, and which of the usual trace lengths make its stamps
// run in order, and give the table's own stamps (those of its traces, and of the trace the run
// stopped at); nothing when it cannot be opened.
void read_radar(const std::string& name, SurveyMap& map);

// Reads the times of the fixes of the receiver's log that the GPS log's header names (laygps-pos
// writes it), when it is there beside the GPS log, with the header's shift.
void read_receivers_log(SurveyMap& map);

// Reads NAME, given in place of the GPS log, by what it holds: a GPS log under another name as the
// GPS log; a receiver's own log, unshifted, as the check's only truth. The kind it was, unknown
// when it could not be opened or is neither.
LogKind read_log_in_place(const std::string& name, SurveyMap& map);
