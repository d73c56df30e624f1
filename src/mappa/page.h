// LAYER.html, the page a surveyor opens: the findings, the plan and the profile.
#pragma once

#include <string>
#include <string_view>

#include "mappa/survey_map.h"

// LAYER.html: the findings, the plan view, the profile view and a summary, in one page that needs
// no network.
// The section of the layers' surfaces, when they were made, goes under the plan as it is given.
std::string page_text(const SurveyMap& map, const std::string& title, std::string_view surfaces = {});
