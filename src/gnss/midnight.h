// The midnight rule: how a reader that has only the time of the day of each record tells, from the
// time before it, that a day has passed. Every reader of times of the day asks it here, each with
// the thresholds of its own use.
#pragma once

#include <cstdint>

#include "gnss/gnss_fix.h"

// What a clock going back, or far ahead, means to one reader.
struct MidnightRule {
    int64_t back;    // a clock going back by more than this has passed midnight: the next day
    int64_t resent;  // when not 0: a clock in its day's last `resent`, after one in its day's first
                     // `resent` (so more than half a day ahead), is the day before: an epoch sent
                     // again just after midnight
};

// The two thresholds of the clock going back: a log's (a receiver's log, a .pos), half a day; the
// radar's trace times as laygps-mappa reads them back from the output table, 20 hours, since a
// trace length answered wrong reads the stamps from the samples, and those go back by any amount.
constexpr int64_t kLogMidnightBack = kDayMicros / 2;
constexpr int64_t kTraceMidnightBack = 20 * 3600 * kMicro;

// A receiver's log (NMEA, IGC): an epoch more than half a day ahead is later the same day (a long
// pause), unless it is a late epoch of the day before sent again in the first ten minutes.
constexpr MidnightRule kReceiverMidnight{kLogMidnightBack, 10 * 60 * kMicro};
// A .pos read back by laygps-mappa: its records without a date.
constexpr MidnightRule kPosMidnight{kLogMidnightBack, 0};
// Trace times: the radar's stamps in the order of their traces, and the output table's: one falling
// by more than 20 hours has passed midnight; one rising by more than 20 hours is of the day before
// (as days_moved tells, asked the other way round).
constexpr MidnightRule kTraceMidnight{kTraceMidnightBack, 0};

// The days a clock moves on from the one before it (both microseconds of the day, as a rule's
// reader counts them): 1 past a midnight, -1 back to the day before, 0 the same day.
constexpr int days_moved(int64_t previous, int64_t clock, const MidnightRule& rule) {
    if (clock < previous - rule.back) return 1;
    if (rule.resent > 0 && previous < rule.resent && clock >= kDayMicros - rule.resent) return -1;
    return 0;
}
