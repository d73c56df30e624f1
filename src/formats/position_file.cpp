#include "formats/position_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/number_scan.h"
#include "platform/threads.h"
#include "run/end_run.h"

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

void end_if_read_error(const ConversionRun& run) {
    if (run.stream3.error) end_on_read_error(run.nom_file3);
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

namespace {

// Where a parse of a block left the file: the offset of the next character, as ts_tell gives it.
int64_t span_tell(const StreamSpan& span) {
    return span.pushback >= 0 ? span.pushback_pos : span.base + static_cast<int64_t>(span.pos);
}

// A view of the block from one of its offsets, as a stream freshly placed there would read it.
StreamSpan view_at(const unsigned char* block, size_t n, int64_t base, int64_t offset) {
    StreamSpan span;
    span.buf = block;
    span.pos = static_cast<size_t>(offset - base);
    span.limit = n;
    span.base = base;
    span.before = offset;
    return span;
}

// The parses of one piece of a block: from a line start on, until a parse ends at or after
// `until` or the block falls short.
struct PieceParses {
    std::vector<FixRead> reads;
    std::vector<int64_t> ends;  // where each parse left the file
    bool fell_short = false;
};

void parse_piece(const unsigned char* block, size_t n, int64_t base, int64_t from, int64_t until, PieceParses& out) {
    // room for records of some 50 bytes, so the lists are not copied over as they grow
    size_t expected = static_cast<size_t>((std::min(until, base + static_cast<int64_t>(n)) - from) / 50 + 16);
    out.reads.reserve(expected);
    out.ends.reserve(expected);
    StreamSpan span = view_at(block, n, base, from);
    for (;;) {
        FixRead r = parse_fix_from(span);
        if (span.failed) {
            out.fell_short = true;
            return;
        }
        out.reads.push_back(r);
        out.ends.push_back(span_tell(span));
        if (out.ends.back() >= until) return;
    }
}

// True when the block's bytes from a to b are all white space: a parse starting at a skips them
// and goes on exactly as one starting at b.
bool blank_between(const unsigned char* block, int64_t base, int64_t a, int64_t b) {
    for (int64_t i = a; i < b; ++i)
        if (!is_scan_space(block[i - base])) return false;
    return true;
}

// Parses a block of the file (n bytes from offset base) in pieces at once, and hands over in order
// the parses that a parse from the block's start would make, as far as they lie whole in the
// block. Each piece starts at a line start; a piece's parses join the sequence from the first one
// that starts where the sequence stands, give or take white space. Where none does, the sequence
// goes on through that piece itself. Returns the offset where the last parse handed over left the
// file (base when there was none).
int64_t parse_block(const unsigned char* block, size_t n, int64_t base, unsigned pieces, FixSink take, void* context) {
    std::vector<int64_t> starts{base};
    for (unsigned j = 1; j < pieces; ++j) {
        const void* lf = std::memchr(block + n * j / pieces, '\n', n - n * j / pieces);
        if (!lf) break;
        int64_t start = base + (static_cast<const unsigned char*>(lf) - block) + 1;
        if (start > starts.back() && start < base + static_cast<int64_t>(n)) starts.push_back(start);
    }
    std::vector<int64_t> untils(starts.size(), INT64_MAX);  // a piece's parses go on to the next piece's start
    for (size_t j = 0; j + 1 < starts.size(); ++j) untils[j] = starts[j + 1];
    std::vector<PieceParses> parses(starts.size());
    struct Work {
        const unsigned char* block;
        size_t n;
        int64_t base;
        const std::vector<int64_t>& starts;
        const std::vector<int64_t>& untils;
        std::vector<PieceParses>& parses;
    } work{block, n, base, starts, untils, parses};
    run_pieces(starts.size(), [](void* context, size_t j) {
        const Work& w = *static_cast<const Work*>(context);
        parse_piece(w.block, w.n, w.base, w.starts[j], w.untils[j], w.parses[j]);
    }, &work);

    int64_t at = base;  // where the sequence stands
    for (size_t j = 0; j < starts.size(); ++j) {
        const PieceParses& p = parses[j];
        // the piece's parse i starts where parse i - 1 ended, the first at the piece's start
        auto start_of = [&](size_t i) { return i == 0 ? starts[j] : p.ends[i - 1]; };
        size_t i = 0;
        while (i < p.ends.size() && start_of(i) < at) ++i;
        if (start_of(i) >= at && blank_between(block, base, at, start_of(i))) {
            for (; i < p.reads.size(); ++i) take(context, p.reads[i]);
            at = std::max(at, start_of(p.reads.size()));
            if (p.fell_short) return at;
            continue;
        }
        // out of step with this piece: the sequence goes on through it by itself
        StreamSpan span = view_at(block, n, base, at);
        while (at < untils[j]) {
            FixRead r = parse_fix_from(span);
            if (span.failed) return at;
            take(context, r);
            at = span_tell(span);
        }
    }
    return at;
}

}  // namespace

void parse_all_fixes(TextStream& s, FixSink take, void* context, unsigned threads, size_t min_piece) {
    constexpr int64_t kBlock = 8 << 20;
    int64_t size = s.kind == SourceKind::file && s.fail_at < 0 ? file_size(s.fd) : -1;
    std::unique_ptr<unsigned char[]> block;  // not cleared first: the reads fill it
    int64_t block_size = 0;
    while (threads > 1 && size > 0 && !s.eof && !s.error) {
        int64_t start = ts_tell(s);
        int64_t n = std::min(size - start, kBlock);
        unsigned pieces = static_cast<unsigned>(std::min<int64_t>(threads, n / static_cast<int64_t>(min_piece)));
        if (pieces < 2) break;
        if (block_size < n) {
            block.reset(new unsigned char[static_cast<size_t>(n)]);
            block_size = n;
        }
        int64_t got = 0;
        while (got < n) {
            long k = file_read_at(s.fd, block.get() + got, static_cast<size_t>(n - got), start + got);
            if (k <= 0) break;
            got += k;
        }
        // The stream reads on from where it stood, whatever the reads above did to the file
        // position, and a block that could not be read whole is parsed the long way.
        if (!ts_seek(s, start) || got < n) break;
        int64_t end = parse_block(block.get(), static_cast<size_t>(n), start, pieces, take, context);
        if (end == start || !ts_seek(s, end)) break;  // no record whole in a block: the long way
    }
    // The rest, and always the last parse, through the stream itself: it meets the end of the data
    // or the error exactly where one parse after the other would.
    for (;;) {
        FixRead r = parse_fix(s);
        take(context, r);
        if (s.eof || s.error) return;
    }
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

void skip_pos_header(ConversionRun& run) {
    int c;
    do c = ts_getc(run.stream3);
    while (c != '\n' && c != END_OF_DATA);
    end_if_read_error(run);
}

void read_fix(ConversionRun& run, FixSlot slot) {
    FixRead r = parse_fix(run.stream3);
    end_if_read_error(run);
    apply_fix_read(slot == FixSlot::first ? run.fix : run.fix2, r);
}

bool pos_at_end(const ConversionRun& run) { return run.stream3.eof; }

void save_pos(ConversionRun& run) { run.filepos = ts_tell(run.stream3); }

bool restore_pos(ConversionRun& run) { return ts_seek(run.stream3, run.filepos); }
