// Fuzz target: the readers of receivers' logs over any bytes. Every reading must end, give fixes
// strictly in time order with positions in range, and give the same fixes when read again.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "gnss/log_reader.h"

namespace {

std::vector<GnssFix> read_all(LogReader& r) {
    std::vector<GnssFix> out;
    GnssFix f;
    while (log_next(r, f)) out.push_back(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    LogReader r;
    log_open_memory(r, bytes);
    if (log_sniff(r) == LogKind::unknown) return 0;
    if (log_learn_date(r)) log_keep_dating(r);
    else log_set_date(r, days_from_civil(2024, 5, 12));
    log_rewind(r);
    std::vector<GnssFix> first = read_all(r);
    for (size_t i = 0; i < first.size(); ++i) {
        const GnssFix& f = first[i];
        if (!(f.lat >= -90 && f.lat <= 90 && f.lon >= -180 && f.lon <= 180) || f.quality == Quality::none) std::abort();
        if (i > 0 && f.time <= first[i - 1].time) std::abort();
    }
    log_rewind(r);
    std::vector<GnssFix> again = read_all(r);
    if (again.size() != first.size()) std::abort();
    for (size_t i = 0; i < first.size(); ++i)
        if (again[i].time != first[i].time || again[i].lat != first[i].lat) std::abort();
    Sentence s = nmea_sentence(bytes.substr(0, 4096));
    (void)s;
    return 0;
}
