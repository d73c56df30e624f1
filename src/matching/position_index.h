// The indexed fix search: the GPS log after the start record is parsed once, and every trace's
// search replays that parse sequence through an index by hour and minute instead of re-reading
// the file. The results are exactly those of re-reading the log from the saved position for every
// trace: partial records, the carried-over reference second, the second-fix fields carried between
// traces and the end-of-file and read-error exits included.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/position_file.h"
#include "run/conversion_run.h"

struct IndexedRead {
    FixRead own;             // what this parse set (for the second fix)
    PositionFix cumulative;  // every parse from the saved position folded, unset fields 0
    uint16_t cumulative_set = 0;
    bool at_end = false;     // this parse reached the end of the position file
    bool read_error = false;
};

struct IndexEntry {
    uint32_t key;            // hour and minute of the folded record
    uint32_t read;           // index of the parse
    int32_t reach;           // running maximum in the bucket of 2 ss - ssold
};

struct PositionIndex {
    std::vector<IndexedRead> reads;  // ends with the parse that found the end of the data or failed
    std::vector<IndexEntry> entries; // parses from free_from on, by key, then in reading order
    size_t free_from = 0;            // from here on a parse's hour, minute, second and reference
                                     // second do not depend on the fix before the search
    size_t matched = 0;              // the parse matched last
    bool bucket_known = false;       // the entries of the last search's hour and minute
    uint32_t bucket_key = 0;
    size_t bucket_first = 0, bucket_past = 0;
    int restored = -1;               // whether the file went back to the saved position: -1 not tried yet
};

// Parses the position file from its current position to the end of its data.
void build_position_index(ConversionRun& run, PositionIndex& index);

// The first-fix search through the index; false at the end of the position file. A read error on
// the way ends the run as the re-read would.
bool index_fix_search(ConversionRun& run, long double t);
// The second read after the match; false when it found the end of the position file.
bool index_read_second(ConversionRun& run);
