// laygps-mappa's record of a converted survey: what it reads of the converter's files and of the
// GPS log, every pick's figures and doubt, the findings; and the few names and words that every
// part of the program shares (the added columns, the fields' names, the doubts' words, a time of
// the day, a file's name). Each part declares its own operations in a header of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gnss/log_reader.h"
#include "gnss/text_fields.h"  // number_of
#include "gnss/utm.h"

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
// 96 bytes, held for every line of the table.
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
    float twt = 0;                     // the two-way time in ns (SurveyMap::twt_field), NaN: none
    float alt = 0;                     // gps_alt as the table has it, NaN: none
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

// What the options ask of every pick: its depth from a velocity and the two-way times, its
// elevations from the GPS antenna's height over the ground, its place moved by the antenna's offset.
struct PickOptions {
    bool velocity_given = false;
    double velocity = 0;        // m/ns
    std::string twt_name;       // the header's field of the two-way times; "" for the first named twt...
    bool antenna_given = false;
    double antenna = 0;         // the GPS antenna's height above the ground, m
    bool offset_given = false;
    double offset = 0;          // how far the GPS antenna rides ahead of the radar's, m (negative: behind)
    double lato = 10;           // the layers' surfaces: the longest side of a triangle kept, m
    double cella = 0.5;         // and the side of their grids' cells asked for, m
};

// The track the picks' places are built on: the receiver's fixes where they are read, else the GPS
// log's records, over the picks' span and some minutes either side, each point projected onto the
// profile's zone by the program, with the track's length up to it.
struct Track {
    bool from_receiver = false;
    std::vector<double> time, east, north, length;
    std::vector<size_t> index;            // each point's record or fix in its source
    double origin = 0;                    // the track's length at the profile's earliest trace time
};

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
    std::vector<double> truth_lat, truth_lon;   // degrees, as the receiver's log gives them
    std::vector<float> truth_alt;     // their altitudes, m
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
    bool log_stop_trace_known = false;  // it names a trace (log_stop_numbers > 0)
    int64_t log_stop_trace = 0;       // that trace, by the layer file's number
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
    PickOptions options;
    int twt_field = -1;               // the layer line's field of the two-way times (-1: none)
    std::string twt_header;           // its name in the header
    UtmZone zone;                     // the zone the places are projected onto
    bool zone_from_header = false;    // the GPS log's header names it
    bool zone_header_far = false;     // the header names a zone far from the survey: its own taken
    Track track;                      // empty without a log of two records or more
    int64_t beyond_track = 0;         // picks the offset moves beyond the track's ends: off the map
};

// Called between lines and between the steps of a run: ends the run at once when it has been
// interrupted (the program sets it; by default it does nothing).
extern void (*stop_if_interrupted)();

// A path's last part: the file's name without its folders (either slash).
std::string base_name(const std::string& path);
// A pick's trace number as the files write it, "?" when it has none.
std::string trace_text(const Pick& p);
// A figure the user gave (a velocity, a length) with as few decimals as it has, to the millionth.
std::string short_decimal(double v);
// The UTC instant of a log time of a GPS log that laygps-pos made from a receiver's log, as
// xsd:dateTime with its hundredths and its zone (YYYY-MM-DDThh:mm:ss.ssZ, the year of four digits
// or more): the log's time less the clock shift its header names, which may move it to another
// day. Its length, 0 for a time that gives none.
size_t utc_instant(const SurveyMap& map, double time, char (&text)[32]);
// The layers' colours, in their order, as #rrggbb; the layers after the last take them again.
constexpr int kLayerColours = 8;
extern const char* const kLayerColour[kLayerColours];

// The base name of a path given with or without one of the extensions.
std::string without_extension(const std::string& path, const char* const* extensions);

// A position a map can show: a latitude and longitude in range, not both 0.
bool map_can_show(double latitude, double longitude);
// Whether field k (from 0) of a layer line with n fields goes under the header's name; its name,
// the header's or campoK+1.
bool under_header_name(const SurveyMap& map, size_t k, size_t n);
std::string field_name(const SurveyMap& map, size_t k, size_t n);
// Whether field k of a line of n fields is a numeric column.
bool column_numeric(const SurveyMap& map, size_t k, size_t n);

// A time of the day as hh:mm:ss, from seconds (any value: taken modulo a day, "--:--:--" when not
// finite).
std::string clock_text(double seconds);
