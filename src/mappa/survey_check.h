// The survey check as a whole: every pick checked against the GPS log (or, without it, against
// what the table and the match log can tell), its place on the plan, and the survey's findings.
#pragma once

#include "mappa/survey_map.h"

// Checks every pick against the GPS log (or, without it, against what the table and the match
// log can tell) and gathers the survey's findings.
void check_survey(SurveyMap& map);
