// The radar data file's stamps, as far as the check needs them.
#pragma once

#include <string>

#include "mappa/survey_map.h"

// Reads the radar data file's first stamp, and which of the usual trace lengths make its stamps
// run in order, and give the table's own stamps (those of its traces, and of the trace the run
// stopped at); nothing when it cannot be opened.
void read_radar(const std::string& name, SurveyMap& map);
