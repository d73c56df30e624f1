#include "matching/position_index.h"

#include <algorithm>
#include <memory>

#include "matching/search_rules.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "run/end_run.h"

namespace {

constexpr uint16_t kSecondBit = 1u << 10;

uint32_t time_key(int hh, int mm) {
    return static_cast<uint32_t>(static_cast<uint16_t>(hh)) << 16 | static_cast<uint16_t>(mm);
}

// The first fix after parse i, starting the search from the fix before.
PositionFix folded(const PositionIndex& index, size_t i, const PositionFix& before) {
    FixRead r{index.reads[i].cumulative, index.reads[i].cumulative_set};
    PositionFix f = before;
    apply_fix_read(f, r);
    return f;
}

PositionIndex& index_of(ConversionRun& run) {
    if (!run.index) {
        run.index = std::make_shared<PositionIndex>();
        build_position_index(run, *run.index);
    }
    return *run.index;
}

// Ends the search at parse i: the read error exit, or the fix as the re-read leaves it.
bool finish_at(ConversionRun& run, PositionIndex& index, size_t i, const PositionFix& before, bool matched) {
    const IndexedRead& r = index.reads[i];
    if (r.read_error) end_on_read_error(run.nom_file3);
    PositionFix prev = i == 0 ? before : folded(index, i - 1, before);
    run.ssold = reference_second(prev.ss, run.passo_gps);
    run.fix = folded(index, i, before);
    index.matched = i;
    return matched && !r.at_end;
}

}  // namespace

void build_position_index(ConversionRun& run, PositionIndex& index) {
    // A record takes some 70 bytes: room for the whole log at once spares copying it over as it
    // grows (pages never reached are never touched).
    int64_t size = run.stream3.kind == SourceKind::file ? file_size(run.stream3.fd) : -1;
    if (size > 0) index.reads.reserve(static_cast<size_t>(std::min<int64_t>(size / 48 + 16, int64_t{1} << 26)));
    struct Fold {
        PositionIndex& index;
        PositionFix cumulative;
        uint16_t cumulative_set;
    } fold{index, PositionFix{}, 0};
    parse_all_fixes(run.stream3, [](void* context, const FixRead& parse) {
        Fold& f = *static_cast<Fold*>(context);
        IndexedRead r;
        r.own = parse;
        apply_fix_read(f.cumulative, parse);
        f.cumulative_set |= parse.set;
        r.cumulative = f.cumulative;
        r.cumulative_set = f.cumulative_set;
        f.index.reads.push_back(r);
    }, &fold, std::min(processor_count(), 8u));
    // the last parse met the end of the data or the read error
    index.reads.back().read_error = run.stream3.error;
    index.reads.back().at_end = run.stream3.eof;
    size_t n = index.reads.size();
    size_t first_second = n;
    for (size_t i = 0; i < n; ++i)
        if (index.reads[i].cumulative_set & kSecondBit) { first_second = i; break; }
    index.free_from = std::min(n, first_second + 1);
    index.entries.reserve(n - index.free_from);
    for (size_t i = index.free_from; i < n; ++i) {
        const PositionFix& f = index.reads[i].cumulative;
        int ssold = reference_second(index.reads[i - 1].cumulative.ss, run.passo_gps);
        index.entries.push_back({time_key(f.hh, f.mm), static_cast<uint32_t>(i), 2 * f.ss - ssold});
    }
    // A log in time order is sorted already, and a stable sort would keep it as it is.
    auto by_key = [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; };
    if (!std::is_sorted(index.entries.begin(), index.entries.end(), by_key))
        std::stable_sort(index.entries.begin(), index.entries.end(), by_key);
    for (size_t j = 1; j < index.entries.size(); ++j)
        if (index.entries[j].key == index.entries[j - 1].key)
            index.entries[j].reach = std::max(index.entries[j].reach, index.entries[j - 1].reach);
}

bool index_fix_search(ConversionRun& run, long double t) {
    PositionIndex& index = index_of(run);
    const PositionFix before = run.fix;
    const size_t last = index.reads.size() - 1;  // always the parse that ended the data

    // Parses whose hour, minute or reference second still come from the fix before the search.
    PositionFix cur = before;
    for (size_t i = 0; i < index.free_from; ++i) {
        int16_t ssold = reference_second(cur.ss, run.passo_gps);
        apply_fix_read(cur, index.reads[i].own);
        const IndexedRead& r = index.reads[i];
        if (r.read_error || r.at_end) return finish_at(run, index, i, before, false);
        if (fix_matches(cur, ssold, run.tempo, t)) return finish_at(run, index, i, before, true);
    }

    // The bucket of the trace's hour and minute: its first parse whose step reaches the trace time.
    // Traces come mostly in time order: the bucket of the last search is tried first.
    uint32_t key = time_key(run.tempo[0], run.tempo[1]);
    if (!index.bucket_known || index.bucket_key != key) {
        auto first = std::lower_bound(index.entries.begin(), index.entries.end(), key,
                                      [](const IndexEntry& e, uint32_t k) { return e.key < k; });
        auto past = std::upper_bound(first, index.entries.end(), key,
                                     [](uint32_t k, const IndexEntry& e) { return k < e.key; });
        index.bucket_known = true;
        index.bucket_key = key;
        index.bucket_first = static_cast<size_t>(first - index.entries.begin());
        index.bucket_past = static_cast<size_t>(past - index.entries.begin());
    }
    auto lo = index.entries.begin() + static_cast<std::ptrdiff_t>(index.bucket_first);
    auto hi = index.entries.begin() + static_cast<std::ptrdiff_t>(index.bucket_past);
    auto hit = std::partition_point(lo, hi, [t](const IndexEntry& e) { return static_cast<long double>(e.reach) < t; });
    size_t found = last;
    auto exact = [&](size_t i) {
        PositionFix prev = folded(index, i - 1, before);
        return fix_matches(folded(index, i, before), reference_second(prev.ss, run.passo_gps), run.tempo, t);
    };
    if (hit != hi && exact(hit->read)) {
        found = hit->read;
    } else {
        // The running maximum says no parse of the bucket matches; confirm it the literal way.
        for (auto e = lo; e != hi; ++e)
            if (exact(e->read)) { found = e->read; break; }
    }
    if (found >= last) return finish_at(run, index, last, before, false);
    return finish_at(run, index, found, before, true);
}

bool index_read_second(ConversionRun& run) {
    PositionIndex& index = index_of(run);
    const IndexedRead& r = index.reads[index.matched + 1];
    if (r.read_error) end_on_read_error(run.nom_file3);
    apply_fix_read(run.fix2, r.own);
    return !r.at_end;
}
