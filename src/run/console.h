// Console operations: the screen and the typed answers.
#pragma once

#include <string>

#include "platform/format.h"
#include "platform/number_scan.h"

void console_start();
// Takes the typed answers from the given bytes instead of standard input (tests, fuzzing).
void console_set_input(std::string_view answers);
void clear_screen();
// Places the cursor; a coordinate below 1 is taken as 1.
void move_cursor(int column, int row);

// Formats the text (in a window on the stack) and writes it to standard output, or to the error
// stream.
void write_formatted(bool error_stream, FormatString fmt, const FormatArg* args, size_t count);

// Formatted output to standard output at the cursor.
template <class... A>
void write_text(FormatString fmt, const A&... a) {
    const FormatArg args[] = {format_arg(a)..., format_end()};
    write_formatted(false, fmt, args, sizeof...(A));
}

// Formatted output to the error stream, shown at the cursor like standard output.
template <class... A>
void write_error(FormatString fmt, const A&... a) {
    const FormatArg args[] = {format_arg(a)..., format_end()};
    write_formatted(true, fmt, args, sizeof...(A));
}

// Reads one typed line (without its line end) into field; an interrupt ends the run with 255.
void read_line(std::string& field);
// Reads one real ("%f") into a float by the number input rules; the target keeps its value when
// no number can be read.
void read_number(const char* fmt, float& target);
// Reads one 16-bit integer ("%d").
void read_number(const char* fmt, int16_t& target);
