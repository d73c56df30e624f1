#include "gnss/gps_time.h"

#include "gnss/gnss_fix.h"

namespace {

// The leap seconds since GPS time began, as the IERS announced them: from the first of each month
// on (after 23:59:60 UTC of the day before), GPS time runs ahead of UTC by so many seconds. Known
// up to kLeapsKnownTo: no leap second is announced after 1 January 2017 (Bulletin C 72, July
// 2026: none at the end of December 2026).
struct Leap {
    int year, month;
    int seconds;
};
constexpr Leap kLeaps[] = {{1981, 7, 1},  {1982, 7, 2},  {1983, 7, 3},  {1985, 7, 4},  {1988, 1, 5},
                           {1990, 1, 6},  {1991, 1, 7},  {1992, 7, 8},  {1993, 7, 9},  {1994, 7, 10},
                           {1996, 1, 11}, {1997, 7, 12}, {1999, 1, 13}, {2006, 1, 14}, {2009, 1, 15},
                           {2012, 7, 16}, {2015, 7, 17}, {2017, 1, 18}};

}  // namespace

int gps_minus_utc(int64_t day) {
    int seconds = 0;
    for (const Leap& l : kLeaps)
        if (day >= days_from_civil(l.year, l.month, 1)) seconds = l.seconds;
    return seconds;
}

bool utc_of_gps(int64_t gps, int64_t& utc) {
    int ahead = 0;
    for (const Leap& l : kLeaps) {
        // 00:00:00 UTC of the leap's day is this GPS time; the second before it is 23:59:60.
        const int64_t after = days_from_civil(l.year, l.month, 1) * kDayMicros + l.seconds * kMicro;
        if (gps < after - kMicro) break;
        if (gps < after) return false;
        ahead = l.seconds;
    }
    utc = gps - ahead * kMicro;
    return true;
}
