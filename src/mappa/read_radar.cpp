// The radar data file, as far as the check needs it: stamps only, trace 0's and those that tell
// which trace length was answered.
#include <algorithm>
#include <cmath>

#include "formats/radar_file.h"
#include "gnss/midnight.h"
#include "mappa/survey_readers.h"
#include "os/files.h"

namespace {

// The trace lengths tried on the radar data file: the three the converter's question names, and
// the other usual ones.
constexpr int kTraceLengths[] = {128, 256, 512, 1024, 1280, 2048, 4096};
constexpr int64_t kMostStampsRead = 2000;  // stamps read for each length, evenly over the file

// Trace n's stamp with a trace length; false when the file has no four bytes there.
bool stamp_at(int fd, int64_t size, int length, int64_t trace, int stamp[4]) {
    int64_t offset = stamp_offset(static_cast<int16_t>(length), static_cast<double>(trace));
    if (offset < 0 || offset + 4 > size) return false;
    signed char b[4];
    if (file_read_at(fd, b, 4, offset) != 4) return false;
    for (int i = 0; i < 4; ++i) stamp[i] = b[i];
    return true;
}

bool stamp_of_the_day(const int s[4]) {
    return s[0] >= 0 && s[0] <= 23 && s[1] >= 0 && s[1] <= 59 && s[2] >= 0 && s[2] <= 59 && s[3] >= 0 && s[3] <= 99;
}

// Whether a trace length reads stamps that run in order over the whole file: each a time of the
// day, none going back (but once, across midnight), the last after the first.
bool runs_in_order(int fd, int64_t size, int length) {
    int64_t traces = (size - kRadarHeaderBytes) / (length + 4);
    if (traces < 2) return false;
    int64_t every = std::max<int64_t>(1, traces / kMostStampsRead);
    double first = 0, previous = 0, day = 0;
    for (int64_t n = 0; n < traces; n = n + every < traces || n == traces - 1 ? n + every : traces - 1) {
        int s[4];
        if (!stamp_at(fd, size, length, n, s) || !stamp_of_the_day(s)) return false;
        // 00:00:00.00 is a stamp only just after midnight: elsewhere it is the bytes of samples.
        bool zero = s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0;
        if (zero && n > 0 && std::fmod(previous, 86400) < 86280) return false;
        double c = s[0] * 3600.0 + s[1] * 60.0 + s[2] + s[3] / 100.0 + day;
        if (n > 0 && c < previous) {
            bool midnight = days_moved(std::llround(previous * 1e6), std::llround(c * 1e6), kRadarMidnight) > 0;
            if (day > 0 || !midnight) return false;
            day = 86400;
            c += day;
        }
        if (n == 0) first = c;
        previous = c;
    }
    return previous > first;
}

}  // namespace

// Reads the radar data file's first stamp, and which of the usual trace lengths make its stamps
// run in order, and give the table's own stamps (those of its traces, and of the trace the run
// stopped at).
void read_radar(const std::string& name, SurveyMap& map) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return;
    RadarTimes& radar = map.radar;
    radar.name = name;
    int64_t size = file_size(fd);
    radar.first_known = stamp_at(fd, size, 1024, 0, radar.first);
    std::vector<const Pick*> sample;
    size_t every = std::max<size_t>(1, map.picks.size() / kMostStampsRead);
    for (size_t i = 0; i < map.picks.size(); i += every)
        if (map.picks[i].readable && map.picks[i].trace_known) sample.push_back(&map.picks[i]);
    int64_t stop_trace = 0;
    bool stop_timed = map.log_stop_numbers >= 5 && !map.log_stop_trace.empty();
    if (stop_timed) stop_trace = std::stoll(map.log_stop_trace);
    int ordered = 0, ordered_count = 0, table = 0, table_count = 0;
    for (int length : kTraceLengths) {
        if (runs_in_order(fd, size, length)) { ordered = length; ++ordered_count; }
        bool same = true;
        int64_t compared = 0;
        int s[4];
        for (const Pick* p : sample) {
            if (!stamp_at(fd, size, length, p->trace, s)) continue;  // beyond the end: the stamp before stays
            ++compared;
            for (int i = 0; i < 4; ++i) same = same && s[i] == p->stamp[i];
            if (!same) break;
        }
        if (same && stop_timed && stamp_at(fd, size, length, stop_trace, s)) {
            ++compared;
            for (int i = 0; i < 4; ++i) same = same && s[i] == map.log_stop_time[i];
        }
        if (same && compared > 0) { table = length; ++table_count; }
    }
    radar.ordered_length = ordered_count == 1 ? ordered : 0;
    radar.table_length = table_count == 1 ? table : 0;
    file_close(fd);
}

