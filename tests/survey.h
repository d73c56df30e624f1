// A small survey in a temporary folder: radar data file, layer file and GPS log, and runs of the
// built converter on it with typed answers.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

struct Survey {
    TempDir dir;
    Survey() = default;
    explicit Survey(const std::string& existing) : dir(existing) {}

    // Radar data file: traces 0 .. traces-1, every stamp zero but the given ones (radar_file).
    void radar(int lungbin, long traces, const std::map<long, std::array<int, 4>>& stamps,
               const std::string& name = "survey.bin") const;
    // Layer file: ten preamble lines, the header line, the data lines as given (with their ends).
    void layer(const std::string& data, const std::string& header = "Layer id,trac,twt(ns),\n",
               const std::string& name = "survey.lay") const;
    void pos(const std::string& text, const std::string& name = "survey.pos") const { dir.write(name, text); }

    RunResult run(const std::string& answers = "survey\nsurvey\nsurvey\n16.7\n10\n1024\n", RunOptions o = {}) const {
        return run_program(converter_path(), dir.dir, answers, o);
    }
    std::string out() const { return dir.read("survey.out"); }
    std::string log() const { return dir.read("survey.log"); }
};

// One GPS record; k numbers the record and gives its coordinates: latitude 45 + k/256,
// longitude 9 + k/256, map coordinates 500000 + 10k and 5000000 + 10k, altitude 100 + k.
std::string gps_record(int k, int hh, int mm, int ss);
// A header line and count records from hh:mm:ss every step seconds, k from 0.
std::string gps_log(int hh, int mm, int ss, int count, int step = 10);

// An NMEA sentence from its body (what stands between "$" and "*"): its checksum and line end added.
std::string with_checksum(const std::string& body);
