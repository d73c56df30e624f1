// The per-pick table, a row at a time straight into its file's buffer.
#include <cmath>

#include "mappa/geojson.h"
#include "mappa/pick_table.h"

namespace {

constexpr std::string_view kColumns =
    "n_riga,traccia,strato,controllo,scarto_m,lat,lon,fuso,est,nord,distanza_m,istante,profondita_m,quota_suolo_m,"
    "quota_strato_m";
constexpr std::string_view kTypes =
    "\"Integer\",\"Integer\",\"String\",\"String\",\"Real\",\"Real\",\"Real\",\"String\",\"Real\",\"Real\",\"Real\","
    "\"DateTime\",\"Real\",\"Real\",\"Real\"";

// A figure in metres to the millimetre, or an empty field.
void put_metres(FormatSink& out, bool known, double v) {
    if (known && std::fabs(v) < 1e15) format_to<",%.3f">(out, v);
    else format_to<",">(out);
}

// A number of the table that a CSV takes as it stands (digits, a point, a sign; no exponent).
bool plain_number(std::string_view text) { return !text.empty() && is_plain_json_number(text) && text.size() < 40; }

}  // namespace

std::string pick_table_header(bool site) {
    return std::string("\xEF\xBB\xBF") + (site ? "profilo," : "") + std::string(kColumns) + "\r\n";
}

std::string pick_table_types(bool site) { return (site ? "\"String\"," : "") + std::string(kTypes) + "\r\n"; }

std::vector<std::string> pick_table_layers(const SurveyMap& map) {
    std::vector<std::string> names;
    for (const std::string& l : map.layers) {
        names.emplace_back();
        append_csv_field(names.back(), l);
    }
    return names;
}

void pick_table_row(FormatSink& out, const SurveyMap& map, const std::vector<std::string>& layers, const TableLine& t,
                    const Pick& p, const PickValues& v, std::string_view before) {
    format_to<"%s%ld,">(out, before, p.line);
    if (p.trace_known) format_to<"%ld">(out, p.trace);
    format_to<",%s,%s">(out, p.layer < layers.size() ? std::string_view(layers[p.layer]) : std::string_view(),
                        p.doubt == Doubt::none ? "" : doubt_word(p.doubt));
    put_metres(out, p.off_metres >= 0 && p.off_metres < 1e12f, p.off_metres);
    const PickPlace& at = v.place;
    // The table's own values as the table writes them; the track's to the millimetre.
    if (at.known && !at.from_track && plain_number(t.column[kLat]) && plain_number(t.column[kLog]))
        format_to<",%s,%s">(out, t.column[kLat], t.column[kLog]);
    else if (at.known) format_to<",%.9f,%.9f">(out, at.lat, at.lon);
    else format_to<",,">(out);
    // The zone where the track's projection is the program's; the table's own map coordinates are in
    // a zone it does not say.
    if (at.from_track && std::fabs(at.east) < 1e15 && std::fabs(at.north) < 1e15) {
        char zone[4];
        utm_zone_text(map.zone, zone);
        format_to<",%s,%.3f,%.3f">(out, std::string_view(zone), at.east, at.north);
    } else if (at.map_known && plain_number(t.column[kXutm]) && plain_number(t.column[kYutm])) {
        format_to<",,%s,%s">(out, t.column[kXutm], t.column[kYutm]);
    } else if (at.map_known && std::fabs(at.east) < 1e15 && std::fabs(at.north) < 1e15) {
        format_to<",,%.3f,%.3f">(out, at.east, at.north);
    } else {
        format_to<",,,">(out);
    }
    put_metres(out, at.distance_known, at.distance);
    format_to<",%s">(out, v.instant_known ? v.instant : "");
    put_metres(out, v.depth_known, v.depth);
    // Without the track and without an antenna's height, the ground's elevation is the table's
    // gps_alt as it stands.
    if (!at.from_track && !map.options.antenna_given && plain_number(t.column[kGpsAlt]))
        format_to<",%s">(out, t.column[kGpsAlt]);
    else
        put_metres(out, v.ground_known, v.ground);
    put_metres(out, v.layer_known, v.layer);
    format_to<"\r\n">(out);
}
