#include "formats/position_record.h"

#include "textio/number_scan.h"

namespace {

bool can_begin_number(int c) {
    return is_scan_space(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

// Skips white space and junk lines up to the first character that can begin a number.
template <class Src>
void skip_to_number(Src& in) {
    for (;;) {
        int c = in.get();
        while (is_scan_space(c)) c = in.get();
        if (c == END_OF_DATA) return;
        if (can_begin_number(c)) { in.unget(c); return; }
        while (c != '\n' && c != END_OF_DATA) c = in.get();
        if (c == END_OF_DATA) return;
    }
}

template <class Src>
bool expect(Src& in, char sep) {
    int c = in.get();
    if (c == sep) return true;
    in.unget(c);
    return false;
}

// Flattened: with every read inlined, a view of the stream stays in registers.
template <class Src>
[[gnu::flatten]] FixRead parse_fix_from(Src& in) {
    FixRead r;
    skip_to_number(in);
    float* reals[] = {&r.values.lat, &r.values.longit, &r.values.utlat, &r.values.utlongit, &r.values.ignora8};
    for (int i = 0; i < 5; ++i) {
        if (!scan_real(in, *reals[i])) return r;
        r.set |= static_cast<uint16_t>(1u << i);
        if (!expect(in, ',')) return r;
    }
    int16_t* ints[] = {&r.values.gg, &r.values.mese, &r.values.anno, &r.values.hh, &r.values.mm, &r.values.ss};
    const char seps[] = {'/', '/', ',', ':', ':'};
    for (int i = 0; i < 6; ++i) {
        if (!scan_int16(in, *ints[i])) return r;
        r.set |= static_cast<uint16_t>(1u << (5 + i));
        if (i < 5 && !expect(in, seps[i])) return r;
    }
    return r;
}

}  // namespace

void skip_header_line(TextStream& s) {
    int c;
    do c = ts_getc(s);
    while (c != '\n' && c != END_OF_DATA);
}

FixRead parse_fix(TextStream& s) {
    // A record mostly lies whole in the bytes already read: it is parsed there, and only when that
    // falls short (the bytes end, a 0x1A) is it parsed again through the stream itself.
    StreamSpan span;
    if (ts_span_open(s, span)) {
        StreamSpan local = span;
        FixRead r = parse_fix_from(local);
        if (!local.failed) {
            ts_span_commit(s, local);
            return r;
        }
    }
    StreamSource in{s};
    return parse_fix_from(in);
}

void apply_fix_read(PositionFix& fix, const FixRead& r) {
    const PositionFix& v = r.values;
    if (r.set & 1u << 0) fix.lat = v.lat;
    if (r.set & 1u << 1) fix.longit = v.longit;
    if (r.set & 1u << 2) fix.utlat = v.utlat;
    if (r.set & 1u << 3) fix.utlongit = v.utlongit;
    if (r.set & 1u << 4) fix.ignora8 = v.ignora8;
    if (r.set & 1u << 5) fix.gg = v.gg;
    if (r.set & 1u << 6) fix.mese = v.mese;
    if (r.set & 1u << 7) fix.anno = v.anno;
    if (r.set & 1u << 8) fix.hh = v.hh;
    if (r.set & 1u << 9) fix.mm = v.mm;
    if (r.set & 1u << 10) fix.ss = v.ss;
}
