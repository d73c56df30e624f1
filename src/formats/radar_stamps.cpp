/*
 * Tests whether a trace length fits a radar data file by reading stamps at the spacing it implies.
 * runs_in_order samples the traces, gets each stamp through radar_stamp_at, refuses those that are
 * no time of the day, and turns the rest into seconds that must not fall.
 */
#include "formats/radar_stamps.h"

#include <algorithm>
#include <cmath>

#include "formats/radar_file.h"
#include "gnss/midnight.h"
#include "os/files.h"

namespace {

constexpr int64_t kMostStampsRead = 2000;  // stamps read for each length, evenly over the file

}  // namespace

bool radar_stamp_at(int fd, int64_t size, int length, int64_t trace, int stamp[4]) {
    int64_t offset = stamp_offset(static_cast<int16_t>(length), static_cast<double>(trace));
    if (offset < 0 || offset + 4 > size) return false;
    signed char b[4];
    if (file_read_at(fd, b, 4, offset) != 4) return false;
    for (int i = 0; i < 4; ++i) stamp[i] = b[i];
    return true;
}

bool radar_stamp_of_the_day(const int s[4]) {
    // Bytes of 128 and over arrive as negative numbers, hence the lower bounds.
    return s[0] >= 0 && s[0] <= 23 && s[1] >= 0 && s[1] <= 59 && s[2] >= 0 && s[2] <= 59 && s[3] >= 0 && s[3] <= 99;
}

bool runs_in_order(int fd, int64_t size, int length) {
    int64_t traces = (size - kRadarHeaderBytes) / (length + 4);
    if (traces < 2) return false;
    int64_t every = std::max<int64_t>(1, traces / kMostStampsRead);
    double first = 0, previous = 0, day = 0;
    // The last step is shortened so that the last trace is read too: 5,000 traces go by 2 up to
    // 4998, then 4999.
    for (int64_t n = 0; n < traces; n = n + every < traces || n == traces - 1 ? n + every : traces - 1) {
        int s[4];
        if (!radar_stamp_at(fd, size, length, n, s) || !radar_stamp_of_the_day(s)) return false;
        // 00:00:00.00 is a stamp only just after midnight: elsewhere it is the bytes of samples.
        bool zero = s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0;
        // 86280 s is 23:58:00; fmod takes off the day added after midnight.
        if (zero && n > 0 && std::fmod(previous, 86400) < 86280) return false;
        double c = s[0] * 3600.0 + s[1] * 60.0 + s[2] + s[3] / 100.0 + day;
        if (n > 0 && c < previous) {
            bool midnight = days_moved(std::llround(previous * 1e6), std::llround(c * 1e6), kTraceMidnight) > 0;
            if (day > 0 || !midnight) return false;
            day = 86400;
            // After 23:59:59.50, a stamp of 00:00:00.20 counts as 86400.20 s, so later stamps
            // still compare in order.
            c += day;
        }
        if (n == 0) first = c;
        previous = c;
    }
    // Equal neighbours pass above, but one stamp repeated throughout does not.
    return previous > first;
}
