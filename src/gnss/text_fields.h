// The fields of a log's lines as numbers: each field must be the number whole, nothing before or
// after it, read by the program's own scanner so that every system reads the same value.
#pragma once

#include <cstdint>
#include <string_view>

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// The text without the blanks and tabs around it.
std::string_view trimmed(std::string_view s);
// The seven fields of a GPS log's record line, each trimmed: latitude, longitude, x, y, altitude,
// date and time; the time field runs to the end of the line. False with fewer than seven.
bool pos_fields(std::string_view line, std::string_view (&fields)[7]);

// A decimal number: optional sign, digits with at most one point, no exponent, finite.
bool plain_decimal(std::string_view text, double& value);
// A non-negative integer of at most nine digits.
bool small_integer(std::string_view text, int& value);
// A time of the day as hhmmss or hhmmss.s... (NMEA) in microseconds; digits past the sixth decimal
// are dropped.
bool clock_of(std::string_view text, int64_t& micros);
// A time of the day as h:m:s or h:m:s.s... (a .pos) in microseconds.
bool colon_clock_of(std::string_view text, int64_t& micros);

// The numbers of the converter's files (a GPS log's records, the output table, the match log) as
// the converter's own scanner reads them: a number by the program's number rules, as a double, the
// whole text and nothing else; and an integer of at most six digits and its sign, every hour,
// minute or second the converter writes, never an overflow in the seconds made of it.
bool number_of(std::string_view text, double& value);
bool short_integer_of(std::string_view text, int& value);
