#include "run/end_run.h"

#include <new>

#include "os/files.h"
#include "terminal/terminal.h"
#include "run/console.h"
#include "run/conversion_run.h"

namespace {

ConversionRun* active_run = nullptr;
bool ending = false;
const std::string* file_reading = nullptr;
const std::string* file_opened = nullptr;

void on_allocation_failure() { end_out_of_memory(); }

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

void end_out_of_memory() {
    // Each step of the end takes no memory where it can; where one takes some after all and fails,
    // the end goes on without that step.
    static int attempts = 0;
    ++attempts;
    if (attempts == 1) {
        const std::string* name = file_reading ? file_reading : file_opened;
        if (name) write_error<"Memoria insufficiente per il file %s\n">(*name);
        else write_error<"Memoria insufficiente\n">();
    }
    if (attempts <= 2) end_run(1);  // a message that failed is left out
    terminal_give_back();           // the end itself failed: the terminal back, and out
    process_exit(1);
}

void end_run_when_memory_runs_out() { std::set_new_handler(on_allocation_failure); }

FileInHand::FileInHand(const std::string& name) : outer(file_reading) { file_reading = &name; }
FileInHand::~FileInHand() { file_reading = outer; }

void note_file_opened(const std::string& name) { file_opened = &name; }

void check_interrupt() {
    if (terminal_interrupted()) end_run(kStatusInterrupted);
}
