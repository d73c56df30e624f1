// The screen of an 80 x 25 terminal as the texts written so far leave it, and as the terminal
// shows it. Texts change the model only; a frame writes out the cells where the two differ and
// the cursor, so the terminal sees the latest state and not every state.
//
// A cell holds one character. Texts are read as UTF-8: a character of several bytes is one cell
// (two for a wide one, none for a combining mark, which joins the character before it), and one
// cut off at the end of a text waits for its other bytes, so that no frame ever shows part of it.
// A wide character that would start in column 80 starts the next row, as terminals do. A terminal
// without Unicode's widths (the Windows console, as Wine's shows it) gives every character one cell. Every byte that is not part of a valid UTF-8 character, every control byte but the line
// end, DEL and the C1 characters land as "?": nothing in a text reaches the terminal as a control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/console_frame.h"

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// A cell: the character's UTF-8 bytes (up to 15: a character and the marks on it, such as a
// decomposed Hangul syllable's three jamo) above their count in the low byte; 0 is a cell never
// written. A wide character takes two cells, the second of them kWideTail.
using ScreenCell = unsigned __int128;
constexpr int kCellBytes = 15;
constexpr ScreenCell kWideTail = ScreenCell{1} << 127;

struct ScreenCells {
    ScreenCell cells[kScreenRows][kScreenColumns] = {};
    int row = 1, column = 1;
};

struct ScreenModel {
    ScreenCells model, shown;
    bool wrap_due = false;     // a character landed in column 80: the next row starts before the next one
    bool wrapped = false;      // and that row was started at the end of a text, nothing placed since:
                               // a combining mark still joins the character in column 80
    unsigned char partial[4];  // the first bytes of a character cut off at the end of the last text
    int partial_length = 0, partial_needed = 0;
    bool unicode_widths = true;  // wide characters two cells, combining marks none; else one cell each
};

// The longest frame: every cell of the screen redrawn, each row placed, the cursor placed.
constexpr size_t kWholeFrame = kScreenRows * (kScreenColumns * 4 + 8) + 8;

// A screen cleared on both sides, the cursor at the top left.
void screen_clear(ScreenModel& s);
// Places the cursor; the coordinates are within the screen.
void screen_move(ScreenModel& s, int row, int column);
// Applies text to the model: characters overwrite cells at the cursor, LF goes to column 1 of the
// next row; after a character lands in column 80 the cursor moves to column 1 of the next row, so a
// text of exactly 80 characters and its line end move two rows. Below the last row the screen
// scrolls, and what scrolling shows the terminal goes into out.
void screen_put(ScreenModel& s, ConsoleFrame& out, std::string_view text);
// The cursor one column left, that cell blank: the echo of a Backspace. At column 1 it goes to
// column 80 of the row above, where a typed line wrapped.
void screen_erase_left(ScreenModel& s);
// Puts into out the operations that bring the terminal from what it shows to the model.
void screen_draw(ScreenModel& s, ConsoleFrame& out);

// The end of the screen: the cursor to the start of the row below the lowest row written on, so
// that what is written after the program stands below its screen; below the last row, a line end
// that scrolls the screen by one row.
void screen_leave(ScreenModel& s, ConsoleFrame& out);

// The cells a cell's character takes on the model's terminal: with Unicode's widths (as tmux has
// them) 2 for East Asian wide and fullwidth characters, 0 for combining marks, 1 for the others;
// without them, 1.
int cell_width(const ScreenModel& s, ScreenCell cell);
// The same for one character in UTF-8; 1 for anything that is not one whole character.
int text_width(const ScreenModel& s, std::string_view character);

// The text as a terminal may show it, by the rules of the model: invalid UTF-8 and control bytes
// but the line end as "?" (for a terminal the model does not draw).
void screen_safe_text(std::string_view text, std::string& out);
