// Fuzz target: laygps-mappa's reading of a converted survey. The input is split at the first two
// 0x00 bytes into the output table, the match log and the GPS log, written into a folder of its
// own; the survey is read back, checked against the log, and every file is made in memory. The
// reading must end, every data line must become a feature, and no number that is not finite may
// reach the page's drawing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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
    std::string_view in(reinterpret_cast<const char*>(data), size), part[3];
    for (int i = 0; i < 3; ++i) {
        size_t cut = i < 2 ? in.find('\0') : std::string_view::npos;
        part[i] = in.substr(0, cut);
        in = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    }
    const std::string base = folder() + "/s";
    put(base + ".out", part[0]);
    put(base + ".log", part[1]);
    put(base + ".pos", part[2]);
    SurveyMap map;
    std::string message;
    if (!read_survey(base, base, "", map, message)) std::abort();
    check_survey(map);
    std::string geojson = geojson_begin(map), kml = kml_begin(map, "s");
    TableReader r;
    TableLine t;
    size_t features = 0;
    PropertyNames names;
    if (table_open(r, map, false)) {
        for (; features < map.picks.size() && table_texts(r, t, map.picks[features]); ++features) {
            if (r.line != map.picks[features].line) __builtin_trap();
            geojson_feature(geojson, map, t, map.picks[features], features == 0, names);
            kml_placemark(kml, map, t, map.picks[features]);
        }
        table_close(r);
    }
    if (features != map.picks.size()) __builtin_trap();
    geojson += geojson_end();
    kml += kml_end(map);
    std::string page = page_text(map, "s");
    track_geojson_text(map);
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
