/*
 * Reads position records one by one until one falls in the hour and minute two before the trace
 * stamp, then saves the position. When those two minutes cross an hour, the stamp in run.tempo is
 * itself rewritten, and the minute rule depends on knowing that.
 */
#include "matching/start_search.h"

#include "formats/position_file.h"
#include "run/console.h"
#include "run/end_run.h"

bool move_anchor_back(int8_t tempo[4]) {
    if (tempo[1] != 0 && tempo[1] != 1) return false;
    // 00:01 becomes 23:59 and 00:00 becomes 23:58; seconds and hundredths stay.
    tempo[1] = tempo[1] == 1 ? 59 : 58;
    tempo[0] = tempo[0] == 0 ? 23 : static_cast<int8_t>(tempo[0] - 1);
    return true;
}

int start_target_minute(const int8_t tempo[4], bool moved) { return moved ? tempo[1] : tempo[1] - 2; }

void start_target(const int8_t stamp[4], int& hour, int& minute) {
    // Works on a copy, so the caller's stamp is not moved.
    int8_t tempo[4] = {stamp[0], stamp[1], stamp[2], stamp[3]};
    const bool moved = move_anchor_back(tempo);
    hour = tempo[0];
    minute = start_target_minute(tempo, moved);
}

void start_search(ConversionRun& run) {
    bool anchor_moved = false;
    for (;;) {
        check_interrupt();
        read_fix(run, FixSlot::first);
        const PositionFix& f = run.fix;
        move_cursor(0, 16);
        write_text<"inizio da %2d %2d %2d %10.3f %10.3f %13.9f %13.9f\n">(f.hh, f.mm, f.ss, f.utlat, f.utlongit,
                   f.lat, f.longit);
        // A moved stamp holds minute 58 or 59, so the next call returns false; the flag must
        // outlive the pass, or 23:59 would give target 57.
        if (move_anchor_back(run.tempo)) anchor_moved = true;
        write_text<"ricerca alle %d:%d">(run.tempo[0], run.tempo[1]);
        if (pos_at_end(run)) {
            write_text<"\nTerminato il file %s durante la ricerca iniziale\n">(run.nom_file3);
            write_text<"\nFine file dati %2i">(run.tempo[0]);
            write_text<":%2i">(run.tempo[1]);
            write_text<":%2i">(run.tempo[2]);
            write_text<":%2i ">(run.tempo[3]);
            end_run(0);
        }
        // Once the anchor was moved back, the target is the moved minute itself, for the whole search.
        int target_minute = start_target_minute(run.tempo, anchor_moved);
        if (f.hh == run.tempo[0] && f.mm == target_minute) break;
    }
    save_pos(run);
}
