// Console operations: the screen and the typed answers.
#pragma once

#include <string>

#include "textio/format.h"
#include "textio/number_scan.h"

void console_start();
// Takes the typed answers from the given bytes instead of standard input (tests, fuzzing).
void console_set_input(std::string_view answers);
void clear_screen();
// Places the cursor; a coordinate below 1 is taken as 1.
void move_cursor(int column, int row);

// Text to standard output at the cursor (the target is not used).
void console_out(void* unused, std::string_view text);
// Text to the error stream, shown at the cursor like standard output.
void console_err(std::string_view text);

// Whether standard output is the null device: nothing written there can be seen.
bool console_out_unseen();

// Formatted output to standard output at the cursor; not even formatted where it cannot be seen.
template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
void write_text(const A&... a) {
    if (console_out_unseen()) return;
    StackWindow w(console_out, nullptr);
    format_to<F>(w.sink, a...);
    w.finish();
}

inline void console_err_piece(void*, std::string_view text) { console_err(text); }

// Formatted output to the error stream, shown at the cursor like standard output; one text, in
// one piece up to the window's size. It takes no memory, so it can report that memory ran out.
template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
void write_error(const A&... a) {
    StackWindow w(console_err_piece, nullptr);
    format_to<F>(w.sink, a...);
    w.finish();
}

// Reads one typed line (without its line end) into field; an interrupt ends the run with 255.
void read_line(std::string& field);
// Reads one real ("%f") into a float by the number input rules; the target keeps its value when
// no number can be read.
void read_number(const char* fmt, float& target);
// Reads one 16-bit integer ("%d").
void read_number(const char* fmt, int16_t& target);
