// The position file: a header line, then GPS records of the form
//   lat,longit,utlat,utlongit,altitude,day/month/year,hour:minute:second
// parsed field by field, not line by line, continuing exactly where the previous parse stopped.
#pragma once

#include <cstdint>

#include "formats/position_fix.h"
#include "platform/text_stream.h"
#include "run/conversion_run.h"

enum class FixSlot { first, second };

// Which fields one parse set (one bit per field, in record order) and their values.
struct FixRead {
    PositionFix values;
    uint16_t set = 0;
};

constexpr uint16_t kAllFixFields = 0x7FF;

// Discards characters up to and including the first LF, or to the end of the file.
void skip_pos_header(ConversionRun& run);
// Parses one record into the chosen fix; the fields not reached keep their values. A read error
// ends the run.
void read_fix(ConversionRun& run, FixSlot slot);
// True when a read of the position file has reached its end.
bool pos_at_end(const ConversionRun& run);
void save_pos(ConversionRun& run);
bool restore_pos(ConversionRun& run);

// One record parse over any text stream: the stream primitive under read_fix. A parse that would
// start on a character that can never begin a number discards that character and the rest of its
// line first.
FixRead parse_fix(TextStream& s);
// Copies the fields a parse set into a fix.
void apply_fix_read(PositionFix& fix, const FixRead& r);
