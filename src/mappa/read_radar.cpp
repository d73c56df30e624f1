// The radar data file, as far as the check needs it: stamps only, trace 0's and those that tell
// which trace length was answered.
#include <algorithm>

#include "formats/radar_file.h"
#include "formats/radar_stamps.h"
#include "mappa/read_radar.h"
#include "os/files.h"

namespace {

constexpr int64_t kMostStampsRead = 2000;  // the table's stamps compared for each length, evenly over its picks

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
    radar.first_known = radar_stamp_at(fd, size, 1024, 0, radar.first);
    std::vector<const Pick*> sample;
    size_t every = std::max<size_t>(1, map.picks.size() / kMostStampsRead);
    for (size_t i = 0; i < map.picks.size(); i += every)
        if (map.picks[i].readable && map.picks[i].trace_known) sample.push_back(&map.picks[i]);
    const bool stop_timed = map.log_stop_numbers >= 5 && map.log_stop_trace_known;
    const int64_t stop_trace = stop_timed ? map.log_stop_trace : 0;
    int ordered = 0, ordered_count = 0, table = 0, table_count = 0;
    for (int length : kTraceLengths) {
        if (runs_in_order(fd, size, length)) { ordered = length; ++ordered_count; }
        bool same = true;
        int64_t compared = 0;
        int s[4];
        for (const Pick* p : sample) {
            if (!radar_stamp_at(fd, size, length, p->trace, s)) continue;  // beyond the end: the stamp before stays
            ++compared;
            for (int i = 0; i < 4; ++i) same = same && s[i] == p->stamp[i];
            if (!same) break;
        }
        if (same && stop_timed && radar_stamp_at(fd, size, length, stop_trace, s)) {
            ++compared;
            for (int i = 0; i < 4; ++i) same = same && s[i] == map.log_stop_time[i];
        }
        if (same && compared > 0) { table = length; ++table_count; }
    }
    radar.ordered_length = ordered_count == 1 ? ordered : 0;
    radar.table_length = table_count == 1 ? table : 0;
    file_close(fd);
}

