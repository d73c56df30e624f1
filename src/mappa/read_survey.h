// Reading a converted survey back: the output table with its match log and layer table, the radar
// data file and the GPS log named.
#pragma once

#include <string>

#include "mappa/survey_map.h"

// Reads LAYER.out, LAYER.log and LAYER.lay when they are there, POS.pos when pos is given, and the
// radar data file BIN.bin (LAYER.bin when bin is empty) when it is there. False, with the name in
// message, when the output table cannot be opened.
bool read_survey(const std::string& layer, const std::string& pos, const std::string& bin, SurveyMap& map,
                 std::string& message);

// Reads the GPS log given as POS by what it holds: POS.pos when it is there (a GPS log, or a
// receiver's log under that name), else POS itself in place of the GPS log.
void read_named_log(const std::string& pos, SurveyMap& map);
