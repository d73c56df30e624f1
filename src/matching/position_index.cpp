#include "matching/position_index.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "matching/search_rules.h"
#include "os/files.h"
#include "run/end_run.h"

namespace {

constexpr uint16_t kSecondBit = 1u << 10;
constexpr uint16_t kTimeBits = 7u << 8;  // hour, minute, second

uint32_t time_key(int hh, int mm) {
    return static_cast<uint32_t>(static_cast<uint16_t>(hh)) << 16 | static_cast<uint16_t>(mm);
}

// The first fix after parse i, starting the search from the fix before.
PositionFix folded(const PositionIndex& index, size_t i, const PositionFix& before) {
    const IndexedRead& r = index.read(i);
    PositionFix f = before;
    apply_fix_read(f, FixRead{r.fold, r.folded});
    return f;
}

// Whether taking bytes more keeps the index within its budget.
bool fits_budget(const PositionIndex& index, size_t bytes, size_t budget) {
    return bytes <= budget && index.held <= budget - bytes;
}

// Room for one more parse within the budget; false when there is none. A new block is counted
// whole as it is taken, and so is a grown table. The memory is taken from malloc, not new, so
// that running out of it is an answer here and never the end of the run.
bool make_room(PositionIndex& index, size_t budget) {
    if (index.count % kIndexChunk != 0) return true;
    size_t chunk = index.count / kIndexChunk;
    const size_t block = kIndexChunk * sizeof(IndexedRead);
    if (chunk == index.chunk_room) {
        size_t room = index.chunk_room ? 2 * index.chunk_room : 16;
        size_t more = (room - index.chunk_room) * sizeof(IndexedRead*);
        if (!fits_budget(index, more + block, budget)) return false;
        void* grown = std::realloc(index.chunks, room * sizeof(IndexedRead*));
        if (!grown) return false;
        index.chunks = static_cast<IndexedRead**>(grown);
        index.chunk_room = room;
        index.held += more;
    }
    if (!fits_budget(index, block, budget)) return false;
    void* taken = std::malloc(block);
    if (!taken) return false;
    index.chunks[chunk] = static_cast<IndexedRead*>(taken);
    index.chunk_count = chunk + 1;
    index.held += block;
    return true;
}

// In a run of parses that set no time field every parse meets a search exactly as the first one
// does: same hour and minute, same step. So only the first can match, and the second can be the
// second fix after it; the others count only for their values, which the third parse of the run
// takes over, folded, as they come. Whether the parse that is timeless-th of such a run (0 for a
// parse that sets a time field) takes a record of its own.
bool keeps_own_record(size_t timeless) { return timeless <= 3; }

// The entries of the parses whose hour, minute and reference second no longer depend on the fix
// before the search, sorted by hour and minute, in reading order within each.
bool make_entries(PositionIndex& index, int16_t passo_gps, size_t budget) {
    size_t n = index.count;
    size_t first_second = n;
    for (size_t i = 0; i < n; ++i)
        if (index.read(i).folded & kSecondBit) { first_second = i; break; }
    index.free_from = std::min(n, first_second + 1);
    size_t count = n - index.free_from;
    const size_t bytes = std::max<size_t>(count, 1) * sizeof(IndexEntry);
    if (!fits_budget(index, bytes, budget)) return false;
    index.entries = static_cast<IndexEntry*>(std::malloc(bytes));
    if (!index.entries) return false;
    index.held += bytes;
    index.entry_count = count;
    for (size_t i = index.free_from; i < n; ++i) {
        const PositionFix& f = index.read(i).fold;
        int ssold = reference_second(index.read(i - 1).fold.ss, passo_gps);
        index.entries[i - index.free_from] = {time_key(f.hh, f.mm), static_cast<uint32_t>(i), 2 * f.ss - ssold};
    }
    // A log in time order is sorted already. Reading order breaks the ties, so a plain sort keeps
    // each bucket as read, and takes no memory of its own.
    IndexEntry* first = index.entries;
    IndexEntry* past = first + count;
    auto by_key = [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; };
    if (!std::is_sorted(first, past, by_key))
        std::sort(first, past, [](const IndexEntry& a, const IndexEntry& b) {
            return a.key != b.key ? a.key < b.key : a.read < b.read;
        });
    for (size_t j = 1; j < count; ++j)
        if (first[j].key == first[j - 1].key) first[j].reach = std::max(first[j].reach, first[j - 1].reach);
    return true;
}

PositionIndex& index_of(ConversionRun& run) { return *run.index; }

// Ends the search at parse i: the read error exit, or the fix as the re-read leaves it.
bool finish_at(ConversionRun& run, PositionIndex& index, size_t i, const PositionFix& before, bool matched) {
    const bool last = i + 1 == index.count;
    if (last && index.read_error) end_on_read_error(run.nom_file3);
    PositionFix prev = i == 0 ? before : folded(index, i - 1, before);
    run.ssold = reference_second(prev.ss, run.passo_gps);
    run.fix = folded(index, i, before);
    index.matched = i;
    return matched && !(last && index.at_end);
}

}  // namespace

bool build_position_index(TextStream& s, int16_t passo_gps, size_t budget, PositionIndex& index) {
    PositionFix fold;
    uint16_t folded = 0;
    size_t timeless = 0;  // parses in a row up to here that set no hour, minute or second
    for (;;) {
        FixRead r = parse_fix(s);
        apply_fix_read(fold, r);
        folded |= r.set;
        timeless = r.set & kTimeBits ? 0 : timeless + 1;
        if (keeps_own_record(timeless)) {
            if (!make_room(index, budget)) break;
            ++index.count;
        }
        index.read(index.count - 1) = IndexedRead{fold, r.set, folded};
        if (s.eof || s.error) {
            index.at_end = s.eof;
            index.read_error = s.error;
            if (make_entries(index, passo_gps, budget)) return true;
            break;
        }
    }
    free_position_index(index);
    return false;
}

void free_position_index(PositionIndex& index) {
    for (size_t j = 0; j < index.chunk_count; ++j) std::free(index.chunks[j]);
    std::free(index.chunks);
    std::free(index.entries);
    index = PositionIndex{};
}

void prepare_index(ConversionRun& run) {
    if (run.search_path != SearchPath::indexed || run.index) return;
    FileInHand reading(run.nom_file3);
    int64_t size = run.stream3.kind == SourceKind::file ? file_size(run.stream3.fd) : -1;
    size_t budget = SIZE_MAX;
    if (run.index_budget >= 0) budget = static_cast<size_t>(run.index_budget);
    else if (size >= 0) budget = static_cast<size_t>(size) + (size_t{8} << 20);
    auto index = std::make_shared<PositionIndex>();
    const int64_t start = ts_tell(run.stream3);
    if (build_position_index(run.stream3, run.passo_gps, budget, *index)) {
        run.index = std::move(index);
        return;
    }
    // The re-read reads the file anew from where the index began, and meets a read error where it
    // lies; without a way back there is no way on.
    if (!ts_seek(run.stream3, start)) end_out_of_memory();
    run.stream3.error = false;
    run.search_path = SearchPath::rescan;
}

bool index_in_use(const ConversionRun& run) { return run.search_path == SearchPath::indexed && run.index; }

bool index_fix_search(ConversionRun& run, long double t) {
    PositionIndex& index = index_of(run);
    const PositionFix before = run.fix;
    const size_t last = index.count - 1;  // always the parse that ended the data

    // Parses whose hour, minute or reference second still come from the fix before the search.
    for (size_t i = 0; i < index.free_from; ++i) {
        if (i == last) return finish_at(run, index, i, before, false);
        PositionFix prev = i == 0 ? before : folded(index, i - 1, before);
        if (fix_matches(folded(index, i, before), reference_second(prev.ss, run.passo_gps), run.tempo, t))
            return finish_at(run, index, i, before, true);
    }

    // The bucket of the trace's hour and minute: its first parse whose step reaches the trace time.
    // Traces come mostly in time order: the bucket of the last search is tried first.
    uint32_t key = time_key(run.tempo[0], run.tempo[1]);
    const IndexEntry* entries = index.entries;
    const IndexEntry* past_all = entries + index.entry_count;
    if (!index.bucket_known || index.bucket_key != key) {
        const IndexEntry* first = std::lower_bound(entries, past_all, key,
                                                   [](const IndexEntry& e, uint32_t k) { return e.key < k; });
        const IndexEntry* past = std::upper_bound(first, past_all, key,
                                                  [](uint32_t k, const IndexEntry& e) { return k < e.key; });
        index.bucket_known = true;
        index.bucket_key = key;
        index.bucket_first = static_cast<size_t>(first - entries);
        index.bucket_past = static_cast<size_t>(past - entries);
    }
    const IndexEntry* lo = entries + index.bucket_first;
    const IndexEntry* hi = entries + index.bucket_past;
    const IndexEntry* hit =
        std::partition_point(lo, hi, [t](const IndexEntry& e) { return static_cast<long double>(e.reach) < t; });
    size_t found = last;
    auto exact = [&](size_t i) {
        PositionFix prev = folded(index, i - 1, before);
        return fix_matches(folded(index, i, before), reference_second(prev.ss, run.passo_gps), run.tempo, t);
    };
    if (hit != hi && exact(hit->read)) {
        found = hit->read;
    } else {
        // The running maximum says no parse of the bucket matches; confirm it the literal way.
        for (const IndexEntry* e = lo; e != hi; ++e)
            if (exact(e->read)) { found = e->read; break; }
    }
    if (found >= last) return finish_at(run, index, last, before, false);
    return finish_at(run, index, found, before, true);
}

bool index_read_second(ConversionRun& run) {
    PositionIndex& index = index_of(run);
    size_t i = index.matched + 1;
    const IndexedRead& r = index.read(i);
    const bool last = i + 1 == index.count;
    if (last && index.read_error) end_on_read_error(run.nom_file3);
    apply_fix_read(run.fix2, FixRead{r.fold, r.own});
    return !(last && index.at_end);
}
