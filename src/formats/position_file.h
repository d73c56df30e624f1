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
// Parses the records from the stream's position to the end of its data and hands each parse to
// take(context, parse), in order: the same parses as parse_fix one after the other, the last one
// the parse that met the end of the data or failed, and the stream then stands as it would. A
// large file is read in blocks, each parsed in pieces of at least min_piece bytes by up to
// `threads` threads at once.
using FixSink = void (*)(void* context, const FixRead& parse);
constexpr size_t kFixPiece = 1 << 20;
void parse_all_fixes(TextStream& s, FixSink take, void* context, unsigned threads, size_t min_piece = kFixPiece);

// Copies the fields a parse set into a fix.
void apply_fix_read(PositionFix& fix, const FixRead& r);
