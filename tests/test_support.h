// Helpers shared by the tests: a temporary folder, files in it, and runs of the built program.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

struct TempDir {
    std::string dir;
    bool owned = true;
    TempDir();
    // An existing folder, left in place afterwards.
    explicit TempDir(const std::string& existing) : dir(existing), owned(false) {}
    ~TempDir();
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
};

struct RunResult {
    int status = -1;       // exit status, or 128 + signal
    std::string out;       // standard output
    std::string err;       // error stream
    std::string console;   // both, in the order written (when captured together)
};

struct RunOptions {
    bool merged = false;          // stdout and stderr into one capture (console), in the order written
    long file_size_limit = -1;    // bytes a written file may reach (SIGXFSZ ignored)
    long address_space_limit = -1;  // bytes of address space the program may take
    int signal = 0;               // a signal sent to the program once a file exists (signal_when)
    std::string signal_when;      // the file, in the program's folder
    std::vector<std::string> args;
    // Standard output, where not a pipe: a file (its bytes are then the run's out) or a device
    // such as /dev/null, by its path; or a terminal, whose master side gives out.
    std::string stdout_path;
    bool stdout_terminal = false;
};

// Runs program in dir with answers on standard input, and waits for it (at most a minute).
RunResult run_program(const std::string& program, const std::string& dir, const std::string& answers,
                      const RunOptions& options = {});

// The converter under test: the one this build made, or the program that LAYGPS_CONVERTER names
// (the Windows executable under Wine, through tools/wine-laygps.sh).
std::string converter_path();
// The converter this build made, whatever LAYGPS_CONVERTER says.
std::string native_converter_path();

// A radar data file of traces records, every stamp zero but the given ones.
std::string radar_file(int lungbin, long traces, const std::map<long, std::array<int, 4>>& stamps);

struct TextStream;
// Turns a stream opened over bytes in memory, not read yet, into one that reads those bytes up to
// offset and then reports a read error there, as a file that fails part way.
void fail_stream_at(TextStream& s, int64_t offset);
