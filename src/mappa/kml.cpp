// LAYER.kml for Google Earth and the like: a placemark for each pick with a position, a style for
// each layer and one for the doubtful picks, and the track. Written by hand (it is small), so that the
// Windows build writes the same bytes.
#include <cmath>

#include "gnss/gnss_fix.h"
#include "mappa/geojson.h"
#include "mappa/kml.h"
#include "mappa/plan_geometry.h"
#include "textio/format.h"

namespace {

constexpr size_t kColours = kLayerColours;

// A layer's colour of the page, as KML writes it: alpha, blue, green, red.
std::string kml_colour(size_t layer) {
    const char* rgb = kLayerColour[layer % kColours];  // "#rrggbb"
    return std::string("ff") + rgb[5] + rgb[6] + rgb[3] + rgb[4] + rgb[1] + rgb[2];
}

void text(std::string& out, const std::string& t) { append_markup_text(out, t); }

// Two digits of a part of a date or a time.
void two_digits(std::string& out, int64_t v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

// A day (days from 1 March of year 0) as xsd:dateTime's date and its "T" (H. Hinnant's
// civil_from_days, in integers).
std::string day_text(int64_t day) {
    int64_t y;
    int m, d;
    civil_from_days(day, y, m, d);
    std::string out = format<"%d-">(y);
    if (out.size() < 5) out.insert(0, 5 - out.size(), '0');
    two_digits(out, m);
    out += '-';
    two_digits(out, d);
    return out + 'T';
}

// The date and time of a log time (seconds from 1 March of year 0), as xsd:dateTime without a
// zone: the log's own clock.
std::string date_time(double time) {
    if (!std::isfinite(time) || time < 0 || time > 4e11) return "";
    return day_text(static_cast<int64_t>(std::floor(time / 86400))) + clock_text(time);
}

}  // namespace

std::string kml_begin(const SurveyMap& map, const std::string& title) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                      "<Document>\n<name>Profilo ";
    text(out, title);
    out += "</name>\n";
    for (size_t l = 0; l < map.layers.size() && l < kColours; ++l)
        out += format<"<Style id=\"strato-%d\"><IconStyle><color>%s</color><scale>0.7</scale></IconStyle></Style>\n">(
            static_cast<int64_t>(l + 1), kml_colour(l));
    out += "<Style id=\"dubbio\"><IconStyle><color>ff0000ff</color><scale>1.1</scale></IconStyle></Style>\n"
           "<Style id=\"traccia\"><LineStyle><color>ff888888</color><width>2</width></LineStyle></Style>\n";
    return out;
}

// A placemark for a pick with a position, named by its trace number and layer, in the layer's
// style or the doubtful picks', with its time stamp when the log is dated: in UTC where the log's
// header gives its shift from UTC, else on the log's own clock.
void kml_placemark(FormatSink& out, const SurveyMap& map, const TableLine& t, const Pick& p, const PickValues& v) {
    if (!p.placed) return;
    // The line's own layer: beyond the layers told apart, they share the last one's style alone.
    // Its texts are escaped one by one, as they were joined: they meet at a blank.
    format_to<"<Placemark><name>">(out);
    put_markup_text(out, trace_text(p));
    format_to<" ">(out);
    if (t.fields.size() >= 2) put_markup_text(out, t.fields[1]);
    format_to<"</name><description>riga %ld, ore %s">(out, p.line, clock_text(p.clock()));
    const std::vector<std::string_view>& fields = t.fields;
    if (fields.size() >= 4) {
        format_to<", ">(out);
        put_markup_text(out, field_name(map, 3, fields.size()));
        format_to<" ">(out);
        put_markup_text(out, fields[3]);
    }
    if (p.doubt != Doubt::none) format_to<", controllo: %s">(out, doubt_word(p.doubt));
    if (p.doubt != Doubt::none && p.off_metres >= 0 && p.off_metres < 1e12f)
        format_to<", a %.2f m dal registro GPS">(out, p.off_metres);
    format_to<"</description>">(out);
    char instant[32];
    if (map.dated && p.timed && map.utc_known) {
        const size_t n = utc_instant(map, p.time, instant);
        if (n > 0) format_to<"<TimeStamp><when>%s</when></TimeStamp>">(out, std::string_view(instant, n));
    } else if (map.dated && p.timed) {
        const std::string when = date_time(p.time);
        if (!when.empty()) format_to<"<TimeStamp><when>%s</when></TimeStamp>">(out, when);
    }
    if (p.doubt != Doubt::none) format_to<"<styleUrl>#dubbio</styleUrl>">(out);
    else format_to<"<styleUrl>#strato-%d</styleUrl>">(out, static_cast<int64_t>(p.layer % kColours + 1));
    if (map.options.offset_given && v.place.from_track)
        format_to<"<Point><coordinates>%.9f,%.9f</coordinates></Point></Placemark>\n">(out, v.place.lon, v.place.lat);
    else
        format_to<"<Point><coordinates>%s,%s</coordinates></Point></Placemark>\n">(out, t.column[kLog], t.column[kLat]);
}

std::string kml_track(const SurveyMap& map) {
    std::string out, track;
    size_t points = 0;
    for (size_t i = 0; i < map.log.size(); ++i) {
        if (!on_track(map, i)) continue;
        track += format<"%.9f,%.9f ">(map.log[i].lon, map.log[i].lat);
        ++points;
    }
    if (points >= 2) {
        track.pop_back();
        out += "<Placemark><name>traccia GPS</name><styleUrl>#traccia</styleUrl><LineString><tessellate>1</tessellate>"
               "<coordinates>" + track + "</coordinates></LineString></Placemark>\n";
    }
    return out;
}

std::string kml_end(const SurveyMap& map) { return kml_track(map) + "</Document>\n</kml>\n"; }

std::string site_kml_begin(const std::string& title) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                      "<Document>\n<name>Sito ";
    text(out, title);
    out += "</name>\n";
    for (size_t l = 0; l < kColours; ++l)
        out += format<"<Style id=\"strato-%d\"><IconStyle><color>%s</color><scale>0.7</scale></IconStyle></Style>\n">(
            static_cast<int64_t>(l + 1), kml_colour(l));
    out += "<Style id=\"dubbio\"><IconStyle><color>ff0000ff</color><scale>1.1</scale></IconStyle></Style>\n"
           "<Style id=\"traccia\"><LineStyle><color>ff888888</color><width>2</width></LineStyle></Style>\n";
    return out;
}

std::string site_kml_folder(const std::string& profile) {
    std::string out = "<Folder><name>profilo_";
    text(out, profile);
    return out + "</name>\n";
}
