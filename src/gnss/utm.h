// UTM: the zone of a position, and the projection onto a zone, the same bytes on every system.
#pragma once

struct UtmZone {
    int number = 0;      // 1 to 60
    bool north = true;   // the northern hemisphere: no false northing
};

// The standard zone of a position: six degrees of longitude a zone, with the exceptions of
// south-western Norway (56 to 64 degrees north, 3 to 12 east: zone 32) and Svalbard (72 to 84
// north: zones 31, 33, 35 and 37). The hemisphere is the latitude's sign (the equator north).
UtmZone utm_zone(double lat, double lon);
// "32N", "33S": the zone as the options and the files name it.
void utm_zone_text(const UtmZone& z, char text[4]);
// A zone written as "32N", "33s"; false when the text is none.
bool utm_zone_of_text(const char* text, UtmZone& z);
// The central meridian of a zone, in degrees.
int utm_central_meridian(int zone);
// The longest way from the central meridian, in degrees, that UTM is made for.
constexpr double kUtmWidth = 3.5;
// UTM covers 80 degrees south to 84 north.
constexpr double kUtmNorthmost = 84, kUtmSouthmost = -80;

// Easting and northing on the WGS84 ellipsoid in zone z: the transverse Mercator projection with
// the scale 0.9996, a false easting of 500,000 m and, in the south, a false northing of
// 10,000,000 m. The position need not lie in the zone.
void utm_forward(const UtmZone& z, double lat, double lon, double& easting, double& northing);
