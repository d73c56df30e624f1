#include "formats/radar_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/files.h"
#include "run/console.h"
#include "run/end_run.h"

namespace {

constexpr size_t kBlockBytes = 1 << 16;
constexpr int64_t kBlockBehind = 1 << 14;  // traces a little before the last one are in the block too

// Reads want bytes at offset through the block read ahead: the bytes a read at offset would give,
// fewer at the end of the file; -1 on a read error. A block that cannot be read leaves the read to
// the bytes asked for alone, so a read error stands exactly where it did.
long read_through_block(ConversionRun& run, unsigned char* dst, size_t want, int64_t offset) {
    RadarBlock& b = run.bin_block;
    auto holds = [&] {
        return b.start >= 0 && offset >= b.start &&
               (b.at_end || offset + static_cast<int64_t>(want) <= b.start + static_cast<int64_t>(b.len));
    };
    if (!holds()) {
        int64_t start = offset > kBlockBehind ? (offset - kBlockBehind) & ~int64_t{4095} : 0;
        b.bytes.resize(kBlockBytes);
        long got = file_read_at(run.FicheroBIN, b.bytes.data(), kBlockBytes, start);
        b.start = got < 0 ? -1 : start;
        b.len = got < 0 ? 0 : static_cast<size_t>(got);
        b.at_end = got >= 0 && b.len < kBlockBytes;
        if (!holds()) return file_read_at(run.FicheroBIN, dst, want, offset);
    }
    int64_t in_block = b.start + static_cast<int64_t>(b.len) - offset;
    size_t n = in_block <= 0 ? 0 : std::min(want, static_cast<size_t>(in_block));
    if (n > 0) std::memcpy(dst, b.bytes.data() + (offset - b.start), n);
    return static_cast<long>(n);
}

void read_stamp_at(ConversionRun& run, int64_t offset) {
    FileInHand reading(run.nom_file);
    unsigned char bytes[ltempo];
    long got = read_through_block(run, bytes, ltempo, offset);
    if (got < 0) {
        write_text<"Read Failed.\n">();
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
        write_text<"Error Opening File %s\n">(run.nom_file);
        end_run(1);
    }
    note_file_opened(run.nom_file);
}

void read_first_stamp(ConversionRun& run) {
    read_stamp_at(run, kRadarHeaderBytes);
    move_cursor(0, 14);
    write_text<"\nInizio file dati %2i">(run.tempo[0]);
    write_text<":%2i">(run.tempo[1]);
    write_text<":%2i">(run.tempo[2]);
    write_text<":%2i ">(run.tempo[3]);
}

void read_stamp(ConversionRun& run, double n) {
    int64_t offset = stamp_offset(run.lungbin, n);
    if (offset >= 0) read_stamp_at(run, offset);
}
