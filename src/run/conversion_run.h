// The one record of a conversion run: names, parameters, streams, line buffers, the trace stamp,
// the two fixes and the interpolated values. Every operation of the converter takes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/position_fix.h"
#include "textio/text_stream.h"

struct PositionIndex;

// Bytes of a trace stamp at the start of every trace record of the radar data file.
constexpr size_t ltempo = 4;

// Name fields hold a base name, its four-character extension and the terminator.
constexpr size_t kNameField = 16;
constexpr size_t kMaxBaseName = kNameField - 5;

// How the fix search walks the GPS log: the indexed replay of one parse, or the literal re-read
// of the file from the saved position for every trace. Both give the same bytes.
enum class SearchPath { indexed, rescan };

// Bytes of the radar data file read ahead around the stamps read last, so that traces near each
// other cost no read each; a block shorter than asked for ends at the end of the file.
struct RadarBlock {
    int64_t start = -1;  // offset of bytes[0]; -1 before the first read
    size_t len = 0;
    bool at_end = false;
    std::vector<unsigned char> bytes;
};

// The console line of the second fix as last shown, and the fix it shows: a second of the GPS log
// holds many traces, whose lines are the same bytes, made once.
struct FixLine {
    PositionFix fix;
    bool made = false;      // bytes hold the whole line of fix
    size_t size = 0;
    char bytes[512];        // far more than the longest line (five reals of 47 characters)
};

struct ConversionRun {
    // Names (base name + extension).
    std::string nom_file;     // radar data file, .bin
    std::string nom_file2;    // layer file, .lay
    std::string nom_file3;    // position file, .pos
    std::string nom_fileout;  // output table, layer base name + .out
    std::string nom_filelog;  // match log, layer base name + .log

    // Parameters asked for in every run.
    float scan_m = 16.7f;      // traces per metre
    int16_t passo_gps = 10;    // GPS step in seconds
    int16_t lungbin = 1024;    // bytes of samples in one trace record

    int8_t tempo[4] = {0, 0, 0, 0};  // trace stamp: hour, minute, second, hundredths

    TextStream stream;      // layer file
    OutStream streamout;    // output table
    OutStream streamlog;    // match log
    TextStream stream3;     // position file
    int FicheroBIN = -1;    // radar data file
    RadarBlock bin_block;   // read ahead in it
    int64_t st_size = 0;    // size of the layer file in bytes
    int64_t filepos = 0;    // position file offset after the start record

    // Layer file buffers.
    std::string mes;   // current line, line end removed
    std::string mes2;  // current line with its line end, split into fields
    std::string mes3;  // processed header line
    float dist = 0;    // the trace number as read from the third field, not a distance
    double n_scan = 0; // trace number rounded to an integer value

    PositionFix fix;   // first fix: lat .. ss
    PositionFix fix2;  // second fix: lat2 .. ss2
    int16_t ssold = 0; // second of the record before the current one
    FixLine fix2_line; // the second fix's console line, as last shown

    // Interpolated values and the latitude rate shown in the match log.
    float latn = 0, longitn = 0, utlatn = 0, utlongitn = 0;
    long double rate = 0;

    SearchPath search_path = SearchPath::indexed;
    void (*pos_opened)(TextStream& s) = nullptr;  // comparison runs only: handed the position file's
                                                 // stream once opened (a tool's faulty source)
    int64_t index_budget = -1; // comparison runs only: the index's budget in bytes, in place of the
                               // position file's size plus 8 MiB
    std::shared_ptr<PositionIndex> index;  // built at the first fix search of the indexed path
};
