// laygps-pos: a receiver's log made into a GPS log that the converter's method reads right: one
// record for every whole second, in time order, in one UTM zone, short outages bridged. The job
// record holds what was asked, what the passes over the log found, and what was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gnss/log_reader.h"
#include "gnss/utm.h"
#include "textio/text_stream.h"

// Two kept fixes further apart than this many times the log's own step, and than kLeastOutage,
// are an outage (the same rule as the survey check's).
constexpr int64_t kOutageSteps = 2;
constexpr int64_t kLeastOutage = 2 * kMicro;
constexpr int64_t kDefaultBridge = 600;    // seconds
constexpr size_t kMostOutagesListed = 1000;  // outages named one by one; the rest are counted

struct Outage {
    int64_t from = 0, to = 0;  // the kept fixes on either side
    bool bridged = false;
};

struct PosJob {
    // What was asked.
    std::string log_name, out_name, report_name;
    bool out_given = false;
    bool zone_forced = false;
    UtmZone zone;
    int64_t shift = 0;                 // microseconds added to the log's times
    std::string shift_text = "+00:00:00";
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

    // The radar's first trace, when --radar is given.
    bool radar_read = false;
    int8_t stamp[4] = {};
    bool start_minute_found = false;   // a record in the minute the converter's start search needs

    std::vector<std::string> notes;    // warnings for the console and the report
};

// The passes over the log: its kind, its dates, its fixes and their spread, the zone. False, with
// the message in message, when the log cannot be made into a GPS log.
bool survey_log(PosJob& job, std::string& message);
// Writes the records of every whole second into out, after the header line. False on a read
// error of the log (the write errors are the stream's own).
bool write_records(PosJob& job, OutStream& out);
// The report's lines, in Italian, the last of them the converter's GPS step to give.
std::vector<std::string> report_lines(const PosJob& job, bool whole);
// Text helpers the report shares with the records.
void put_two(std::string& s, int64_t v);          // two digits, zero-padded
std::string clock_text_of(int64_t micros);        // hh:mm:ss.s of a time of the day
std::string date_time_text(int64_t time);         // dd/mm/yyyy hh:mm:ss.s
std::string duration_text(int64_t micros);        // "12 s", "3 min 20 s", "1 h 05 min"
