// laygps-pos: a receiver's log made into a GPS log that the converter's method reads right: one
// record for every whole second, in time order, in one UTM zone, short outages bridged. The job
// record holds what was asked, what the passes over the log found, and what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gnss/log_reader.h"
#include "gnss/log_times.h"
#include "gnss/utm.h"
#include "textio/text_stream.h"

constexpr int64_t kDefaultBridge = 600;    // seconds
constexpr int64_t kMostBridge = 864000;    // seconds: the most --colma takes, ten days
constexpr int64_t kMostBridgeAdvised = 3600;  // seconds: the report never advises bridging more
constexpr size_t kMostOutagesListed = 1000;  // outages named one by one; the rest are counted
// The farthest from the zone's central meridian, in degrees, that a position is projected: the
// 6th-order series stays within 0.012 mm of the exact transverse Mercator there (it passes 1 mm
// at 67.8 degrees, on the equator), as GeographicLib's TransverseMercatorProj -s and -t show.
constexpr double kSeriesWidth = 60;
// GPS weeks were counted in 10 bits: a receiver that lost the count dates its fixes 1024 weeks
// early. A log older than the day the leap seconds' table is known to (kLeapsKnownTo) by more than
// 1024 weeks is named as such.
constexpr int64_t kWeekRolloverDays = 1024 * 7;

constexpr size_t kMostDays = 1000;           // days of a log told apart by their minutes; the rest are counted
constexpr int kDayMinutes = 1440;
constexpr int kMinuteWords = (kDayMinutes + 63) / 64;

struct Outage {
    int64_t from = 0, to = 0;  // the kept fixes on either side
    bool bridged = false;
    bool quality = false;      // it holds fixes dropped for --qualita: never bridged
};

// The minutes of the day in which a log has records: a fix's own, and those between two fixes no
// further apart than --colma that hold no fix dropped for quality (the converter's search compares
// hours and minutes only).
struct DayMinutes {
    uint64_t bits[kMinuteWords] = {};
};
bool minute_held(const DayMinutes& m, int minute);
// A log's days on the radar's clock, in time order, the first kMostDays of them with their minutes.
struct LogDay {
    int64_t day = 0;           // days_from_civil
    DayMinutes minutes;
};
struct LogDays {
    std::vector<LogDay> days;
    int64_t beyond = 0;        // days after the first kMostDays
    int64_t last_minute = -1;  // the last minute marked, counted from year 0
};

// Why the seconds before the first fix are written, or not.
enum class LeadIn : uint8_t {
    written,       // trace 0 at most --colma before the first fix: the start minute and on, at its position
    not_needed,    // the start search's minute is not before the first record
    too_early,     // trace 0 more than --colma before the first fix
    elsewhere,     // trace 0 falls on another day of the log, where the converter goes
    no_time,       // trace 0's stamp is no time of the day
};
struct LeadInPlan {
    LeadIn what = LeadIn::not_needed;
    int64_t trace0 = 0;        // trace 0's time nearest the first fix, on the log's clock (microseconds)
    int64_t from = 0, to = 0;  // the span written: the start minute's first second to the first fix's (seconds)
};

// A place in the pass over the fixes kept, before one of them: the reader's, and the reading
// through --giorno's.
struct KeptPlace {
    LogPlace reader;
    bool kept_any = false, day_over = false;
    GnssFix kept_last;
    int64_t out_of_day = 0;
};
constexpr size_t kMostPlaces = 64;   // places kept in that pass, evenly spread over its fixes

struct PosJob {
    // What was asked.
    std::string log_name, out_name, report_name;
    bool out_given = false;
    bool out_cut = false;              // the default name, cut to the converter's limit
    bool zone_forced = false;
    UtmZone zone;
    int64_t shift = 0;                 // microseconds added to the log's times
    Quality least = Quality::gps;
    int64_t bridge = kDefaultBridge * kMicro;
    bool date_given = false;
    int64_t date_day = 0;
    bool day_given = false;            // --giorno: the fixes of that day kept, on the radar's clock
    int64_t day_kept = 0;
    std::string radar_name;
    int lungbin = 1024;
    bool lungbin_given = false;

    // What the passes found.
    LogReader reader;
    LogKind kind = LogKind::unknown;
    bool dated_by_log = false;
    LogCounts counts_read;             // what the reading kept and dropped
    LogDays log_days;                  // the days of every fix of the log
    LogDays days;                      // the days of the fixes kept
    int64_t out_of_day = 0;            // fixes dropped by --giorno
    int64_t by_quality[kQualities] = {};  // the fixes kept, by quality
    int64_t fixes = 0;
    int64_t first = 0, last = 0;       // times of the first and the last kept fix
    int64_t step = 0;                  // the log's own step: the median interval between fixes
    double lat_least = 90, lat_most = -90;
    bool beyond = false;               // a fix beyond UTM's latitudes
    GnssFix beyond_fix;
    GnssFix middle;
    std::string zone_why;
    std::string height;                // what the altitudes are above, as the header's quota names it, or ""
    bool project = true;               // easting and northing from latitude and longitude

    // What the writing found.
    int64_t records = 0;
    int64_t far_from_meridian = 0;     // kept fixes more than kUtmWidth from the zone's meridian
    std::vector<Outage> outages;       // the first kMostOutagesListed
    int64_t bridged = 0, bridged_seconds = 0, left = 0, left_seconds = 0, left_longest = 0;
    bool left_across_days = false;     // a gap left whose two fixes are on different days
    int64_t quality_gaps = 0, quality_seconds = 0;  // outages of fixes dropped for quality, left
    DayMinutes written_minutes;        // the minutes of the day of the records written
    int64_t lead_records = 0;          // records of the lead-in

    // The radar's first trace, when --radar is given.
    bool radar_read = false;
    int8_t stamp[4] = {};
    std::vector<int> ordered_lengths;  // without --lungbin, the trace lengths tried whose stamps run in order
    LeadInPlan lead;                   // the seconds before the first fix

    std::vector<std::string> notes;    // warnings for the console and the report

    // The reading through --giorno: the last fix kept, and whether the day's fixes are over.
    bool kept_any = false, day_over = false;
    GnssFix kept_last;
    // The places of the pass over the fixes kept, before every place_step-th fix, so that the zone's
    // pass reads from the one nearest before the middle fix rather than from the start.
    std::vector<KeptPlace> places;
    int64_t place_step = 1;
};

// The passes over the log: its kind, its dates, its fixes and their spread, the zone. False when
// the log cannot be made into a GPS log, with the one line that says why in message; false with
// message empty when an interrupt came (checked between fixes).
bool survey_log(PosJob& job, std::string& message);
// Writes the records of every whole second into out, after the header line. False, with the one
// line that says why in message, on a read error of the log, a refusal of its reader, a position
// beyond kSeriesWidth of the meridian, or when no record was written; false with message empty
// when an interrupt came (checked between fixes and between seconds). The write errors are the
// stream's own.
bool write_records(PosJob& job, OutStream& out, std::string& message);
// Whether the span between two kept fixes is a gap left: an outage longer than --colma, or one that
// holds fixes dropped for quality (after_quality, the reader's), whatever its length.
bool gap_left(const PosJob& job, int64_t from, int64_t to, bool after_quality);
// Whether trace 0's stamp is a time of the day; its time of the day in microseconds.
bool trace0_clock(const PosJob& job, int64_t& clock);
// The lead-in that laygps-pos writes, or why none, were the log's times moved by extra microseconds
// more (a shift the report proposes); its times on the log's clock as read, without extra.
LeadInPlan plan_lead_in(const PosJob& job, int64_t extra);
// The report's lines, in Italian, the last of them the converter's GPS step to give.
std::vector<std::string> report_lines(const PosJob& job, bool whole);
// Text helpers the report shares with the records.
std::string clock_text_of(int64_t micros);        // hh:mm:ss.s of a time of the day
std::string date_time_text(int64_t time);         // dd/mm/yyyy hh:mm:ss.s
// The days of a log: dd/mm/yyyy, comma-separated, at most most of them, then how many more.
std::string days_named(const LogDays& d, size_t most);
