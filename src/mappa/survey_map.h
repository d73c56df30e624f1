// laygps-mappa: a converted survey on a map. What it reads of the converter's files, and the two
// files it writes from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ten columns the converter adds to a layer line, in their order.
constexpr int kAddedColumns = 10;
extern const char* const kColumnNames[kAddedColumns];  // ora, min, sec, hsec, xutm, ...
constexpr int kOra = 0, kMin = 1, kSec = 2, kHsec = 3, kXutm = 4, kYutm = 5, kLat = 6, kLog = 7, kGpsAlt = 8, kXm = 9;

// One data line of LAYER.out that can be read back.
struct Pick {
    std::string riga;                 // the layer line as it stands
    std::string column[kAddedColumns];  // each added column's text, blanks trimmed
    double value[kAddedColumns] = {};   // and its value
    bool fix_time_known = false;      // the match log gave the matched fix's time
    int fix_seconds = 0;              // that time, in seconds of the day
};

// A fix of the GPS log that parsed whole.
struct TrackFix {
    float lat, longit, utlat, utlongit;
    int seconds;                      // of the day
};

struct SurveyMap {
    std::string out_name, log_name, pos_name;  // the files read ("" for none)
    std::string header;               // the output table's header line
    std::vector<Pick> picks;
    std::vector<TrackFix> track;
    int64_t unreadable = 0;           // data lines that could not be read back
    int64_t without_position = 0;     // lines left out: coordinates not finite, out of range, or both 0
    bool have_log = false;
};

// The base name of a path given with or without one of the extensions.
std::string without_extension(const std::string& path, const char* const* extensions);

// Reads LAYER.out, LAYER.log when there is one, and POS.pos when pos is given. False, with the
// reason in message, when the output table cannot be opened.
bool read_survey(const std::string& layer, const std::string& pos, SurveyMap& map, std::string& message);

// Writes LAYER.geojson: an RFC 7946 FeatureCollection of a Point for each pick and a LineString of
// the track. False when it could not be written.
bool write_geojson(const SurveyMap& map, const std::string& path);

// Writes LAYER.html: the plan view, the gaps, the profile view and a summary, in one page that
// needs no network. False when it could not be written.
bool write_page(const SurveyMap& map, const std::string& title, const std::string& path);

// The fields of a layer line as the converter splits them: runs of commas count as one.
std::vector<std::string> fields_of(const std::string& line);
// The value of a number's text by the program's number rules; false unless the whole text is one.
bool number_of(std::string_view text, double& value);

// Text as a JSON string's contents: valid UTF-8 whatever the bytes (invalid bytes as U+FFFD),
// quotes, backslashes and control bytes escaped.
void append_json_text(std::string& out, const std::string& text);
// True when text is a number as JSON writes one.
bool is_json_number(const std::string& text);

// Writes a file whole through a temporary file beside it, renamed into place: a run that fails
// leaves the old file as it was. False when it could not be written.
bool write_file_whole(const std::string& path, const std::string& bytes);
