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

struct Outage {
    int64_t from = 0, to = 0;  // the kept fixes on either side
    bool bridged = false;
};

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
    std::string radar_name;
    int lungbin = 1024;

    // What the passes found.
    LogReader reader;
    LogKind kind = LogKind::unknown;
    bool dated_by_log = false;
    LogCounts counts_read;             // what the reading kept and dropped
    int64_t fixes = 0;
    int64_t first = 0, last = 0;       // times of the first and the last kept fix
    int64_t step = 0;                  // the log's own step: the median interval between fixes
    double lat_least = 90, lat_most = -90;
    bool beyond = false;               // a fix beyond UTM's latitudes
    GnssFix beyond_fix;
    GnssFix middle;
    std::string zone_why;
    bool project = true;               // easting and northing from latitude and longitude

    // What the writing found.
    int64_t records = 0;
    int64_t far_from_meridian = 0;     // kept fixes more than kUtmWidth from the zone's meridian
    std::vector<Outage> outages;       // the first kMostOutagesListed
    int64_t bridged = 0, bridged_seconds = 0, left = 0, left_seconds = 0, left_longest = 0;
    bool left_across_days = false;     // a gap left whose two fixes are on different days

    // The radar's first trace, when --radar is given.
    bool radar_read = false;
    int8_t stamp[4] = {};
    bool start_minute_found = false;   // a record in the minute the converter's start search needs

    std::vector<std::string> notes;    // warnings for the console and the report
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
// The report's lines, in Italian, the last of them the converter's GPS step to give.
std::vector<std::string> report_lines(const PosJob& job, bool whole);
// Text helpers the report shares with the records.
std::string clock_text_of(int64_t micros);        // hh:mm:ss.s of a time of the day
std::string date_time_text(int64_t time);         // dd/mm/yyyy hh:mm:ss.s
