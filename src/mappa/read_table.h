// The output table read back a line at a time, in step with its match log, and a layer line's
// fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mappa/survey_map.h"
#include "textio/text_stream.h"

// Reading LAYER.out, with its match log in step, one line at a time.
struct TableReader {
    TextStream out, log;
    bool with_log = false;
    bool with_altitude = true;        // the first pass reads the altitude's figure (else only that it is one)
    float dist = 0;                   // the trace number as the converter carries it from line to line
    int64_t line = 1;
    int64_t disagreement = 0;         // the first match log line that does not name the table's line
    std::string text, log_text, scratch;
    std::string stamp;                // the match log's stamp of a line whose hour is glued to its layer line
};
// As many lines as the table can hold after its header, or a few more: its line ends, counted
// before the data begins to be read, so that the picks are held in one block of their size (not
// grown, with two blocks held while it is copied).
size_t table_lines_at_most(const std::string& out_name);
// Opens the table (past its header) and, when with_log, the match log map.log_name.
bool table_open(TableReader& r, const SurveyMap& map, bool with_log);
// The first pass: the next data line's texts and figures (the layer, the value and the check's
// fields left as they are), and whether the match log's line names it; false at the end.
bool table_next(TableReader& r, TableLine& t, Pick& p);
// The writing pass: the next data line's texts alone, the line's figures known from the first.
bool table_texts(TableReader& r, TableLine& t, const Pick& known);
// After the first pass: whether the match log ends with the cut-short line of a run that stopped
// (then in stop_line); a complete line beyond the table's is a disagreement.
bool table_log_rest(TableReader& r, std::string& stop_line);
void table_close(TableReader& r);

// The fields of a layer line at every comma, empty ones kept; a final comma ends the last field
// rather than opening an empty one. The second form gives them as views of the line.
std::vector<std::string> every_field(std::string_view line);
void every_field(std::string_view line, std::vector<std::string_view>& fields);
