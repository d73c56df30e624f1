// Each pick's place on the track, in double: the track's points are the receiver's fixes where
// they are read (the GPS log's records are their values at whole seconds), else the GPS log's
// records; each projected once, the track's length summed from point to point. A pick's place is
// interpolated between the two points around its time; moved by the offset, it is the point of the
// track so many metres before along it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "gnss/log_reader.h"
#include "mappa/check_picks.h"
#include "mappa/pick_places.h"
#include "mappa/plan_geometry.h"

namespace {

// Seconds of the track kept either side of the picks' span: room for the offset to reach back.
constexpr double kTrackMargin = 600;
// The least way, in metres, that the track's length counts.
constexpr double kLeastStep = 0.1;

// The source of the track: its times, positions, map coordinates and altitudes by index.
struct Source {
    const SurveyMap& map;
    bool receiver;
    size_t size() const { return receiver ? map.truth_times.size() : map.log.size(); }
    double time(size_t i) const { return receiver ? static_cast<double>(map.truth_times[i]) / 1e6 : map.log[i].time; }
    double lat(size_t i) const { return receiver ? map.truth_lat[i] : map.log[i].lat; }
    double lon(size_t i) const { return receiver ? map.truth_lon[i] : map.log[i].lon; }
    double alt(size_t i) const { return receiver ? map.truth_alt[i] : map.log[i].alt; }
};

Source source_of(const SurveyMap& map) { return Source{map, map.track.from_receiver}; }

bool usable(double lat, double lon) { return std::isfinite(lat) && std::isfinite(lon) && map_can_show(lat, lon); }

// A point between two of the track's, at w of the way from a to b.
struct Between {
    size_t a = 0, b = 0;
    double w = 0;
};

// The two points of the track around a value of one of its rising sequences (its times, its
// lengths), and how far between them it lies; past either end, the end's two.
Between bracketing(const std::vector<double>& v, double at) {
    Between x;
    size_t j = static_cast<size_t>(std::upper_bound(v.begin(), v.end(), at) - v.begin());
    j = std::clamp<size_t>(j, 1, v.size() - 1);
    x.a = j - 1;
    x.b = j;
    const double gap = v[j] - v[j - 1];
    x.w = gap > 0 ? std::clamp((at - v[j - 1]) / gap, 0.0, 1.0) : 0;
    return x;
}

// The track's points around a time, and around a length along it.
Between at_time(const Track& t, double time) { return bracketing(t.time, time); }
Between at_length(const Track& t, double along) { return bracketing(t.length, along); }

double length_at(const Track& t, const Between& x) { return t.length[x.a] + (t.length[x.b] - t.length[x.a]) * x.w; }

double mix(double a, double b, double w) { return a + (b - a) * w; }

// The picks whose time is the radar's, placed in the log: the ones a place is built for.
bool on_the_track(const Pick& p) { return p.timed && p.doubt != Doubt::bad_time; }

}  // namespace

void choose_zone(SurveyMap& map) {
    map.zone = UtmZone{};
    map.zone_from_header = false;
    // The middle placed pick's zone, else the log's middle record's.
    UtmZone own;
    std::vector<size_t> placed;
    for (size_t i = 0; i < map.picks.size(); ++i)
        if (map.picks[i].placed) placed.push_back(i);
    double middle_lon = 0;
    if (!placed.empty()) {
        const Pick& middle = map.picks[placed[placed.size() / 2]];
        own = utm_zone(middle.lat, middle.lon);
        middle_lon = middle.lon;
    } else if (!map.log.empty()) {
        const LogRecord& middle = map.log[map.log.size() / 2];
        if (usable(middle.lat, middle.lon)) {
            own = utm_zone(middle.lat, middle.lon);
            middle_lon = middle.lon;
        }
    }
    const PosHeader h = pos_header_of(map.pos_header);
    UtmZone named;
    if (!map.pos_name.empty() && h.ours && utm_zone_of_text(h.zone.c_str(), named)) {
        // The header's zone, unless the survey lies farther from its central meridian than the next
        // zone's (a zone mistyped with --fuso): its plan metres would then be no metres.
        double away = std::fabs(middle_lon - utm_central_meridian(named.number));
        if (away > 180) away = 360 - away;
        if (own.number == 0 || away <= 9) {
            map.zone = named;
            map.zone_from_header = true;
            return;
        }
        map.zone_header_far = true;
    }
    map.zone = own.number != 0 ? own : UtmZone{32, true};
}

void build_track(SurveyMap& map) {
    Track& t = map.track;
    t = Track{};
    t.from_receiver = map.truth_times.size() >= 2 && map.truth_alt.size() == map.truth_times.size();
    if (!t.from_receiver && map.log.size() < 2) return;
    double first = std::numeric_limits<double>::infinity(), last = -first;
    for (const Pick& p : map.picks)
        if (on_the_track(p)) {
            first = std::min(first, p.time);
            last = std::max(last, p.time);
        }
    if (!(first <= last)) return;
    const Source s = source_of(map);
    size_t from = 0, to = s.size();
    while (from + 1 < to && s.time(from + 1) < first - kTrackMargin) ++from;
    while (to > from + 2 && s.time(to - 2) > last + kTrackMargin) --to;
    // The track's length grows by the way from the last point it grew at, once that is at least
    // kLeastStep: a receiver's fixes at 10 or 20 a second, standing or creeping, scatter by
    // centimetres, and every scatter summed would lengthen the walk.
    double along = 0, anchor_e = 0, anchor_n = 0, anchor_length = 0;
    for (size_t i = from; i < to; ++i) {
        stop_if_interrupted();
        const double lat = s.lat(i), lon = s.lon(i);
        if (!usable(lat, lon)) continue;  // a record a map cannot show is no point of the track
        double e, n;
        utm_forward(map.zone, lat, lon, e, n);
        if (t.east.empty()) {
            anchor_e = e;
            anchor_n = n;
        } else {
            // The square root of the sum (IEEE's, the same bits everywhere; the C libraries' hypot is not).
            const double de = e - anchor_e, dn = n - anchor_n, step = std::sqrt(de * de + dn * dn);
            if (step >= kLeastStep) {
                along = anchor_length + step;
                anchor_length = along;
                anchor_e = e;
                anchor_n = n;
            }
        }
        t.time.push_back(s.time(i));
        t.east.push_back(e);
        t.north.push_back(n);
        t.length.push_back(along);
        t.index.push_back(i);
    }
    if (t.time.size() < 2) {
        t = Track{};
        return;
    }
    t.origin = length_at(t, at_time(t, first));
}

PickPlace place_of(const SurveyMap& map, const Pick& p) {
    PickPlace place;
    const Track& t = map.track;
    if (t.time.size() >= 2 && on_the_track(p) && p.time >= t.time.front() - kOnFix && p.time <= t.time.back() + kOnFix) {
        const Source s = source_of(map);
        Between x = at_time(t, p.time);
        const double offset = map.options.offset_given ? map.options.offset : 0;
        const double along = length_at(t, x);
        // The length walked from the first trace, the same for the antenna's place and the radar's.
        place.distance = along - t.origin;
        place.distance_known = true;
        // Where the track does not reach so far back (or ahead), the radar's place is not known.
        if (offset != 0 && !(along - offset >= t.length.front() && along - offset <= t.length.back())) {
            place.beyond_track = true;
            return place;
        }
        if (offset != 0) x = at_length(t, along - offset);
        const size_t a = t.index[x.a], b = t.index[x.b];
        place.known = place.from_track = place.map_known = true;
        place.lat = mix(s.lat(a), s.lat(b), x.w);
        place.lon = mix(s.lon(a), s.lon(b), x.w);
        place.east = mix(t.east[x.a], t.east[x.b], x.w);
        place.north = mix(t.north[x.a], t.north[x.b], x.w);
        if (map.map_coordinates && !t.from_receiver) {
            place.plan_x = mix(map.log[a].x, map.log[b].x, x.w);
            place.plan_y = mix(map.log[a].y, map.log[b].y, x.w);
        } else {
            place.plan_x = place.east;
            place.plan_y = place.north;
        }
        place.alt = mix(s.alt(a), s.alt(b), x.w);
        place.alt_known = std::isfinite(place.alt);
        return place;
    }
    // Without the track, the table's own values: its map coordinates where it has them, in the
    // zone of the GPS log it was converted with, which is not known here.
    if (!p.placed) return place;
    place.known = true;
    place.lat = p.lat;
    place.lon = p.lon;
    place.map_known = map.map_coordinates && std::isfinite(p.x) && std::isfinite(p.y);
    place.east = place.plan_x = p.x;
    place.north = place.plan_y = p.y;
    place.alt = p.alt;
    place.alt_known = std::isfinite(p.alt);
    return place;
}

PickValues values_of(const SurveyMap& map, const Pick& p, double twt) {
    PickValues v;
    v.place = place_of(map, p);
    // Where the receiver's log is the GPS log's source and every record is dated; four digits of
    // year, as xsd:dateTime's usual form.
    v.instant_known = map.utc_known && map.dated && p.timed && utc_instant(map, p.time, v.instant) == 23;
    if (depths_asked(map) && std::isfinite(twt)) {
        v.depth = map.options.velocity * twt / 2;
        v.depth_known = std::fabs(v.depth) < 1e12;
    }
    if (v.place.alt_known && std::fabs(v.place.alt) < 1e12) {
        v.ground = v.place.alt - map.options.antenna;
        v.ground_known = true;
    }
    if (v.ground_known && v.depth_known) {
        v.layer = v.ground - v.depth;
        v.layer_known = true;
    }
    return v;
}

double twt_of(const SurveyMap& map, const TableLine& t) {
    const size_t k = static_cast<size_t>(map.twt_field);
    double twt;
    if (map.twt_field < 0 || k >= t.fields.size() || !under_header_name(map, k, t.fields.size()) ||
        !number_of(trimmed(t.fields[k]), twt) || !std::isfinite(twt))
        return std::numeric_limits<double>::quiet_NaN();
    return twt;
}

void move_picks(SurveyMap& map) {
    if (!map.options.offset_given || map.track.time.size() < 2) return;
    for (Pick& p : map.picks) {
        if (!p.placed) continue;
        const PickPlace place = place_of(map, p);
        if (place.beyond_track) {
            p.placed = false;  // off the map: it has no place there
            ++map.beyond_track;
            continue;
        }
        if (!place.from_track || !map_can_show(place.lat, place.lon)) continue;
        p.lat = place.lat;
        p.lon = place.lon;
        p.x = place.plan_x;
        p.y = place.plan_y;
    }
}
