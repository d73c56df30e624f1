/*
 * Compares seconds within a single minute, using a negative reference second to cross into the
 * next.
 */
#include "matching/search_rules.h"

long double trace_time(const int8_t tempo[4]) { return tempo[2] + tempo[3] / 100.0L; }

int16_t reference_second(int16_t ss, int16_t passo_gps) {
    return ss == 60 - passo_gps ? static_cast<int16_t>(-passo_gps) : ss;
}

bool fix_matches(const PositionFix& fix, int16_t ssold, const int8_t tempo[4], long double t) {
    // With ssold 10 and ss 15, t passes up to 20; a t before ss passes too.
    return fix.hh == tempo[0] && fix.mm == tempo[1] &&
           static_cast<long double>(fix.ss - ssold) >= t - fix.ss;
}
