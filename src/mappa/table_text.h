// The texts of the converter's files as laygps-mappa reads them back: blanks, the short integers
// of its stamps, the match log's lines, the lines of a text file. Shared by the readers of the
// output table, the match log, the layer table and the GPS log.
#pragma once

#include <string>
#include <string_view>

#include "gnss/text_fields.h"  // trimmed, short_integer_of
#include "textio/text_stream.h"

// The integers that "%2d %2i %2i %2i %2i " or "%2d %2d %2d %10.3f ..." begin with: at most want of
// them from the start of part, separated by blanks. Their count.
int integers_at_start(std::string_view part, int want, int* numbers);

// What the match log says of one converted line: the trace's time and the matched fix's.
struct LogLine {
    bool known = false;
    int trace = 0;     // the trace number's low 16 bits
    int time[4] = {};  // hour, minute, second, hundredths of the trace
    int fix[3] = {};   // hour, minute, second of the fix matched
};
LogLine read_log_line(std::string_view line);

// The next line of a text file by the text-mode rules, without its line end; ended tells whether
// it had one.
bool next_line(TextStream& s, std::string& line, bool& ended);
