/*
 * Drives a conversion from the typed answers to the exit status, passing one ConversionRun through
 * every step. The position header, first stamp, start search and layer header are handled first,
 * in that order; then each layer line is matched to two fixes, interpolated and written. The loop
 * has no normal exit: end_run ends the process.
 */
#include "run/conversion_loop.h"

#include "formats/layer_file.h"
#include "formats/position_file.h"
#include "formats/radar_file.h"
#include "matching/fix_search.h"
#include "matching/interpolate.h"
#include "matching/start_search.h"
#include "outputs/match_log.h"
#include "outputs/output_table.h"
#include "os/files.h"
#include "terminal/terminal.h"
#include "run/console.h"
#include "run/dialogue.h"
#include "run/end_run.h"

namespace {

void show_progress(ConversionRun& run) {
    int64_t done = ts_tell(run.stream);
    // An empty layer file has size 0 and shows 0 percent instead of dividing by zero; 500 bytes of
    // 2000 give 25.
    int64_t percent = run.st_size > 0 ? done * 100 / run.st_size : 0;
    move_cursor(1, 20);
    write_text<"letti %ld Bytes  ">(done);
    write_text<" %d %% \n">(static_cast<int16_t>(percent));
}

void convert_line(ConversionRun& run) {
    run.n_scan = round_trace_number(run.dist);
    log_trace_number(run);
    read_stamp(run, run.n_scan);
    log_stamp(run);
    fix_search(run);
    log_first_fix(run);
    fix_search_second(run);
    interpolate(run);
    log_result(run);
    write_out_line(run);
}

}  // namespace

void conversion_loop(ConversionRun& run) {
    skip_pos_header(run);
    open_radar_file(run);
    read_first_stamp(run);
    start_search(run);
    read_layer_header(run);
    write_out_header(run);
    for (;;) {
        // An interrupt lets the line in hand be finished, so both outputs hold whole lines.
        check_interrupt();
        read_layer_line(run);
        // Tested before converting, so a read that leaves eof set yields no output line.
        if (run.stream.eof) {
            write_text<"\nTerminato il file %s \n">(run.nom_file);
            end_run(0);
        }
        convert_line(run);
        show_progress(run);
        if (!return_to_start(run)) write_text<"Errore di posizionamento ">();
    }
}

void run_converter(SearchPath path, void (*pos_opened)(TextStream&), int64_t index_budget) {
    process_start();
    end_run_when_memory_runs_out();
    // Static, because end_run reaches the record through the pointer that run_dialogue registers.
    static ConversionRun run;
    run.search_path = path;
    run.pos_opened = pos_opened;
    run.index_budget = index_budget;
    run_dialogue(run);
    conversion_loop(run);
}
