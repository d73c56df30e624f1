// Fuzz target: laygps-mappa's reading of a converted survey. The input is split at its first five
// 0x00 bytes into the output table, the match log, the GPS log, the layer table, the radar data
// file and a receiver's log called "rover", written into a folder of their own. The receiver's log
// is read where the GPS log's header names it, and in the GPS log's place when that is empty. The
// survey is read back, checked against the logs, and
// every file is made in memory. The reading must end, every data line must become a feature, no
// number that is not finite may reach the page's drawing, every GeoJSON must parse as JSON, and
// the KML and the page's drawings (its SVG) as XML.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <nlohmann/json.hpp>

#include "mappa/geojson.h"
#include "mappa/kml.h"
#include "mappa/page.h"
#include "mappa/read_survey.h"
#include "mappa/read_table.h"
#include "mappa/survey_check.h"
#include "mappa/survey_map.h"

namespace {

void put(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

const std::string& folder() {
    static std::string dir = [] {
        char name[] = "/tmp/fuzz_survey_XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size), part[6];
    for (int i = 0; i < 6; ++i) {
        size_t cut = i < 5 ? in.find('\0') : std::string_view::npos;
        part[i] = in.substr(0, cut);
        in = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    }
    const std::string base = folder() + "/s";
    const std::string rover = folder() + "/rover";
    const std::string paths[6] = {base + ".out", base + ".log", base + ".pos", base + ".lay", base + ".bin", rover};
    for (int i = 0; i < 6; ++i) {
        if (i < 2 || !part[i].empty()) put(paths[i], part[i]);
        else ::unlink(paths[i].c_str());
    }
    SurveyMap map;
    std::string message;
    if (!read_survey(base, part[2].empty() && !part[5].empty() ? rover : base, "", map, message)) std::abort();
    check_survey(map);
    std::string geojson = geojson_begin(map), kml = kml_begin(map, "s");
    TableReader r;
    TableLine t;
    size_t features = 0;
    PropertyNames names;
    if (table_open(r, map, false)) {
        StackWindow feature(append_to_string, &geojson), placemark(append_to_string, &kml);
        for (; features < map.picks.size() && table_texts(r, t, map.picks[features]); ++features) {
            if (r.line != map.picks[features].line) __builtin_trap();
            geojson_feature(feature.sink, map, t, map.picks[features], features == 0, names);
            kml_placemark(placemark.sink, map, t, map.picks[features]);
        }
        feature.finish();
        placemark.finish();
        table_close(r);
    }
    if (features != map.picks.size()) __builtin_trap();
    geojson += geojson_end();
    kml += kml_end(map);
    std::string page = page_text(map, "s");
    std::string track = track_geojson_text(map);
    // The files parse: the GeoJSON as JSON, the KML and each drawing of the page as XML.
    if (!nlohmann::json::accept(geojson) || (!track.empty() && !nlohmann::json::accept(track))) __builtin_trap();
    auto is_xml = [](const std::string& text) {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "s.xml", "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc) return false;
        xmlFreeDoc(doc);
        return true;
    };
    if (!is_xml(kml)) __builtin_trap();
    for (size_t at = page.find("<svg id="); at != std::string::npos; at = page.find("<svg id=", at + 1)) {
        size_t end = page.find("</svg>", at);
        if (end == std::string::npos || !is_xml(page.substr(at, end + 6 - at))) __builtin_trap();
    }
    if (!findings_csv_text(map).starts_with("\xEF\xBB\xBFtipo")) __builtin_trap();
    // Every number the page draws with is finite: its drawing attributes hold digits alone.
    for (const char* attribute : {" cx=\"", " cy=\"", " x=\"", " y=\"", " x1=\"", " y1=\"", " x2=\"", " y2=\"",
                                  " r=\"", " points=\"", " width=\"", " height=\""}) {
        std::string a = attribute;
        for (size_t at = page.find(a); at != std::string::npos; at = page.find(a, at + 1)) {
            size_t end = page.find('"', at + a.size());
            if (end == std::string::npos) __builtin_trap();
            for (size_t i = at + a.size(); i < end; ++i)
                if (std::string_view("0123456789.-, %").find(page[i]) == std::string_view::npos) __builtin_trap();
        }
    }
    return 0;
}
