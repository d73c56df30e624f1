/*
 * Fills the run record from typed answers, then opens the layer file, creates the output table and
 * match log, and opens the position file. The answers share one console stream, so the order of
 * the questions fixes the order of the input. An overlong name or a file that fails to open goes
 * through end_run, which closes what is already open.
 */
#include "run/dialogue.h"

#include <algorithm>

#include "os/files.h"
#include "run/console.h"
#include "run/end_run.h"

namespace {

// Reads a base name; a name that cannot fit its field with the extension is refused at once.
void read_base_name(std::string& field) {
    read_line(field);
    // The limit is 16 - 5 = 11: eleven characters, four of extension and the terminator fill the
    // field, so a twelfth is refused.
    if (field.size() > kMaxBaseName) {
        write_error<"nome file troppo lungo (max 11 caratteri): %s\n">(field);
        end_run(1);
    }
}

}  // namespace

void ask_parameters(ConversionRun& run) {
    write_text<"scan / m (%4.2f) ? ">(run.scan_m);
    // An answer without a readable number leaves the value just shown, 16.7 by default, in force.
    read_number("%f", run.scan_m);
    write_text<"passo di campionamento del GPS (%d) ? ">(run.passo_gps);
    read_number("%d", run.passo_gps);
    write_text<"lunghezza della traccia nel file .bin (1280 /1024 / 512) ? ">();
    read_number("%d", run.lungbin);
}

void run_dialogue(ConversionRun& run) {
    register_run(&run);
    console_start();
    clear_screen();
    write_text<"        Programma di conversione file dati\n">();
    write_text<"          Tundravista Acquisition System\n">();
    write_text<"\n">();

    write_text<"nome file *.bin (senza estensione): ">();
    read_base_name(run.nom_file);
    run.nom_file += ".bin";

    write_text<"nome file *.lay (senza estensione ): ">();
    read_base_name(run.nom_file2);
    // Both output names are made before .lay is added: linea gives linea.out and linea.log.
    run.nom_fileout = run.nom_file2 + ".out";
    run.nom_filelog = run.nom_file2 + ".log";
    run.nom_file2 += ".lay";

    write_text<"nome file *.pos (senza estensione): ">();
    read_base_name(run.nom_file3);
    write_text<"nome file dati generati: %s\n">(run.nom_fileout);
    write_text<"nome file log : %s\n">(run.nom_filelog);
    run.nom_file3 += ".pos";

    ask_parameters(run);

    int fd = file_open_update(run.nom_file2);
    if (fd < 0) {
        write_error<"Cannot open  file lay %s\n">(run.nom_file2);
        end_run(1);
    }
    ts_open_fd(run.stream, SourceKind::file, fd);
    note_file_opened(run.nom_file2);
    // A negative size becomes 0, which show_progress shows as 0 percent.
    run.st_size = std::max<int64_t>(file_size(fd), 0);
    write_text<"\nDimensione del file in bytes: %ld \n">(run.st_size);

    // Created only once the layer file is open, so a mistyped layer name leaves no new output
    // files behind.
    fd = file_create(run.nom_fileout);
    if (fd < 0) {
        write_error<"Cannot open file *.out.\n">();
        end_run(1);
    }
    os_open_fd(run.streamout, fd, run.nom_fileout);
    note_file_opened(run.nom_fileout);

    fd = file_create(run.nom_filelog);
    if (fd < 0) {
        write_error<"Cannot open file *.log.\n">();
        end_run(1);
    }
    os_open_fd(run.streamlog, fd, run.nom_filelog);
    note_file_opened(run.nom_filelog);

    fd = file_open_update(run.nom_file3);
    if (fd < 0) {
        write_error<"Cannot open file *.pos.\n">();
        end_run(1);
    }
    ts_open_fd(run.stream3, SourceKind::file, fd);
    note_file_opened(run.nom_file3);
    if (run.pos_opened) run.pos_opened(run.stream3);
}
