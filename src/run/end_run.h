// Every end of a run is an end of the process, through end_run.
#pragma once

#include <string>

struct ConversionRun;

constexpr int kStatusInterrupted = 255;

// The run whose files end_run flushes and closes.
void register_run(ConversionRun* run);

// Flushes and closes the output table and the match log (a failed write makes the status 1 after
// its message), writes out the console, restores the terminal and ends the process.
[[noreturn]] void end_run(int status);

// Ends the run after a read error (not the end of the file) on the named text file: status 1.
[[noreturn]] void end_on_read_error(const std::string& name);

// Ends the run when memory has run out and nothing can do without it: a message naming the file
// being read, else the file opened last, then the usual end with status 1. Nothing on the way
// takes memory.
[[noreturn]] void end_out_of_memory();
// Makes every allocation that fails end the run that way, never by an abort. The nothrow forms
// of new end it too: code with a way on without memory takes its memory from malloc.
void end_run_when_memory_runs_out();

// The file a run is reading while this is in scope, for the message of end_out_of_memory.
struct FileInHand {
    explicit FileInHand(const std::string& name);
    ~FileInHand();
    FileInHand(const FileInHand&) = delete;
    FileInHand& operator=(const FileInHand&) = delete;
    const std::string* outer;
};
// The file opened last, named by end_out_of_memory when no file is being read.
void note_file_opened(const std::string& name);

// Ends the run if the user asked for an interrupt.
void check_interrupt();
