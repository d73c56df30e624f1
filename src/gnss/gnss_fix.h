// A fix of a receiver's log, as every reader of the logs gives it, whatever the log's own form:
// the time in full, the position, the altitude the log gives, and the quality on one scale.
#pragma once

#include <cstdint>
#include <string_view>

// The kinds of fix, from none to the best, each "this or better" when a least one is asked for.
enum class Quality : uint8_t { none, gps, dgps, rtk_float, rtk };
constexpr int kQualities = 5;
// The option's word for a quality ("gps", "dgps", "float", "rtk"); "nessuna" for none.
const char* quality_word(Quality q);
// The quality a word names; false when it names none.
bool quality_of_word(const char* word, Quality& q);

// Microseconds: a log's times are counted in them, from 1 March of year 0.
constexpr int64_t kMicro = 1000000;
constexpr int64_t kDayMicros = 86400 * kMicro;

struct GnssFix {
    int64_t time = 0;              // microseconds from 1 March of year 0
    double lat = 0, lon = 0;       // degrees, north and east positive
    double alt = 0;                // metres, as the log gives it (NMEA: above the geoid)
    double x = 0, y = 0;           // map coordinates, where the log has them (a .pos)
    Quality quality = Quality::gps;
};

// Days from 1 March of year 0 to a date of the proleptic Gregorian calendar, and back
// (H. Hinnant's days_from_civil and civil_from_days, in integers).
int64_t days_from_civil(int64_t year, int month, int day);
void civil_from_days(int64_t days, int64_t& year, int& month, int& day);
// Whether day/month/year is a date of the calendar.
bool is_date(int64_t year, int month, int day);

// The forms a date is written in by the logs and the options: day/month/year (a .pos, --data),
// year/month/day (an RTK solution), ddmmyy (NMEA's RMC, IGC's HFDTE: 80 to 99 the 1900s, the rest
// the 2000s) and yyyy-mm-dd (GPX).
enum class DateForm : uint8_t { dmy, ymd, ddmmyy, iso };
// The day (days_from_civil) of a date written in a form; false when the text is no date of the
// calendar, years 1 to 9999.
bool date_of_text(std::string_view text, DateForm form, int64_t& day);
