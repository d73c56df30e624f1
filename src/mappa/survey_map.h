// laygps-mappa: a converted survey on a map, and the check of where every pick really is. What it
// reads of the converter's files and of the GPS log, what the check finds, and the two files it
// writes from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gnss/log_reader.h"
#include "gnss/text_fields.h"  // number_of
#include "textio/text_stream.h"

// The ten columns the converter adds to a layer line, in their order.
constexpr int kAddedColumns = 10;
extern const char* const kColumnNames[kAddedColumns];  // ora, min, sec, hsec, xutm, ...
constexpr int kOra = 0, kMin = 1, kSec = 2, kHsec = 3, kXutm = 4, kYutm = 5, kLat = 6, kLog = 7, kGpsAlt = 8, kXm = 9;

// Why a pick is doubtful: one word each, in the order the check gives them (the first that
// applies). Written as the feature's "controllo".
enum class Doubt : uint8_t {
    none,
    unreadable,    // "illeggibile": the line cannot be read back
    not_a_number,  // "nonnumerica": its position is an infinity or a NaN
    impossible,    // "impossibile": a latitude or longitude out of range, or both 0
    bad_time,      // "oraimpossibile": its trace time cannot be the radar's (out of order, 00:00:00.00)
    outside,       // "fuori": its trace time lies outside the GPS log
    outage,        // "lacuna": its bracketing fixes lie more than twice the log's step apart
    deviation,     // "scarto": the GPS log puts it elsewhere
    off_scale,     // "fuoriscala": far from every other pick (without the GPS log)
};
const char* doubt_word(Doubt d);

// One data line of LAYER.out as read back: its texts, for the files that carry them. It is read
// again for each pass over the table, so that no text is held for the whole table. The texts are
// views of the line the TableReader holds (in its stream's buffer, or its own), good until it reads
// the next.
struct TableLine {
    std::string_view riga;                  // the layer line as it stands (the whole line if unreadable)
    std::vector<std::string_view> fields;   // its fields at every comma (every_field)
    std::string_view column[kAddedColumns]; // each added column's text, blanks trimmed
};

// What the check, the findings and the page keep of one data line: figures and flags, no text;
// 88 bytes, held for every line of the table.
struct Pick {
    int64_t line = 0;                  // its line number in LAYER.out (the header is line 1)
    int64_t trace = 0;                 // the trace number the converter used (trace_known)
    double x = 0, y = 0, lat = 0, lon = 0;  // xutm, yutm, lat, log
    double time = 0;                   // its trace time as the log's times count (timed)
    uint32_t layer = 0;                // index into SurveyMap::layers
    float fix_seconds = 0;             // the matched fix's time, in seconds of the day
    float value = 0;                   // the field after the trace number
    float xm = 0;                      // x(m)
    float off_metres = -1;             // how far the table's position is from the log's; -1: unknown
    int16_t stamp[4] = {};             // the trace's time as the table has it: ora, min, sec, hsec
    Doubt doubt = Doubt::none;
    bool readable : 1 = false;         // the added columns could be read back
    bool placed : 1 = false;           // a latitude and longitude that a map can show
    bool fix_time_known : 1 = false;   // the match log gave the matched fix's time
    bool trace_known : 1 = false;
    bool has_value : 1 = false;        // the field after the trace number is a finite number
    bool timed : 1 = false;            // its trace time lies within the GPS log
    bool wild : 1 = false;             // far from every other pick: left out of the plan's scale
    // The trace's time of the day, from ora, min, sec and hsec.
    double clock() const { return stamp[0] * 3600.0 + stamp[1] * 60.0 + stamp[2] + stamp[3] / 100.0; }
};

// A record of the GPS log as the check reads it: doubles, the seconds with their decimals, the
// date. Its time counts seconds from 1 March of year 0 (the calendar's day 0) when the date is known.
struct LogRecord {
    double lat, lon, x, y, alt;
    double time;         // absolute seconds, in time order after sorting
    int day, month, year;
    bool fractional;     // the seconds had decimals
};

// A record's hour, minute and second as the converter reads them, in the order of the file.
struct LogClock {
    int16_t hh, mm, ss;
};

// The radar data file, when it is there: trace 0's stamp, which every run's start search begins
// from, and what the usual trace lengths make of the stamps.
struct RadarTimes {
    std::string name;                 // "" without the file
    bool first_known = false;         // trace 0's stamp could be read
    int first[4] = {};                // hour, minute, second, hundredths of trace 0
    int ordered_length = 0;           // the one trace length tried whose stamps run in order; 0: none or several
    int table_length = 0;             // the one trace length tried whose stamps are the table's; 0: none or several
};

// A finding of the survey: what the check saw as a whole, with its figures, and what to do.
struct Finding {
    std::string tipo;                            // one word from a fixed list
    std::vector<std::pair<std::string, std::string>> figures;  // name and JSON value
    std::string text;                            // one sentence for the page, Italian
    std::string advice;                          // what the surveyor can do, one short sentence
};

constexpr size_t kMostLayers = 1000;  // layers told apart; the lines of any more share the last
constexpr size_t kMostOfAKind = 100;  // findings of one kind in the GeoJSON and the page; the CSV has all

struct SurveyMap {
    std::string out_name, log_name, pos_name, lay_name;  // the files read ("" for none)
    std::string header;               // the output table's header line
    std::vector<std::string> names;   // the name of each field of a layer line ("" for none)
    std::vector<std::string> layers;  // the layers' names, in order of first appearance
    std::string value_name = "campo4";  // the name of the field after the trace number
    std::vector<bool> named_numeric;  // whether the field under header name k is a numeric column
    std::vector<bool> campo_numeric;  // whether the field called campoK+1 is
    std::vector<Pick> picks;          // every data line
    std::vector<LogRecord> log;       // the GPS log's records, in time order
    std::vector<LogClock> log_clocks; // their clocks in the order of the file
    bool log_plain = false;           // every line of the log is a record with whole seconds: the
                                      // converter reads it as the check does
    RadarTimes radar;
    std::string pos_header;           // the GPS log's first line
    // The header names the receiver's log that laygps-pos made the GPS log from: the log's times
    // are UTC with the header's clock shift added.
    bool utc_known = false;
    int64_t utc_shift = 0;            // that shift, in hundredths of a second
    // No GPS log named: the one taken from beside the table and why, or why none was; each said
    // after "registro GPS non indicato: ".
    std::string pos_taken;            // "preso NAME.pos, che ha il nome della tabella", or ""
    std::string pos_none;             // "accanto alla tabella non c'è alcun file .pos", or ""
    std::vector<std::string> pos_fitting;  // the .pos beside the table that fit, when several
    // The receiver's own log that laygps-pos made the GPS log from, when its header names one and
    // it is there: its fixes, shifted as laygps-pos shifted them, to tell the spans the GPS log
    // bridged and to check every pick against them in full time.
    std::string truth_name;
    std::vector<int64_t> truth_times;    // microseconds from day 0 (the log's times count in seconds)
    std::vector<int32_t> truth_lat, truth_lon;  // in ten-millionths of a degree (1 cm), compact
    bool truth_in_place = false;      // the receiver's log was given in place of the GPS log
    LogKind truth_kind = LogKind::unknown;  // and what kind of log it was
    int64_t lay_lines = -1;           // data lines the converter would convert, -1 without .lay
    bool out_empty = false;           // LAYER.out holds nothing at all
    bool have_log = false;            // the match log was read and belongs to the table
    std::string foreign_log;          // a match log left out: it belongs to another conversion
    int64_t foreign_line = 0;         // its first line that disagrees with the table
    bool log_stopped = false;         // its last line lacks its line end
    int log_stop_numbers = 0;         // the numbers before its "=", 1 or 5
    bool log_stop_fix = false;        // and it holds the first fix
    std::string log_stop_trace;       // the trace it names, by the layer file's number
    int log_stop_time[4] = {};        // and that trace's stamp, when it has one (5 numbers)
    double log_stop_fix_time = 0;     // the fix it was matched to, seconds of the day (log_stop_fix)
    bool dated = false;               // every record of the GPS log has its date
    double step = 0;                  // the GPS log's step in seconds (0: unknown)
    bool map_coordinates = false;     // the log or the table has x and y that are not all 0
    bool span_known = false;          // the picks' times in the log: first and last
    double span_first = 0, span_last = 0;
    double ref_lat = 0, ref_lon = 0;  // the origin of the local metric plan without x and y
    std::vector<Finding> findings;
    bool stopped_early = false;       // the run ended before the layer table did
    int64_t unreadable = 0;           // data lines that could not be read back
    int64_t without_position = 0;     // lines without a position a map can show
};

// Called between lines and between the steps of a run: ends the run at once when it has been
// interrupted (the program sets it; by default it does nothing).
extern void (*stop_if_interrupted)();

// Reading LAYER.out, with its match log in step, one line at a time.
struct TableReader {
    TextStream out, log;
    bool with_log = false;
    float dist = 0;                   // the trace number as the converter carries it from line to line
    int64_t line = 1;
    int64_t disagreement = 0;         // the first match log line that does not name the table's line
    std::string text, log_text, scratch;
    std::string stamp;                // the match log's stamp of a line whose hour is glued to its layer line
};
// As many lines as the table can hold after its header, or a few more: its line ends, counted
// before the data begins to be read, so that the picks are held in one block of their size (not
// grown, with two blocks held while it is copied).
size_t table_lines_at_most(const std::string& out_name);
// Opens the table (past its header) and, when with_log, the match log map.log_name.
bool table_open(TableReader& r, const SurveyMap& map, bool with_log);
// The first pass: the next data line's texts and figures (the layer, the value and the check's
// fields left as they are), and whether the match log's line names it; false at the end.
bool table_next(TableReader& r, TableLine& t, Pick& p);
// The writing pass: the next data line's texts alone, the line's figures known from the first.
bool table_texts(TableReader& r, TableLine& t, const Pick& known);
// After the first pass: whether the match log ends with the cut-short line of a run that stopped
// (then in stop_line); a complete line beyond the table's is a disagreement.
bool table_log_rest(TableReader& r, std::string& stop_line);
void table_close(TableReader& r);
// Whether field k of a line of n fields is a numeric column.
bool column_numeric(const SurveyMap& map, size_t k, size_t n);

// The spacing of single-precision values near a value: what the table's coordinates can hold.
double float_step(double v);
// Metres in a degree of latitude, and of longitude at the equator (a sphere of 6,371 km).
constexpr double kMetresPerDegree = 111194.92664455873;
// The cosine of an angle in degrees with + - x / and sqrt alone (a series after reducing the
// angle to a quarter turn): within 1e-12 of the true value, and the same bytes on every system.
double cos_degrees(double degrees);
// Where the plan draws a position, in metres: x and y when the survey has them, else latitude and
// longitude on a local scale around the survey's middle.
void plan_of(const SurveyMap& map, double lat, double lon, double x, double y, double& px, double& py);
void plan_of(const SurveyMap& map, const Pick& p, double& px, double& py);

// Whether record i of the GPS log belongs to the track that is drawn and written: a position a map
// can show, within the survey's span and a margin (a minute, or ten steps) when the picks have
// times in the log.
bool on_track(const SurveyMap& map, size_t i);

// A path's last part: the file's name without its folders (either slash).
std::string base_name(const std::string& path);
// A pick's trace number as the files write it, "?" when it has none.
std::string trace_text(const Pick& p);
// The layers' colours, in their order, as #rrggbb; the layers after the last take them again.
constexpr int kLayerColours = 8;
extern const char* const kLayerColour[kLayerColours];

// The base name of a path given with or without one of the extensions.
std::string without_extension(const std::string& path, const char* const* extensions);

// Reads LAYER.out, LAYER.log and LAYER.lay when they are there, POS.pos when pos is given, and the
// radar data file BIN.bin (LAYER.bin when bin is empty) when it is there. False, with the name in
// message, when the output table cannot be opened.
bool read_survey(const std::string& layer, const std::string& pos, const std::string& bin, SurveyMap& map,
                 std::string& message);

// Reads the GPS log given as POS by what it holds: POS.pos when it is there (a GPS log, or a
// receiver's log under that name), else POS itself in place of the GPS log.
void read_named_log(const std::string& pos, SurveyMap& map);
// No GPS log named, after read_survey: LAYER.pos when it reads as a file and holds the fixes the
// match log's first lines name (any, when it names none), else the one .pos beside the table whose
// records cover the trace times (the table's, else trace 0's of the radar data file) and hold those
// fixes, else LAYER.pos all the same. Its name, to read as if named, or "" when there are none or
// several; map says which was taken and why, or why none was.
std::string find_gps_log(const std::string& layer, SurveyMap& map);

// Checks every pick against the GPS log (or, without it, against what the table and the match
// log can tell) and gathers the survey's findings.
void check_survey(SurveyMap& map);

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
void geojson_feature(FormatSink& out, const SurveyMap& map, const TableLine& t, const Pick& p, bool first,
                     PropertyNames& names);
std::string geojson_end();
// LAYER-traccia.geojson: the track as a LineString in a collection of its own (a file holds one
// kind of geometry, as a shapefile must); "" when the log gives no track.
std::string track_geojson_text(const SurveyMap& map);
// LAYER.kml: a placemark for each pick with a position, a style for each layer and one for the
// doubtful picks, and the track; written a placemark at a time.
std::string kml_begin(const SurveyMap& map, const std::string& title);
void kml_placemark(FormatSink& out, const SurveyMap& map, const TableLine& t, const Pick& p);
std::string kml_end(const SurveyMap& map);
// The findings the GeoJSON and the page give: at most kMostOfAKind of each kind, then for each kind
// with more a last word of how many more there are.
std::vector<Finding> findings_shown(const SurveyMap& map);
// LAYER-controlli.csv: the findings as a table for a GIS or a spreadsheet, one row each, every
// figure in a column of its own: UTF-8 with a byte order mark, RFC 4180 quoting, CR LF.
std::string findings_csv_text(const SurveyMap& map);
// LAYER-controlli.csvt: the types of the findings table's columns, in GDAL's CSV driver's form (one
// line, "String","Integer",...), so that a GIS reads counts and distances as numbers.
std::string findings_csvt_text(const SurveyMap& map);
// LAYER.html: the findings, the plan view, the profile view and a summary, in one page that needs
// no network.
std::string page_text(const SurveyMap& map, const std::string& title);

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

// The fields of a layer line at every comma, empty ones kept; a final comma ends the last field
// rather than opening an empty one. The second form gives them as views of the line.
std::vector<std::string> every_field(std::string_view line);
void every_field(std::string_view line, std::vector<std::string_view>& fields);
// A position a map can show: a latitude and longitude in range, not both 0.
bool map_can_show(double latitude, double longitude);
// Whether field k (from 0) of a layer line with n fields goes under the header's name; its name,
// the header's or campoK+1.
bool under_header_name(const SurveyMap& map, size_t k, size_t n);
std::string field_name(const SurveyMap& map, size_t k, size_t n);

// A time of the day as hh:mm:ss, from seconds (any value: taken modulo a day, "--:--:--" when not
// finite).
std::string clock_text(double seconds);

// Text as a JSON string's contents: valid UTF-8 whatever the bytes (invalid bytes as U+FFFD),
// quotes, backslashes and control bytes escaped.
void append_json_text(std::string& out, std::string_view text);
void put_json_text(FormatSink& out, std::string_view text);
// True when text is a number as JSON writes one.
bool is_json_number(std::string_view text);
// True when text is a number as JSON writes one without an exponent, and at most 308 digits before
// its point: a number finite as a double, known without converting it.
bool is_plain_json_number(std::string_view text);
