#include "formats/radar_file.h"

#include <cmath>

#include "platform/files.h"
#include "run/console.h"
#include "run/end_run.h"

namespace {

void read_stamp_at(ConversionRun& run, int64_t offset) {
    unsigned char bytes[4];
    size_t want = run.ltempo > 0 && run.ltempo < 4 ? static_cast<size_t>(run.ltempo) : 4;
    long got = file_read_at(run.FicheroBIN, bytes, want, offset);
    if (got < 0) {
        write_text("Read Failed.\n");
        end_run(1);
    }
    for (long i = 0; i < got; ++i) run.tempo[i] = static_cast<int8_t>(bytes[i]);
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
    run.FicheroBIN = file_open_read(run.nom_file);
    if (run.FicheroBIN == kNoFile) {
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
