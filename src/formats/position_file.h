// The position file of a run: its header line skipped, its records read one after the other into
// the run's two fixes, its end, and the position saved after the start record and restored for
// every trace's search. The grammar of one record is position_record.h.
#pragma once

#include <cstdint>

#include "formats/position_record.h"
#include "run/conversion_run.h"

enum class FixSlot { first, second };

// Discards characters up to and including the first LF, or to the end of the file.
void skip_pos_header(ConversionRun& run);
// Parses one record into the chosen fix; the fields not reached keep their values. A read error
// ends the run.
void read_fix(ConversionRun& run, FixSlot slot);
// True when a read of the position file has reached its end.
bool pos_at_end(const ConversionRun& run);
void save_pos(ConversionRun& run);
bool restore_pos(ConversionRun& run);
