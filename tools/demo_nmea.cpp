// demo_nmea: the receiver's log of the demo survey's walk, as a receiver writes it: NMEA 0183, a GGA
// and an RMC sentence every second, in UTC, an RTK fix throughout. The positions are the demo GPS
// log's, interpolated linearly in time between its records; its times (the radar's clock, an hour
// ahead of UTC) less the hours given. samples/demo/survey.nmea is this tool's output, and a test
// checks that it still is.
// Usage: demo_nmea POS HOURS OUT.nmea   (demo_nmea samples/demo/survey.pos 1 samples/demo/survey.nmea)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Record {
    double lat, lon, alt;
    int day, month, year;
    long second;  // of the day
};

bool read_pos(const char* path, std::vector<Record>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char line[256];
    bool header = true;
    while (std::fgets(line, sizeof line, f)) {
        if (header) {
            header = false;
            continue;
        }
        Record r;
        double x, y;
        int h, m, s;
        if (std::sscanf(line, "%lf,%lf,%lf,%lf,%lf,%d/%d/%d,%d:%d:%d", &r.lat, &r.lon, &x, &y, &r.alt, &r.day, &r.month,
                        &r.year, &h, &m, &s) != 11)
            continue;
        r.second = h * 3600L + m * 60L + s;
        out.push_back(r);
    }
    std::fclose(f);
    return !out.empty();
}

void sentence(FILE* f, const char* body) {
    unsigned sum = 0;
    for (const char* p = body; *p; ++p) sum ^= static_cast<unsigned char>(*p);
    std::fprintf(f, "$%s*%02X\r\n", body, sum);
}

// ddmm.mmmmmmm or dddmm.mmmmmmm, and the hemisphere's letter.
std::string angle(double v, bool lat) {
    const char side = lat ? (v < 0 ? 'S' : 'N') : (v < 0 ? 'W' : 'E');
    v = std::abs(v);
    int degrees = static_cast<int>(v);
    double minutes = (v - degrees) * 60;
    char text[40];
    std::snprintf(text, sizeof text, lat ? "%02d%010.7f,%c" : "%03d%010.7f,%c", degrees, minutes, side);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: demo_nmea POS HOURS OUT.nmea\n");
        return 2;
    }
    std::vector<Record> records;
    if (!read_pos(argv[1], records)) {
        std::fprintf(stderr, "demo_nmea: no records in %s\n", argv[1]);
        return 1;
    }
    const long shift = std::atol(argv[2]) * 3600;
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    char body[200];
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        const Record &a = records[i], &b = records[i + 1];
        const bool last = i + 2 == records.size();
        for (long t = a.second; t < b.second || (last && t == b.second); ++t) {
            const double f = static_cast<double>(t - a.second) / static_cast<double>(b.second - a.second);
            const double lat = a.lat + f * (b.lat - a.lat), lon = a.lon + f * (b.lon - a.lon), alt = a.alt + f * (b.alt - a.alt);
            const long utc = t - shift;  // the walk stays within its day
            const int h = static_cast<int>(utc / 3600), m = static_cast<int>(utc / 60 % 60), s = static_cast<int>(utc % 60);
            std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d.00,%s,%s,4,12,0.8,%.3f,M,47.500,M,1.0,0000", h, m, s,
                          angle(lat, true).c_str(), angle(lon, false).c_str(), alt);
            sentence(out, body);
            std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,A,%s,%s,0.1,45.0,%02d%02d%02d,,,R", h, m, s,
                          angle(lat, true).c_str(), angle(lon, false).c_str(), a.day, a.month, a.year % 100);
            sentence(out, body);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
