#include "matching/fix_search.h"

#include <cstring>

#include "formats/position_file.h"
#include "matching/position_index.h"
#include "matching/search_rules.h"
#include "run/console.h"
#include "run/end_run.h"

namespace {

[[noreturn]] void end_of_log_in_search(ConversionRun& run) {
    write_text<"\nTerminato il file %s durante la ricerca\n">(run.nom_file3);
    end_run(0);
}

// Shows a piece of the second fix's line and keeps it, while it fits.
void show_and_keep(void* target, std::string_view piece) {
    FixLine& l = *static_cast<FixLine*>(target);
    if (l.made && l.size + piece.size() <= sizeof l.bytes) {
        std::memcpy(l.bytes + l.size, piece.data(), piece.size());
        l.size += piece.size();
    } else {
        l.made = false;
    }
    console_out(nullptr, piece);
}

// The second fix's line: made for a fix not shown just before, else its bytes again. The fix is
// compared bit for bit (its fields have no padding between them), so the bytes are those the
// formatter would make.
void show_fix_line(FixLine& line, const PositionFix& f) {
    static_assert(sizeof(PositionFix) == 5 * sizeof(float) + 6 * sizeof(int16_t), "a fix without padding");
    if (console_out_unseen()) return;
    if (line.made && std::memcmp(&line.fix, &f, sizeof f) == 0) {
        console_out(nullptr, std::string_view(line.bytes, line.size));
        return;
    }
    line.fix = f;
    line.made = true;
    line.size = 0;
    StackWindow w(show_and_keep, &line);
    format_to<"%f %f %f %f %f %d/%d/%d %d:%d:%d \n">(w.sink, f.lat, f.longit, f.utlat, f.utlongit, f.ignora8, f.gg,
                                                    f.mese, f.anno, f.hh, f.mm, f.ss);
    w.finish();
}

void show_second_fix(ConversionRun& run, bool at_end) {
    show_fix_line(run.fix2_line, run.fix2);
    if (run.fix2.ss == 0) run.fix2.ss = 60;
    if (at_end) {
        write_text<"\nTerminato il file %s esco\n">(run.nom_file3);
        end_run(0);
    }
}

}  // namespace

void fix_search(ConversionRun& run) {
    long double t = trace_time(run.tempo);
    prepare_index(run);
    if (index_in_use(run)) {
        if (!index_fix_search(run, t)) end_of_log_in_search(run);
        return;
    }
    for (;;) {
        run.ssold = reference_second(run.fix.ss, run.passo_gps);
        read_fix(run, FixSlot::first);
        if (pos_at_end(run)) end_of_log_in_search(run);
        if (fix_matches(run.fix, run.ssold, run.tempo, t)) return;
    }
}

void fix_search_second(ConversionRun& run) {
    if (index_in_use(run)) {
        show_second_fix(run, !index_read_second(run));
        return;
    }
    read_fix(run, FixSlot::second);
    show_second_fix(run, pos_at_end(run));
}

bool return_to_start(ConversionRun& run) {
    if (run.search_path == SearchPath::indexed && run.index) {
        // The indexed search reads the file no more: it goes back once, and the answer of that
        // one return stands for every trace, as it would for a return made each time.
        if (run.index->restored < 0) run.index->restored = restore_pos(run) ? 1 : 0;
        return run.index->restored == 1;
    }
    return restore_pos(run);
}
