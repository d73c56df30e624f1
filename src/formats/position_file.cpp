/*
 * Steps the run's position stream through header and records, keeping one saved offset in filepos
 * that a later restore seeks back to.
 */
#include "formats/position_file.h"

#include "run/end_run.h"

namespace {

void end_if_read_error(const ConversionRun& run) {
    if (run.stream3.error) end_on_read_error(run.nom_file3);
}

}  // namespace

void skip_pos_header(ConversionRun& run) {
    skip_header_line(run.stream3);
    end_if_read_error(run);
}

void read_fix(ConversionRun& run, FixSlot slot) {
    FixRead r = parse_fix(run.stream3);
    // Checked before merging, so a failed read never alters the fix.
    end_if_read_error(run);
    apply_fix_read(slot == FixSlot::first ? run.fix : run.fix2, r);
}

bool pos_at_end(const ConversionRun& run) { return run.stream3.eof; }

void save_pos(ConversionRun& run) { run.filepos = ts_tell(run.stream3); }

bool restore_pos(ConversionRun& run) { return ts_seek(run.stream3, run.filepos); }
