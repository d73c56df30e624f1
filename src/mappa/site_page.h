// NOME.html, the page of a site: every profile on one plan with its name, and a table of the
// profiles with their checks and links to their own pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gnss/utm.h"

// What the site's page keeps of a profile once its own files are written: its figures, and its
// picks one in so many, in line order.
struct SiteProfile {
    std::string name;             // the table's base name
    std::string page;             // its page, as the site's page links it
    std::string gps;              // the GPS log it was checked against ("" for none)
    int64_t lines = 0, placed = 0, doubtful = 0, findings = 0;
    std::string kinds;            // its findings' kinds, "lacuna, scarti", or ""
    bool partial = false;         // checked without a GPS log
    std::vector<double> lat, lon; // the picks kept for the plan
    std::vector<bool> doubt;      // and whether each is doubtful
};

// The page, the positions projected onto the site's zone; the section of the layers' surfaces, when
// they were made, under the plan as it is given.
std::string site_page_text(const std::string& title, const std::vector<SiteProfile>& profiles, const UtmZone& zone,
                           std::string_view surfaces = {});
