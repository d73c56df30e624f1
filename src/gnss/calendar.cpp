/*
 * Converts dates to day counts and back, parses written dates, and matches fix qualities to their
 * words. date_of_text splits the text by its form, has is_date refuse impossible dates, and only
 * then counts the days. is_date relies on the two day conversions being exact inverses for real
 * dates.
 */
#include <cstring>

#include "gnss/gnss_fix.h"
#include "gnss/text_fields.h"

namespace {

// Indexed by the value of Quality, so the order must follow the enum.
const char* const kQualityWords[kQualities] = {"nessuna", "gps", "dgps", "float", "rtk"};

}  // namespace

const char* quality_word(Quality q) { return kQualityWords[static_cast<int>(q)]; }

bool quality_of_word(const char* word, Quality& q) {
    // Starting at 1 keeps "nessuna" from being accepted; q is untouched when no word matches.
    for (int i = 1; i < kQualities; ++i) {
        if (std::strcmp(word, kQualityWords[i]) == 0) {
            q = static_cast<Quality>(i);
            return true;
        }
    }
    return false;
}

int64_t days_from_civil(int64_t y, int m, int d) {
    // January and February count with the year before, which puts the leap day last: 29 February
    // 2000 is day 365, from 0, of year 1999.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 gives
    // era -1 and yoe 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

void civil_from_days(int64_t z, int64_t& year, int& month, int& day) {
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // The corrections remove the leap days before dividing: the era's last day, 146096, becomes
    // 145999 and gives year 399, not 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

bool is_date(int64_t year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    int64_t y;
    int m, d;
    civil_from_days(days_from_civil(year, month, day), y, m, d);
    // A day past its month's end comes back changed: 31 April returns as 1 May.
    return y == year && m == month && d == day;
}

namespace {

// Three numbers split at a separator, each of one or more digits.
bool three_numbers(std::string_view text, char separator, int (&v)[3]) {
    for (int i = 0; i < 3; ++i) {
        // The third number takes all the text left, so trailing characters reach small_integer
        // instead of being dropped.
        size_t end = i < 2 ? text.find(separator) : text.size();
        if (end == std::string_view::npos || !small_integer(text.substr(0, end), v[i])) return false;
        text.remove_prefix(i < 2 ? end + 1 : end);
    }
    return true;
}

}  // namespace

bool date_of_text(std::string_view text, DateForm form, int64_t& day) {
    int v[3], y, m, d;
    switch (form) {
        case DateForm::dmy:
            if (!three_numbers(text, '/', v)) return false;
            d = v[0], m = v[1], y = v[2];
            break;
        case DateForm::ymd:
            if (!three_numbers(text, '/', v)) return false;
            y = v[0], m = v[1], d = v[2];
            break;
        case DateForm::iso:
            // The length and dash positions force full-width fields: 2024-3-05 has only 9
            // characters.
            if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !three_numbers(text, '-', v)) return false;
            y = v[0], m = v[1], d = v[2];
            break;
        case DateForm::ddmmyy:
            if (text.size() != 6 || !small_integer(text.substr(0, 2), d) || !small_integer(text.substr(2, 2), m) ||
                !small_integer(text.substr(4, 2), y))
                return false;
            y += y < 80 ? 2000 : 1900;
            break;
        default: return false;
    }
    // The caller's day is written only once the date has passed.
    if (!is_date(y, m, d)) return false;
    day = days_from_civil(y, m, d);
    return true;
}
