/*
 * Chooses the UTM zone of a position and converts zones to and from their short text.
 */
#include <cmath>

#include "gnss/utm.h"

UtmZone utm_zone(double lat, double lon) {
    UtmZone z;
    z.north = lat >= 0;
    int ilat = static_cast<int>(std::floor(lat));
    // fmod keeps the sign of lon and leaves less than a full turn, so one shift is enough: 190
    // becomes -170.
    double reduced = std::fmod(lon, 360.0);
    if (reduced < -180) reduced += 360;
    if (reduced >= 180) reduced -= 360;
    int ilon = static_cast<int>(std::floor(reduced));  // -180 to 179
    // Adding 186 keeps the dividend positive, so -180 gives zone 1 and 179 gives 365 / 6 = 60.
    z.number = (ilon + 186) / 6;
    // Norway's rule widens zone 32 down to 3 degrees. Svalbard's zones change at 9, 21 and 33
    // degrees: 20 gives 203 / 12 = 16, so zone 33.
    if (ilat >= 56 && ilat < 64 && z.number == 31 && ilon >= 3) z.number = 32;       // Norway
    else if (ilat >= 72 && ilat <= 84 && ilon >= 0 && ilon < 42) z.number = 2 * ((ilon + 183) / 12) + 1;  // Svalbard
    return z;
}

void utm_zone_text(const UtmZone& z, char text[4]) {
    int i = 0;
    if (z.number >= 10) text[i++] = static_cast<char>('0' + z.number / 10);
    text[i++] = static_cast<char>('0' + z.number % 10);
    text[i++] = z.north ? 'N' : 'S';
    text[i] = 0;
}

bool utm_zone_of_text(const char* text, UtmZone& z) {
    int n = 0, digits = 0;
    for (; *text >= '0' && *text <= '9' && digits < 3; ++text, ++digits) n = n * 10 + (*text - '0');
    if (digits == 0 || n < 1 || n > 60) return false;
    char h = *text++;
    if (*text != 0) return false;
    if (h == 'N' || h == 'n') z.north = true;
    else if (h == 'S' || h == 's') z.north = false;
    else return false;
    z.number = n;
    return true;
}

int utm_central_meridian(int zone) { return 6 * zone - 183; }
