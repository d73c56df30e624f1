// One record of the position file (GPS log).
#pragma once

#include <cstdint>

struct PositionFix {
    float lat = 0;       // latitude
    float longit = 0;    // longitude
    float utlat = 0;     // first map coordinate
    float utlongit = 0;  // second map coordinate
    float ignora8 = 0;   // GPS altitude
    int16_t gg = 0;      // day
    int16_t mese = 0;    // month
    int16_t anno = 0;    // year
    int16_t hh = 0;      // hour
    int16_t mm = 0;      // minute
    int16_t ss = 0;      // second
};
