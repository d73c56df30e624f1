// Text streams with the text-mode rules of the converter's files.
//
// Input: every CR byte is dropped wherever it stands, LF ends a line, a 0x1A byte ends the data
// exactly as if the file ended there. The stream keeps one character of pushback, the byte offset
// of the first byte not yet consumed (CR bytes counted), and an end-of-file state that is set
// exactly when a read finds no more data. Save and restore of that offset discard the look-ahead
// and clear the end-of-file state (not the error state).
//
// Output: every LF is written as CR LF, nothing else is translated; a failed write is remembered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textio/format.h"
#include "textio/text_mode.h"

enum class SourceKind { file, memory, console };

struct TextStream;
// Where a file stream's bytes come from, in place of the file's own reads and seeks: handed in by
// a tool or a test that needs another source (a file that fails part way, say), never by the
// converter itself. read is as file_read, seek as file_seek.
struct SourceOps {
    long (*read)(TextStream& s, unsigned char* dst, size_t cap);
    bool (*seek)(TextStream& s, int64_t offset);
};

struct TextStream {
    SourceKind kind = SourceKind::memory;
    int fd = -1;
    std::vector<unsigned char> buf;
    size_t pos = 0;          // index in buf of the next raw byte
    size_t len = 0;          // valid bytes in buf
    int64_t buf_start = 0;   // file offset of buf[0]
    int64_t before = 0;      // offset before the character returned last (for pushback)
    int pushback = -1;       // a character given back, or -1
    int64_t pushback_pos = 0;
    bool eof = false;
    bool error = false;
    bool interrupted = false;  // console only: an interrupt arrived while waiting for input
    bool input_closed = false; // console only: the end-of-input key was typed
    const SourceOps* ops = nullptr;  // file streams: another source of the bytes (see SourceOps)
    void* source = nullptr;          // that source's own state
};

constexpr int END_OF_DATA = -1;

// Opens a stream over a file descriptor it takes ownership of.
void ts_open_fd(TextStream& s, SourceKind kind, int fd);
// Opens a stream over a copy of the given bytes.
void ts_open_memory(TextStream& s, std::string_view bytes);
void ts_close(TextStream& s);

// Next character of the data, or END_OF_DATA (then eof or error is set).
int ts_getc_slow(TextStream& s);
inline int ts_getc(TextStream& s) {
    // The common case, a plain byte in the buffer of a file, without a call. (A file stream that
    // met its end or an error has no byte left in its buffer but a 0x1A, which goes the long way.)
    if (s.pushback < 0 && s.pos < s.len && s.kind == SourceKind::file) {
        unsigned char c = s.buf[s.pos];
        if (text_plain(c)) {
            s.before = s.buf_start + static_cast<int64_t>(s.pos);
            ++s.pos;
            return c;
        }
    }
    return ts_getc_slow(s);
}
// A view of the bytes a stream holds in memory, read by the same rules as the stream (CR dropped,
// one character of pushback) but kept in registers: a reader over many characters parses through
// it, and commits what it read with ts_span_commit. The view fails, and is then dropped, wherever
// the stream would have to do more than hand out a byte: at the end of the bytes in memory, at a
// 0x1A.
struct StreamSpan {
    const unsigned char* buf = nullptr;
    size_t pos = 0;
    size_t limit = 0;
    int64_t base = 0;         // file offset of buf[0]
    int64_t before = 0;
    int pushback = -1;
    int64_t pushback_pos = 0;
    bool failed = false;
    int get() {
        if (pushback >= 0) {
            int c = pushback;
            pushback = -1;
            before = pushback_pos;
            return c;
        }
        before = base + static_cast<int64_t>(pos);
        for (;;) {
            if (pos == limit) { failed = true; return END_OF_DATA; }
            unsigned char c = buf[pos];
            if (text_drops(c)) { ++pos; continue; }
            if (text_ends(c)) { failed = true; return END_OF_DATA; }
            ++pos;
            return c;
        }
    }
    void unget(int c) {
        if (c < 0) return;
        pushback = c;
        pushback_pos = before;
    }
    // The bytes from the next character on, when they can be read in place: no character given
    // back, or the one given back still just in front of them.
    bool lend(const unsigned char*& p, const unsigned char*& end) const {
        size_t at = pos;
        if (pushback >= 0) {
            if (pos == 0 || pushback_pos != base + static_cast<int64_t>(pos) - 1 || buf[pos - 1] != pushback)
                return false;
            at = pos - 1;
        }
        p = buf + at;
        end = buf + limit;
        return true;
    }
    // The reader took the bytes in place up to t, then read the one at t and gave it back.
    void took_until(const unsigned char* t) {
        size_t at = static_cast<size_t>(t - buf);
        pos = at + 1;
        before = base + static_cast<int64_t>(at);
        pushback = *t;
        pushback_pos = before;
    }
};

// Opens a view of the stream's bytes in memory; false when there are none to read this way.
bool ts_span_open(const TextStream& s, StreamSpan& span);
// Makes the stream stand where the view stands, as if it had read the same characters.
void ts_span_commit(TextStream& s, const StreamSpan& span);

// Gives back the character returned last; END_OF_DATA is ignored.
void ts_ungetc(TextStream& s, int c);
// Offset in the file of the first byte not yet consumed, CR bytes counted.
int64_t ts_tell(const TextStream& s);
// Makes the byte at offset the next one read; false when the position cannot be set.
bool ts_seek(TextStream& s, int64_t offset);

// Reads through the next LF (kept) or to the end of the data; returns false when nothing was read.
bool ts_read_line(TextStream& s, std::string& line);

struct OutStream {
    int fd = -1;
    std::string name;
    std::string buf;   // the output buffer, its full size from the opening
    size_t used = 0;   // bytes of buf waiting to be written
    bool error = false;
    bool crlf = true;  // every LF written as CR LF (the converter's text files)
};

// Opens a stream over a file descriptor it takes ownership of; with crlf false the bytes go out
// as they are (the map's files).
void os_open_fd(OutStream& s, int fd, std::string_view name, bool crlf = true);

// The stream's buffer as the formatter's window, LF written as CR LF; a full window is written out.
void os_drain(FormatSink& sink);
inline FormatSink os_window(OutStream& s) {
    FormatSink sink;
    sink.start = s.buf.data();
    sink.at = sink.start + s.used;
    sink.end = sink.start + s.buf.size();
    sink.crlf = s.crlf;
    sink.drain = os_drain;
    sink.target = &s;
    return sink;
}
inline void os_window_done(OutStream& s, const FormatSink& sink) { s.used = static_cast<size_t>(sink.at - sink.start); }

// Formats straight into the stream's buffer; false once any write of the stream failed.
template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
bool os_format(OutStream& s, const A&... a) {
    FormatSink sink = os_window(s);
    format_to<F>(sink, a...);
    os_window_done(s, sink);
    return !s.error;
}

// Appends text with LF written as CR LF; false once any write of the stream failed.
bool os_write(OutStream& s, std::string_view text);
// Writes out what is buffered; false once any write of the stream failed.
bool os_flush(OutStream& s);
// Flushes and closes; false when a write failed.
bool os_close(OutStream& s);

// Source of raw console bytes for a console stream: fills buf with the next piece of typed input.
// Returns the number of bytes, 0 at the end of the input, -1 on an interrupt. Set by the terminal.
using ConsoleFill = long (*)(unsigned char* dst, size_t cap);
void ts_set_console_fill(ConsoleFill fill);
