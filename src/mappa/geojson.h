// What geojson.cpp writes: LAYER.geojson and the track's, the findings as the files give them and
// their table (LAYER-controlli.csv and its .csvt); the files of a run, all put in place or none;
// and the texts the writers share: JSON strings and numbers, HTML and XML text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mappa/pick_places.h"
#include "mappa/survey_map.h"
#include "textio/format.h"
#include "textio/text_stream.h"

// LAYER.geojson: an RFC 7946 FeatureCollection of a feature for each data line (geometry null
// where it has no position), each with its "controllo", and the findings as "controlli"; written
// a feature at a time.
std::string geojson_begin(const SurveyMap& map);
// The properties of a line of so many fields as the GeoJSON writes them (",\"name\":", and whether
// numeric), kept from line to line: most lines of a table have as many fields.
struct PropertyNames {
    size_t fields = static_cast<size_t>(-1);
    std::vector<std::string> prefix;
    std::vector<bool> numeric;
};
void geojson_feature(FormatSink& out, const SurveyMap& map, const TableLine& t, const Pick& p, const PickValues& v,
                     bool first, PropertyNames& names);
std::string geojson_end();
// LAYER-traccia.geojson: the track as a LineString in a collection of its own (a file holds one
// kind of geometry, as a shapefile must); "" when the log gives no track.
std::string track_geojson_text(const SurveyMap& map);
// A site's track file's feature of one profile: its track with a last property "profilo"; "" when
// the log gives it no track.
std::string site_track_feature(const SurveyMap& map, const std::string& profile);
// The findings the GeoJSON and the page give: at most kMostOfAKind of each kind, then for each kind
// with more a last word of how many more there are.
std::vector<Finding> findings_shown(const SurveyMap& map);
// LAYER-controlli.csv: the findings as a table for a GIS or a spreadsheet, one row each, every
// figure in a column of its own: UTF-8 with a byte order mark, RFC 4180 quoting, CR LF.
std::string findings_csv_text(const SurveyMap& map);
// LAYER-controlli.csvt: the types of the findings table's columns, in GDAL's CSV driver's form (one
// line, "String","Integer",...), so that a GIS reads counts and distances as numbers.
std::string findings_csvt_text(const SurveyMap& map);
// A site's findings table: every profile's findings, each row after its profile's name in a first
// column "profilo", the figures' columns those of all the profiles; and its types.
std::string site_findings_csv_text(const std::vector<Finding>& findings, const std::vector<std::string>& profiles);
std::string site_findings_csvt_text(const std::vector<Finding>& findings);
// The files of a run, each written beside its name (NAME.part) first, then renamed into place in
// their order: all of them or none.
struct Output {
    std::string path;
    std::string part;     // path + ".part"
    OutStream stream;
    bool open = false;
    bool made = false;        // part was made by this run (and only then is it ever removed)
    bool in_the_way = false;  // not made: a folder, a link or a device stands at part
};
// Creates the temporary file of an output; false when it cannot be.
bool output_open(Output& o, const std::string& path);
bool output_write(Output& o, std::string_view bytes);
// The output's buffer as the formatter's window, for a writer to write into straight; handed back
// by output_window_done, false once a write of the output failed.
FormatSink output_window(Output& o);
bool output_window_done(Output& o, const FormatSink& window);
// Closes every output and renames them into place in their order. On failure, failed names the
// file, and replaced lists those already put in place when a rename failed part way.
bool outputs_finish(std::vector<Output>& outputs, std::string& failed, std::vector<std::string>& replaced);
// Removes the temporary files, on any way out that does not finish.
void outputs_abandon(std::vector<Output>& outputs);

// Text for HTML and XML: valid UTF-8 whatever the bytes, markup characters as entities, control
// bytes as U+FFFD (neither has a place for them).
void append_markup_text(std::string& out, std::string_view text);
void put_markup_text(FormatSink& out, std::string_view text);

// Text as a JSON string's contents: valid UTF-8 whatever the bytes (invalid bytes as U+FFFD),
// quotes, backslashes and control bytes escaped.
void append_json_text(std::string& out, std::string_view text);
void put_json_text(FormatSink& out, std::string_view text);
// A field of a CSV table, quoted when it holds a comma, a quote or a line end (RFC 4180), its bytes
// valid UTF-8 (invalid ones as U+FFFD).
void append_csv_field(std::string& out, const std::string& text);
// True when text is a number as JSON writes one.
bool is_json_number(std::string_view text);
// True when text is a number as JSON writes one without an exponent, and at most 308 digits before
// its point: a number finite as a double, known without converting it.
bool is_plain_json_number(std::string_view text);
