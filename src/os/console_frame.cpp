/*
 * Builds a frame as a list of operations beside one string that holds their text, and turns it
 * into terminal sequences. The appending functions call make_room first, which may hand the frame
 * to its callback, so sizes and the last operation are read only afterwards. Text operations keep
 * offsets into the string, so both are cleared together.
 */
#include "os/console_frame.h"

namespace {

// Room for n more bytes and one more operation, handing the frame over first where it is full.
void make_room(ConsoleFrame& f, size_t n) {
    if (!f.full) return;
    // A free operation slot is required even for text that would join the last operation.
    if (f.ops.size() < f.ops.capacity() && f.text.size() + n <= f.text.capacity()) return;
    f.full(f);
}

void append_number(std::string& out, unsigned v) {
    // Callers pass 8-bit values, so three digits suffice: 255 is stored as 5, 5, 2 and written
    // backwards.
    char digits[4];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 4);
    while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

void frame_reserve(ConsoleFrame& f, size_t ops, size_t bytes) {
    f.ops.reserve(ops);
    f.text.reserve(bytes);
}

void frame_move(ConsoleFrame& f, int row, int column) {
    make_room(f, 0);
    ConsoleOp op{ConsoleOp::move};
    op.row = static_cast<uint8_t>(row);
    op.column = static_cast<uint8_t>(column);
    f.ops.push_back(op);
}

void frame_clear(ConsoleFrame& f) {
    make_room(f, 0);
    f.ops.push_back(ConsoleOp{ConsoleOp::clear});
}

void frame_text(ConsoleFrame& f, const char* p, size_t n) {
    if (n == 0) return;
    make_room(f, n);
    // The last text ends where the string ends, so lengthening it covers the new bytes: "ab" then
    // "cde" gives offset 0, length 5.
    if (!f.ops.empty() && f.ops.back().kind == ConsoleOp::text) {
        f.ops.back().length += static_cast<uint32_t>(n);
    } else {
        ConsoleOp op{ConsoleOp::text};
        op.at = static_cast<uint32_t>(f.text.size());
        op.length = static_cast<uint32_t>(n);
        f.ops.push_back(op);
    }
    f.text.append(p, n);
}

void frame_reset(ConsoleFrame& f) {
    f.ops.clear();
    f.text.clear();
}

bool frame_empty(const ConsoleFrame& f) { return f.ops.empty(); }

size_t frame_bytes(const ConsoleFrame& f) { return f.text.size(); }

void frame_serialize(const ConsoleFrame& f, std::string& out) {
    for (const ConsoleOp& op : f.ops) {
        switch (op.kind) {
            case ConsoleOp::move:
                out += "\x1b[";
                append_number(out, op.row);
                out += ';';
                append_number(out, op.column);
                out += 'H';
                break;
            case ConsoleOp::clear:
                // Homing is explicit because the erase leaves the cursor in place.
                out += "\x1b[H\x1b[2J\x1b[3J";
                break;
            case ConsoleOp::text:
                out.append(f.text, op.at, op.length);
                break;
        }
    }
}
