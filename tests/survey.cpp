/*
 * Makes the input files of a test survey from counters, so that a test can work out the values it
 * expects; gps_log builds its lines through gps_record.
 */
#include "survey.h"

#include <cstdio>

void Survey::radar(int lungbin, long traces, const std::map<long, std::array<int, 4>>& stamps,
                   const std::string& name) const {
    dir.write(name, radar_file(lungbin, traces, stamps));
}

void Survey::layer(const std::string& data, const std::string& header, const std::string& name) const {
    std::string text;
    for (int i = 1; i <= 10; ++i) text += "preamble line " + std::to_string(i) + "\n";
    dir.write(name, text + header + data);
}

std::string gps_record(int k, int hh, int mm, int ss) {
    char buf[200];
    // Steps of 1/256 are exact in eight decimals: k = 1 gives 45.00390625.
    std::snprintf(buf, sizeof buf, "%.8f,%.8f,%d.0,%d.0,%d.0,12/05/2024,%d:%02d:%02d\n", 45 + k / 256.0, 9 + k / 256.0,
                  500000 + 10 * k, 5000000 + 10 * k, 100 + k, hh, mm, ss);
    return buf;
}

std::string gps_log(int hh, int mm, int ss, int count, int step) {
    std::string text = "lat,lon,x,y,alt,date,time\n";
    int t = hh * 3600 + mm * 60 + ss;
    // Past midnight the time wraps, 86400 s giving 0:00:00, while the date stays.
    for (int k = 0; k < count; ++k, t += step) text += gps_record(k, t / 3600 % 24, t / 60 % 60, t % 60);
    return text;
}

std::string with_checksum(const std::string& body) {
    unsigned sum = 0;
    // The cast keeps a negative char from setting higher bits, so sum fits two hex digits; body A
    // gives *41.
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}
