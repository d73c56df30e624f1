// The names and words every part of laygps-mappa shares: the added columns, the layers' colours,
// the doubts' words, the fields' names, a time of the day and a file's name.
#include <cmath>

#include "mappa/survey_map.h"

const char* const kColumnNames[kAddedColumns] = {"ora", "min",     "sec", "hsec",    "xutm",
                                                 "yutm", "lat", "log", "gps_alt", "x(m)"};

const char* const kLayerColour[kLayerColours] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                                 "#9467bd", "#8c564b", "#e377c2", "#17becf"};

namespace {
void keep_going() {}
}  // namespace
void (*stop_if_interrupted)() = keep_going;

const char* doubt_word(Doubt d) {
    switch (d) {
        case Doubt::none: return "";
        case Doubt::unreadable: return "illeggibile";
        case Doubt::not_a_number: return "nonnumerica";
        case Doubt::impossible: return "impossibile";
        case Doubt::bad_time: return "oraimpossibile";
        case Doubt::outside: return "fuori";
        case Doubt::outage: return "lacuna";
        case Doubt::deviation: return "scarto";
        case Doubt::off_scale: return "fuoriscala";
    }
    return "";
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

std::string trace_text(const Pick& p) { return p.trace_known ? std::to_string(p.trace) : std::string("?"); }

std::string without_extension(const std::string& path, const char* const* extensions) {
    for (; *extensions; ++extensions) {
        std::string e = *extensions;
        if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
            return path.substr(0, path.size() - e.size());
    }
    return path;
}

bool map_can_show(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180 && !(latitude == 0 && longitude == 0);
}

bool under_header_name(const SurveyMap& map, size_t k, size_t n) {
    return map.names.size() == n && k < n && !map.names[k].empty();
}

std::string field_name(const SurveyMap& map, size_t k, size_t n) {
    if (under_header_name(map, k, n)) return map.names[k];
    return "campo" + std::to_string(k + 1);
}

bool column_numeric(const SurveyMap& map, size_t k, size_t n) {
    const std::vector<bool>& kinds = under_header_name(map, k, n) ? map.named_numeric : map.campo_numeric;
    return k < kinds.size() && kinds[k];
}

std::string clock_text(double seconds) {
    constexpr double kDay = 86400;
    if (!std::isfinite(seconds)) return "--:--:--";
    double in_day = std::fmod(std::floor(seconds), kDay);
    if (in_day < 0) in_day += kDay;
    int s = static_cast<int>(in_day);
    const int parts[3] = {s / 3600, s / 60 % 60, s % 60};
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text += ':';
        text += static_cast<char>('0' + parts[i] / 10);
        text += static_cast<char>('0' + parts[i] % 10);
    }
    return text;
}
