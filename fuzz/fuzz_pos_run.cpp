// Fuzz target: laygps-pos's passes over any bytes, as a receiver's log: telling its kind, its
// dates, its fixes and its zone, then writing the record of every whole second into the null
// device. The first byte chooses the options (a date given, a zone forced, the least quality, the
// longest outage bridged, one day kept, a clock shift). Every run must end soon: the Makefile gives this target a short time
// limit per input, so that a loop walking a gap second by second shows at once.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pos/pos_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    PosJob job;
    job.log_name = "rover.log";
    job.out_name = "rover.pos";
    job.report_name = "rover-pos.txt";
    job.out_given = options & 1;
    if (options & 2) {
        job.date_given = true;
        job.date_day = days_from_civil(2024, 5, 12);
    }
    if (options & 4) {
        job.zone_forced = true;
        job.zone = UtmZone{32, true};
    }
    job.least = static_cast<Quality>(1 + (options >> 3) % 4);
    job.bridge = (options & 0x20 ? 3600 : 600) * kMicro;
    if (options & 0x40) {
        job.day_given = true;
        job.day_kept = days_from_civil(2024, 5, 12);
    }
    if (options & 0x80) job.shift = -(5 * 3600 + 30 * 60) * kMicro;
    log_open_memory(job.reader, bytes);
    std::string message;
    if (!survey_log(job, message)) {
        if (message.empty() || message.back() != '\n') std::abort();  // every refusal is one whole line
        return 0;
    }
    int fd = ::open("/dev/null", O_WRONLY);
    if (fd < 0) std::abort();
    OutStream out;
    os_open_fd(out, fd, "null", true);
    if (!write_records(job, out, message) && (message.empty() || message.back() != '\n')) std::abort();
    os_close(out);
    if (job.records < 0 || (job.fixes > 0 && job.last < job.first)) std::abort();
    report_lines(job, true);
    return 0;
}
