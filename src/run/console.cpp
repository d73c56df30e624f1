#include "run/console.h"

#include "terminal/terminal.h"
#include "run/end_run.h"

namespace {

// The console input: one character stream shared by every answer, so a number read continues
// exactly where the previous read stopped.
TextStream console_in;
bool console_open = false;

TextStream& input() {
    if (!console_open) console_start();
    return console_in;
}

void end_if_interrupted(const TextStream& in) {
    if (in.interrupted || terminal_interrupted()) end_run(kStatusInterrupted);
}

}  // namespace

void console_start() {
    if (console_open) return;
    console_open = true;
    terminal_start(true);
    ts_set_console_fill(terminal_fill);
    ts_open_fd(console_in, SourceKind::console, 0);
}

void console_set_input(std::string_view answers) {
    terminal_start(false);  // the answers do not come from the terminal: leave its modes alone
    console_start();
    ts_open_memory(console_in, answers);
}

void clear_screen() { terminal_clear(); }

void move_cursor(int column, int row) { terminal_move(column, row); }

void console_out(void*, std::string_view text) { terminal_out(text); }

bool console_out_unseen() { return terminal_out_unseen(); }

void console_err(std::string_view text) { terminal_err(text); }

void read_line(std::string& field) {
    TextStream& in = input();
    field.clear();
    for (;;) {
        int c = ts_getc(in);
        end_if_interrupted(in);
        if (c == END_OF_DATA || c == '\n') return;
        if (field.size() < kTypedLineLimit) field.push_back(static_cast<char>(c));
    }
}

void read_number(const char*, float& target) {
    TextStream& in = input();
    StreamSource src{in};
    scan_real(src, target);
    end_if_interrupted(in);
}

void read_number(const char*, int16_t& target) {
    TextStream& in = input();
    StreamSource src{in};
    scan_int16(src, target);
    end_if_interrupted(in);
}
