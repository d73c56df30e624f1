// Deterministic survey site generator: a day's walk with one GPS receiver across an area, along
// profiles half east-west and half north-south in alternating directions, joined by walks between
// them, and for each profile the radar data file and the layer file of two layers (a tilted plane
// and a paraboloid) picked at the exact two-way times of their depths. It writes the receiver's
// NMEA log, makes the GPS log of it with laygps-pos (the radar's clock an hour ahead of UTC) and
// converts each profile with the converter, and returns what every pick truly is.
//
// The walk is laid out in local metres east and north of a base point, made latitude and longitude
// by one fixed linear scale; every plan coordinate of the truths is that latitude and longitude
// projected onto UTM zone 32N by the project's own projection, and every distance is measured there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SitePlan {
    int profiles = 12;          // p01, p02, ...: the first half east-west, the rest north-south
    long traces = 500;          // traces a profile
    int trace_step = 10;        // hundredths of a second from one trace to the next
    double speed = 1.0;         // m/s walked; each profile at 0.85 to 1.15 times it (by the seed)
    double velocita = 0.1;      // m/ns in the ground: twt = 2 * depth / velocita
    double antenna = 1.8;       // the GPS antenna's height above the ground, m
    double offset = 1.2;        // the GPS antenna rides this far ahead of the radar's along the walk, m
    int nmea_rate = 5;          // the receiver's fixes a second (a divisor of 100)
    int lungbin = 512;          // bytes of samples a trace record
    uint64_t seed = 1;          // each line's small shift across, each profile's speed, the amplitudes
    bool truths = true;         // keep every pick's truth (a bench of a million picks need not)
    // The receiver loses its fixes for so many seconds halfway along that profile (0: never), an
    // outage laygps-pos bridges with a straight line: where the walk is straight, exactly.
    int outage_profile = 5;
    int outage_seconds = 10;

    // The surfaces, in UTM metres x, y from the area's centre (SiteTruth::centre_e, centre_n):
    // ground = g0 + gx x + gy y + gc (x² + y²); layer L1 at depth a + b x + c y; layer L2 at depth
    // e + f r², r the distance from (px, py).
    double g0 = 120, gx = 0.07, gy = -0.09, gc = 0.0002;
    double a = 1.2, b = 0.012, c = -0.009;
    double e = 2.5, f = 0.0005, px = -8, py = 6;

    // The programs run on the files; either empty: that step is left out (and the later ones).
    std::string pos_program;        // laygps-pos: day.nmea into day.pos
    std::string converter_program;  // the converter: pNN.bin, pNN.lay and day.pos into pNN.out and pNN.log
};

// One pick: a line of a profile's output table.
struct SitePick {
    int profile = 0;        // 1 for p01
    long line = 0;          // its line in pNN.out, the header being line 1
    int layer = 0;          // 1 (L1) or 2 (L2)
    long trace = 0;
    long stamp = 0;         // the trace's stamp on the radar's clock, hundredths of a second after midnight
    double utc = 0;         // the same instant in UTC, seconds after midnight of SiteTruth's date
    double gps_lat = 0, gps_lon = 0, gps_e = 0, gps_n = 0;          // the GPS antenna at that instant
    double radar_lat = 0, radar_lon = 0, radar_e = 0, radar_n = 0;  // the radar's antenna, offset m behind
    double distance = 0;    // UTM metres walked from the profile's first trace to this one
    double twt = 0;         // the two-way time as printed in pNN.lay, ns
    double depth = 0;       // velocita * twt / 2 of that printed twt
    double ground = 0;      // the ground's elevation under the radar's antenna
    double elevation = 0;   // the layer's: ground - depth
};

struct SiteTruth {
    int year = 2024, month = 5, day = 12;   // the UTC date of the whole walk
    int clock_shift = 3600;                 // the radar's clock less UTC, seconds
    double centre_e = 0, centre_n = 0;      // UTM 32N of the area's centre, the surfaces' origin
    double side = 0;                        // the area's side, m
    std::vector<std::string> names;         // the profiles' base names, p01 ...
    std::vector<long> first_stamp;          // each profile's first trace stamp (radar clock, hundredths)
    long log_begin = 0, log_end = 0;        // the NMEA log's first and last fix, UTC hundredths
    long outage_begin = 0, outage_end = 0;  // no fix from the one to before the other, UTC hundredths
    std::vector<SitePick> picks;            // profile by profile, in the table's order (when plan.truths)
};

// A site of that many profiles and about that many picks in all, for a bench: 50 traces a second
// (a metre in 2 s at the walk's pace), the layers' slopes and curvature scaled to the larger area
// so that their depths stay those of the dozen profiles' site, no truths kept.
SitePlan site_plan_for(int profiles, long picks);

// Writes the site into dir (which must exist): day.nmea, and when the programs are named day.pos
// and its report, and for each profile pNN.bin, pNN.lay and the converter's pNN.out and pNN.log.
// False with the reason in why when a file could not be written or a program did not end well.
bool write_site(const std::string& dir, const SitePlan& plan, SiteTruth& truth, std::string& why);

// The ground's elevation and a layer's depth (1 or 2) at UTM easting e, northing n.
double site_ground(const SitePlan& plan, const SiteTruth& truth, double e, double n);
double site_depth(const SitePlan& plan, const SiteTruth& truth, int layer, double e, double n);
