// GPS time and UTC: the leap seconds between them, in one table, with the day it is known to.
#pragma once

#include <cstdint>

// The day (days_from_civil) up to which the table of leap seconds is known: 21 December 2026.
constexpr int64_t kLeapsKnownTo = 740276;
// The day GPS time began, Sunday 6 January 1980 (days_from_civil): the start of GPS week 0.
constexpr int64_t kGpsEpochDay = 723125;

// The seconds GPS time is ahead of UTC from the start of a UTC day (days_from_civil) on.
int gps_minus_utc(int64_t day);
// A GPS time (microseconds from 1 March of year 0, every day of 86400 s) as UTC, with the leap
// count of the UTC instant; false for an instant inside a leap second (23:59:60 UTC), which has no
// place in UTC's count of days of 86400 s.
bool utc_of_gps(int64_t gps, int64_t& utc);
