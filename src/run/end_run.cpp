#include "run/end_run.h"

#include "platform/files.h"
#include "platform/terminal.h"
#include "run/console.h"
#include "run/conversion_run.h"

namespace {

ConversionRun* active_run = nullptr;
bool ending = false;

}  // namespace

void register_run(ConversionRun* run) { active_run = run; }

void end_run(int status) {
    if (active_run && !ending) {
        ending = true;
        for (OutStream* out : {&active_run->streamout, &active_run->streamlog}) {
            if (out->fd >= 0 && !os_close(*out)) {
                write_error<"Errore di scrittura del file %s\n">(out->name);
                status = 1;
            }
        }
        ts_close(active_run->stream);
        ts_close(active_run->stream3);
        file_close(active_run->FicheroBIN);
    }
    terminal_end();
    process_exit(status);
}

void end_on_read_error(const std::string& name) {
    write_error<"Errore di lettura del file %s\n">(name);
    end_run(1);
}

void check_interrupt() {
    if (terminal_interrupted()) end_run(kStatusInterrupted);
}
