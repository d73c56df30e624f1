#include "formats/radar_file.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/console.h"
#include "run/end_run.h"

namespace {

void read_stamp_at(ConversionRun& run, int64_t offset) {
    unsigned char bytes[4];
    size_t want = run.ltempo > 0 && run.ltempo < 4 ? static_cast<size_t>(run.ltempo) : 4;
    ssize_t got;
    do {
        got = ::pread(run.FicheroBIN, bytes, want, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        write_text("Read Failed.\n");
        end_run(1);
    }
    for (ssize_t i = 0; i < got; ++i) run.tempo[i] = static_cast<int8_t>(bytes[i]);
}

}  // namespace

int64_t stamp_offset(int16_t lungbin, double n) {
    if (!(n > -1.0 && n < 2147483648.0)) return -1;  // also rejects NaN
    int64_t trace = static_cast<int64_t>(std::trunc(n));
    // The record length is a 16-bit value; the offset itself is computed in 64 bits.
    int16_t record = static_cast<int16_t>(lungbin + 4);
    int64_t offset = kRadarHeaderBytes + trace * record;
    return offset < 0 ? -1 : offset;
}

void open_radar_file(ConversionRun& run) {
    run.FicheroBIN = ::open(run.nom_file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (run.FicheroBIN >= 0 && ::fstat(run.FicheroBIN, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(run.FicheroBIN);  // a folder is no radar data file
        run.FicheroBIN = -1;
    }
    if (run.FicheroBIN < 0) {
        write_text("Error Opening File %s\n", run.nom_file);
        end_run(1);
    }
}

void read_first_stamp(ConversionRun& run) {
    read_stamp_at(run, kRadarHeaderBytes);
    move_cursor(0, 14);
    write_text("\nInizio file dati %2i", run.tempo[0]);
    write_text(":%2i", run.tempo[1]);
    write_text(":%2i", run.tempo[2]);
    write_text(":%2i ", run.tempo[3]);
}

void read_stamp(ConversionRun& run, double n) {
    int64_t offset = stamp_offset(run.lungbin, n);
    if (offset >= 0) read_stamp_at(run, offset);
}
