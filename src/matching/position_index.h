// The indexed fix search: the GPS log after the start record is parsed once, and every trace's
// search replays that parse sequence through an index by hour and minute instead of re-reading
// the file. The results are exactly those of re-reading the log from the saved position for every
// trace: partial records, the carried-over reference second, the second-fix fields carried between
// traces and the end-of-file and read-error exits included.
//
// The index costs what the searches need, never what the junk of a damaged log would: a run of
// parses that set no hour, minute or second is kept as its first two parses and one parse standing
// for all the others, and the whole index stays within a budget of the log's size plus 8 MiB.
// Where it would not, or where memory runs out, the run goes on through the re-read instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/position_file.h"
#include "run/conversion_run.h"

// One parse of the log as the searches see it. The fields a parse set are the parse's own values
// in `fold`, so one record serves both the first fix (the fold) and the second (the parse).
struct IndexedRead {
    PositionFix fold;     // every parse from the saved position folded; fields never set hold 0
    uint16_t own = 0;     // fields this parse set
    uint16_t folded = 0;  // fields set by some parse up to here
};

struct IndexEntry {
    uint32_t key;            // hour and minute of the folded record
    uint32_t read;           // index of the parse
    int32_t reach;           // running maximum in the bucket of 2 ss - ssold
};

constexpr size_t kIndexChunk = 4096;  // parses in one block of the index

struct PositionIndex {
    IndexedRead** chunks = nullptr;  // the parses, kIndexChunk to a block; the last one ended the data
    size_t chunk_count = 0, chunk_room = 0;
    size_t count = 0;
    bool at_end = false;             // the last parse reached the end of the position file
    bool read_error = false;         // or met a read error
    IndexEntry* entries = nullptr;   // parses from free_from on, by key, then in reading order
    size_t entry_count = 0;
    size_t free_from = 0;            // from here on a parse's hour, minute, second and reference
                                     // second do not depend on the fix before the search
    size_t matched = 0;              // the parse matched last
    bool bucket_known = false;       // the entries of the last search's hour and minute
    uint32_t bucket_key = 0;
    size_t bucket_first = 0, bucket_past = 0;
    int restored = -1;               // whether the file went back to the saved position: -1 not tried yet
    size_t held = 0;                 // bytes the index holds: its blocks, their table and the entries

    const IndexedRead& read(size_t i) const { return chunks[i / kIndexChunk][i % kIndexChunk]; }
    IndexedRead& read(size_t i) { return chunks[i / kIndexChunk][i % kIndexChunk]; }
};

// Parses the position file from its current position to the end of its data into the index,
// holding no more than budget bytes at any time (blocks, table and entries counted as taken). False
// when it would take more, or an allocation failed: the index then holds nothing, and the stream
// stands where the parse gave up.
bool build_position_index(TextStream& s, int16_t passo_gps, size_t budget, PositionIndex& index);
// Gives back the index's memory.
void free_position_index(PositionIndex& index);

// Builds the index at the first search of an indexed run. When it cannot be built within its
// budget, the run goes over to the re-read of the log for good, from where the index would have
// started. Later calls do nothing.
void prepare_index(ConversionRun& run);
// Whether the run searches through the index (built by prepare_index).
bool index_in_use(const ConversionRun& run);
// The first-fix search through the index; false at the end of the position file. A read error on
// the way ends the run as the re-read would.
bool index_fix_search(ConversionRun& run, long double t);
// The second read after the match; false when it found the end of the position file.
bool index_read_second(ConversionRun& run);
