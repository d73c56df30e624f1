// The console device: the operating system's side of the console, that is, the standard streams,
// the input terminal's modes, the interrupt keys. The screen model above it (src/terminal/) does
// the screen, the rendering and the line editing the same way on every system.
#pragma once

#include <cstddef>

#include "os/console_frame.h"

struct ConsoleStreams {
    bool out_is_terminal = false;
    bool err_is_terminal = false;
    bool in_is_terminal = false;  // only when the typed answers are to come from it
    // Standard output is the null device, as the system itself says (/dev/null; NUL on Windows):
    // nothing written there can ever be seen. A device that cannot be told for sure is not it.
    bool out_is_null = false;
    // The terminal draws an East Asian wide character two cells wide and a combining mark on the
    // character before it, as Unicode's tables have them; otherwise every character takes one cell.
    bool unicode_widths = false;
};

// Looks at the standard streams and installs the interrupt handlers (the interrupt key, and
// whatever else asks the program to end: a termination request, a closed window). When
// terminal_input is set and standard input is a terminal, puts it into key mode: no echo, no line
// editing, the end-of-input keys (Ctrl-Z, and on POSIX terminals their end-of-file character,
// Ctrl-D) delivered as the byte 0x1A, the interrupt key still interrupting.
// Output to a terminal gets what it needs to take the screen sequences of the terminal layer.
ConsoleStreams device_start(bool terminal_input);
// Gives the terminal back the modes it had before device_start.
void device_restore();
// Last words before the process ends: where the program's window closes with it, lets the user
// read the screen first.
void device_finish();

// Whether the program's window closes when it ends: started alone on a console of its own (a file
// dropped on the program, a double click), never in a shell, on a pipe, or on a POSIX terminal.
bool device_window_closes_with_program();

// True once an interrupt has arrived.
bool device_interrupted();

// Writes all of text to standard output (stream 1) or the error stream (stream 2), as it stands:
// the one way a program's stream text goes out (a summary, a usage, an error), before
// device_start too. A terminal or console shows it with its own line wrap, so a line wider than
// the window goes on in the row below it; a Windows console takes it in UTF-16, whatever its code
// page. A console that is gone takes nothing more, silently.
void device_write(int stream, const char* text, size_t n);
// Shows a frame of the screen on the terminal or console of stream 1 or 2: on POSIX as the
// terminal's escape sequences in one write, on Windows through the console API, the console's own
// wrap off (the screen model starts every row itself).
void device_show(int stream, const ConsoleFrame& frame);

// Waits for input on standard input and reads up to cap bytes of it: the typed characters in
// UTF-8 from a terminal in key mode, the bytes as they come otherwise. Returns the count, 0 at the
// end of the input (or when it cannot be read), -1 when an interrupt arrived first.
long device_read(unsigned char* dst, size_t cap);
// As device_read, but -2 when no input came within milliseconds: the key after an Esc, which a
// lone Esc must not take.
long device_read_within(unsigned char* dst, size_t cap, int milliseconds);
