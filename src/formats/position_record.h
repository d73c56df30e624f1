// One record of the GPS log, as text:
//   lat,longit,utlat,utlongit,altitude,day/month/year,hour:minute:second
// parsed field by field, not line by line, continuing exactly where the previous parse stopped:
// white space before each number is skipped, each separator must follow its number at once, and
// the parse ends at the first character that does not fit, which stays unread.
#pragma once

#include <cstdint>

#include "formats/position_fix.h"
#include "textio/text_stream.h"

// Which fields one parse set (one bit per field, in record order) and their values.
struct FixRead {
    PositionFix values;
    uint16_t set = 0;
};

// The set of a parse that reached every field of its record.
constexpr uint16_t kWholeRecord = 0x7FF;

// Discards the log's header: characters up to and including the first LF, or to the end of the data.
void skip_header_line(TextStream& s);

// One record parse over any text stream. A parse that would start on a character that can never
// begin a number discards that character and the rest of its line first.
FixRead parse_fix(TextStream& s);

// Copies the fields a parse set into a fix.
void apply_fix_read(PositionFix& fix, const FixRead& r);
