/*
 * Estimates a trace's position from the two fixes left in the run by the search, so fix and fix2
 * must both be filled first.
 */
#include "matching/interpolate.h"

#include "matching/search_rules.h"

namespace {

float between(float c, float c2, long double d, long double w) {
    long double c_ = c;
    return static_cast<float>(((c2 - c_) / d) * w + c_);
}

}  // namespace

void interpolate(ConversionRun& run) {
    // The second-fix step turns second 0 into 60, so fixes at 59 and 0 give d = 1, not -59.
    long double d = run.fix2.ss - run.fix.ss;
    long double w = trace_time(run.tempo) - run.fix.ss;
    run.latn = between(run.fix.lat, run.fix2.lat, d, w);
    run.longitn = between(run.fix.longit, run.fix2.longit, d, w);
    run.utlatn = between(run.fix.utlat, run.fix2.utlat, d, w);
    run.utlongitn = between(run.fix.utlongit, run.fix2.utlongit, d, w);
    run.rate = (static_cast<long double>(run.fix2.lat) - run.fix.lat) / d;
}
