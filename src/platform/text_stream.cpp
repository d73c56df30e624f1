/*
 * Reads a file, the console or a block of memory as text, one character at a time, and writes text
 * with each LF turned into CR LF. ts_getc takes bytes from the buffer and calls refill when it
 * runs dry; it drops CR and takes 0x1A as the end of the data. The position of the next byte is
 * buf_start plus pos, which ts_tell and ts_seek rely on. Output gathers in a buffer that os_write
 * empties at each full chunk, and an error stays set until the stream is opened anew.
 */
#include "platform/text_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace {

constexpr size_t kReadChunk = 1 << 16;
constexpr size_t kWriteChunk = 1 << 16;
constexpr unsigned char kCtrlZ = 0x1A;

ConsoleFill console_fill = nullptr;

// Brings in the next piece of data after the buffer; false at the end of the data or on an error.
bool refill(TextStream& s) {
    // A memory stream has all its bytes in the buffer from the start, so running out means the
    // end, or an error if fail_at has been reached.
    if (s.kind == SourceKind::memory) {
        if (s.fail_at >= 0 && s.buf_start + static_cast<int64_t>(s.pos) >= s.fail_at)
            s.error = true;
        else
            s.eof = true;
        return false;
    }
    // The old length must be added before it is cleared: buf_start is the offset of the buffer's
    // first byte.
    s.buf_start += static_cast<int64_t>(s.len);
    s.pos = s.len = 0;
    if (s.buf.size() < kReadChunk) s.buf.resize(kReadChunk);
    long n;
    if (s.kind == SourceKind::console) {
        if (s.input_closed) { s.eof = true; return false; }
        n = console_fill ? console_fill(s.buf.data(), s.buf.size()) : 0;
        if (n < 0) { s.interrupted = true; return false; }
        // The next refill then reports the end without asking console_fill again.
        if (n == 0) s.input_closed = true;
    } else {
        n = file_read(s.fd, s.buf.data(), s.buf.size());
        if (n < 0) { s.error = true; return false; }
        // Bytes before fail_at are still delivered. With buf_start 65536, n 65536 and fail_at
        // 100000, n becomes 34464; the next refill starts at 100000, gets n = 0 and sets the
        // error.
        if (s.fail_at >= 0 && s.buf_start + n > s.fail_at) {
            n = s.fail_at > s.buf_start ? static_cast<long>(s.fail_at - s.buf_start) : 0;
            if (n == 0) { s.error = true; return false; }
        }
    }
    if (n == 0) { s.eof = true; return false; }
    s.len = static_cast<size_t>(n);
    return true;
}

}  // namespace

void ts_set_console_fill(ConsoleFill fill) { console_fill = fill; }

void ts_open_fd(TextStream& s, SourceKind kind, int fd) {
    s = TextStream{};
    s.kind = kind;
    s.fd = fd;
}

void ts_open_memory(TextStream& s, std::string_view bytes) {
    s = TextStream{};
    s.kind = SourceKind::memory;
    s.buf.assign(bytes.begin(), bytes.end());
    s.len = s.buf.size();
}

void ts_close(TextStream& s) {
    if (s.kind == SourceKind::file) file_close(s.fd);
    s.fd = -1;
}

int ts_getc(TextStream& s) {
    if (s.pushback >= 0) {
        int c = s.pushback;
        s.pushback = -1;
        s.before = s.pushback_pos;
        return c;
    }
    if (s.eof || s.error || s.interrupted) return END_OF_DATA;
    // Taken before any CR is skipped. For a CR LF at offset 10 the LF is returned with before =
    // 10, so after ts_ungetc the position told is 10, and a seek there reads the same LF again.
    s.before = s.buf_start + static_cast<int64_t>(s.pos);
    for (;;) {
        if (s.pos == s.len && !refill(s)) return END_OF_DATA;
        if (s.kind == SourceKind::memory && s.fail_at >= 0 && s.buf_start + static_cast<int64_t>(s.pos) >= s.fail_at) {
            s.error = true;
            return END_OF_DATA;
        }
        unsigned char c = s.buf[s.pos];
        if (c == '\r') { ++s.pos; continue; }
        if (c == kCtrlZ) {
            // The data ends here; later reads keep finding the end, also in a console stream.
            s.eof = true;
            if (s.kind == SourceKind::console) s.input_closed = true;
            return END_OF_DATA;
        }
        ++s.pos;
        return c;
    }
}

void ts_ungetc(TextStream& s, int c) {
    if (c < 0) return;
    s.pushback = c;
    s.pushback_pos = s.before;
}

int64_t ts_tell(const TextStream& s) {
    if (s.pushback >= 0) return s.pushback_pos;
    return s.buf_start + static_cast<int64_t>(s.pos);
}

bool ts_seek(TextStream& s, int64_t offset) {
    if (offset < 0) return false;
    if (s.kind == SourceKind::console) return false;
    if (s.kind == SourceKind::memory) {
        if (offset > static_cast<int64_t>(s.buf.size())) return false;
        s.pos = static_cast<size_t>(offset);
        s.len = s.buf.size();
    } else {
        if (!file_seek(s.fd, offset)) return false;
        s.buf_start = offset;
        s.pos = s.len = 0;
    }
    // A pushed-back character belongs to the old position and would otherwise be returned first.
    // error is left set, so a stream that failed keeps giving END_OF_DATA after a seek.
    s.pushback = -1;
    s.eof = false;
    return true;
}

bool ts_read_line(TextStream& s, std::string& line) {
    line.clear();
    for (;;) {
        int c = ts_getc(s);
        // A last line without LF still counts as a line; the call after it returns false.
        if (c == END_OF_DATA) return !line.empty();
        line.push_back(static_cast<char>(c));
        if (c == '\n') return true;
    }
}

void os_open_fd(OutStream& s, int fd, std::string_view name) {
    s = OutStream{};
    s.fd = fd;
    s.name.assign(name.begin(), name.end());
}

bool os_write(OutStream& s, std::string_view text) {
    while (!text.empty()) {
        size_t room = s.buf.size() < kWriteChunk ? kWriteChunk - s.buf.size() : 0;
        size_t take = std::min(text.size(), std::max<size_t>(room, 1));
        const char* lf = static_cast<const char*>(std::memchr(text.data(), '\n', take));
        // The LF itself is not copied. For "abc\nde", take is 3, CR LF follows "abc", and take
        // grows to 4 to step over the LF, leaving "de".
        if (lf) take = static_cast<size_t>(lf - text.data());
        s.buf.append(text.data(), take);
        if (lf) {
            s.buf += "\r\n";
            ++take;
        }
        text.remove_prefix(take);
        if (s.buf.size() >= kWriteChunk) os_flush(s);
    }
    return !s.error;
}

bool os_flush(OutStream& s) {
    size_t done = 0;
    while (!s.error && done < s.buf.size()) {
        long n = file_write(s.fd, s.buf.data() + done, s.buf.size() - done);
        // A short write goes round the loop again; a write of nothing counts as an error, or the
        // loop would not end.
        if (n <= 0) { s.error = true; break; }
        done += static_cast<size_t>(n);
    }
    // Emptied after an error too, so a failed stream does not keep growing.
    s.buf.clear();
    return !s.error;
}

bool os_close(OutStream& s) {
    if (s.fd < 0) return !s.error;
    bool ok = os_flush(s);
    if (!file_close(s.fd)) ok = false;
    s.fd = -1;
    if (!ok) s.error = true;
    return ok;
}
