// A frame of the screen for the console device: a short list of operations on the console (the
// cursor to a row and column, a clear of the screen and its scroll-back, text at the cursor), so
// that the screen model and the device meet in operations, not in a text format. The POSIX device
// writes a frame as a terminal's escape sequences; the Windows device carries it out through the
// console API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ConsoleOp {
    enum Kind : uint8_t { move, clear, text } kind;
    uint8_t row = 0, column = 0;  // move: 1-based
    uint32_t at = 0, length = 0;  // text: its bytes in ConsoleFrame::text
};

struct ConsoleFrame {
    std::vector<ConsoleOp> ops;
    std::string text;
    // Where a frame goes when it is full (the device, then emptied), so that a frame never grows
    // beyond the room taken for it at the start; without one the frame grows.
    void (*full)(ConsoleFrame& frame) = nullptr;
};

// Takes the room of a frame at once: ops operations and bytes of text.
void frame_reserve(ConsoleFrame& f, size_t ops, size_t bytes);
void frame_move(ConsoleFrame& f, int row, int column);
void frame_clear(ConsoleFrame& f);
// Text at the cursor, joined to a text just before it.
void frame_text(ConsoleFrame& f, const char* p, size_t n);
void frame_reset(ConsoleFrame& f);
bool frame_empty(const ConsoleFrame& f);
// The bytes of text the frame holds.
size_t frame_bytes(const ConsoleFrame& f);

// The frame as a VT100/ANSI terminal takes it: ESC [ row ; column H, ESC [ H ESC [ 2 J ESC [ 3 J,
// and the text as it stands; appended to out.
void frame_serialize(const ConsoleFrame& f, std::string& out);
