// Fuzz target: the log reader's blocks. The input is read in place and again through the buffer
// a file's bytes go through, in blocks of 1 to 64 bytes (the first byte chooses), so that lines,
// the skips of lines too long to be of use and GPX pieces meet the edges of blocks. Both readings
// must tell the same kind and give the same fixes and the same counts.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "gnss/log_reader.h"

namespace {

struct Reading {
    LogKind kind;
    std::vector<GnssFix> fixes;
    LogCounts counts;
};

Reading read_all(LogReader& r) {
    Reading out;
    out.kind = log_sniff(r);
    if (log_learn_date(r)) log_keep_dating(r);
    else log_set_date(r, days_from_civil(2024, 5, 12));
    log_rewind(r);
    GnssFix f;
    while (log_next(r, f)) out.fixes.push_back(f);
    out.counts = r.counts;
    return out;
}

bool same_counts(const LogCounts& a, const LogCounts& b) {
    const int64_t x[] = {a.lines, a.sentences, a.checksum, a.no_fix, a.quality, a.repeat, a.backwards, a.unreadable,
                         a.other, a.no_checksum, a.untimed, a.before_gps, a.leap_second, a.zoneless, a.kept};
    const int64_t y[] = {b.lines, b.sentences, b.checksum, b.no_fix, b.quality, b.repeat, b.backwards, b.unreadable,
                         b.other, b.no_checksum, b.untimed, b.before_gps, b.leap_second, b.zoneless, b.kept};
    for (size_t i = 0; i < sizeof x / sizeof x[0]; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t block = 1 + data[0] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    LogReader whole, blocks;
    log_open_memory(whole, bytes);
    log_open_memory_blocks(blocks, bytes, block);
    Reading a = read_all(whole), b = read_all(blocks);
    if (a.kind != b.kind || whole.refusal != blocks.refusal || a.fixes.size() != b.fixes.size() ||
        !same_counts(a.counts, b.counts))
        std::abort();
    for (size_t i = 0; i < a.fixes.size(); ++i)
        if (a.fixes[i].time != b.fixes[i].time || a.fixes[i].lat != b.fixes[i].lat || a.fixes[i].lon != b.fixes[i].lon ||
            a.fixes[i].alt != b.fixes[i].alt || a.fixes[i].quality != b.fixes[i].quality)
            std::abort();
    log_close(blocks);
    return 0;
}
