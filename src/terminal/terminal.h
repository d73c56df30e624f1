// The screen model, under the console operations of run/console and over the console device of
// src/os/: VT100/ANSI sequences when standard output is a terminal, the texts alone otherwise;
// raw line input with echo and Backspace when standard input is a terminal; the interrupt keys;
// restoring the terminal's settings on every way out. It owns standard output, on a terminal and
// on a pipe alike; the console's input stream is run/console's, filled from here.
#pragma once

#include <cstddef>
#include <string_view>

// Looks at the standard streams, installs the interrupt handlers and, when the typed answers come
// from an input terminal, puts it into the converter's line mode. Only the first call counts.
void terminal_start(bool terminal_input);
// The last thing before the process ends: writes out what is gathered, leaves the cursor on a
// terminal at the start of the row below the program's screen, lets the user read the screen
// where the window closes with the program, and gives the terminal its own settings back.
void terminal_end();
// Gives the terminal its own settings back and does nothing else: for an end that can write no
// more.
void terminal_give_back();

// Whether standard output (1) or the error stream (2) is a terminal.
bool terminal_stream_is_terminal(int stream);

// True once an interrupt (Ctrl-C, or a termination request) has arrived.
bool terminal_interrupted();

// Whether standard output is the null device, where nothing written can be seen: its text is
// dropped, and need not be made.
bool terminal_out_unseen();

// Text for standard output, at the cursor; gathered until terminal_flush.
void terminal_out(std::string_view text);
// Text for the error stream: standard output is written out first so both keep the order written.
void terminal_err(std::string_view text);
// Writes out everything gathered for standard output.
void terminal_flush();

void terminal_clear();
void terminal_move(int column, int row);

// Fills dst with the next piece of typed input (see ConsoleFill).
long terminal_fill(unsigned char* dst, size_t cap);

// Longest typed line kept; the rest of the line is dropped.
constexpr size_t kTypedLineLimit = 512;
