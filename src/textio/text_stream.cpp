/*
 * Reads raw bytes into a buffer a piece at a time, hands them out by the rules of text_mode.h, and
 * collects formatted output in a buffer that is written when full, flushed or closed. The
 * character, line and span readers share one position and look-ahead, so a caller may change
 * between them, provided an open span is committed first. The first two call refill when the
 * buffer runs out; a span cannot. On output a failed write sets error, which stops later writes.
 */
#include "textio/text_stream.h"

#include <algorithm>
#include <cstring>

#include "os/files.h"

namespace {

constexpr size_t kReadChunk = 1 << 16;
constexpr size_t kWriteChunk = 1 << 16;

ConsoleFill console_fill = nullptr;

// Where the plain text of a line that starts at from stops: its LF, a byte that is not itself (a
// CR, 0x1A), or to. Each is looked for with memchr, which compares many bytes at a time.
static_assert([] {
    // plain_run_end names its stop bytes itself, so a further special byte added to text_mode.h
    // breaks the build here instead of slipping into lines as text.
    for (int c = 0; c < 256; ++c)
        if (text_plain(static_cast<unsigned char>(c)) != (c != '\r' && c != kDataEnd)) return false;
    return true;
}(), "the bytes that are not themselves are CR and 0x1A");
const unsigned char* plain_run_end(const unsigned char* from, const unsigned char* to) {
    // Each hit shortens the range for the next search, so the earliest stop byte wins: in ab CR cd
    // LF, LF gives 5, then CR gives 2, and 0x1A is sought in ab alone.
    for (int stop : {int{'\n'}, int{'\r'}, int{kDataEnd}}) {
        const void* at = std::memchr(from, stop, static_cast<size_t>(to - from));
        if (at) to = static_cast<const unsigned char*>(at);
    }
    return to;
}

// Brings in the next piece of data after the buffer; false at the end of the data or on an error.
bool refill(TextStream& s) {
    if (s.kind == SourceKind::memory) {
        s.eof = true;
        return false;
    }
    // Advances by the old length before it is cleared: after a first piece of 65536 bytes, buf[0]
    // stands at offset 65536.
    s.buf_start += static_cast<int64_t>(s.len);
    s.pos = s.len = 0;
    if (s.buf.size() < kReadChunk) s.buf.resize(kReadChunk);
    long n;
    if (s.kind == SourceKind::console) {
        if (s.input_closed) { s.eof = true; return false; }
        n = console_fill ? console_fill(s.buf.data(), s.buf.size()) : 0;
        if (n < 0) { s.interrupted = true; return false; }
        if (n == 0) s.input_closed = true;
    } else {
        n = s.ops ? s.ops->read(s, s.buf.data(), s.buf.size()) : file_read(s.fd, s.buf.data(), s.buf.size());
        if (n < 0) { s.error = true; return false; }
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

int ts_getc_slow(TextStream& s) {
    if (s.pushback >= 0) {
        int c = s.pushback;
        s.pushback = -1;
        s.before = s.pushback_pos;
        return c;
    }
    if (s.eof || s.error || s.interrupted) return END_OF_DATA;
    // Taken before any CR is skipped: for CR LF at offset 0, LF comes back with before at 0, and
    // after ts_ungetc ts_tell gives 0, not 1.
    s.before = s.buf_start + static_cast<int64_t>(s.pos);
    for (;;) {
        if (s.pos == s.len && !refill(s)) return END_OF_DATA;
        unsigned char c = s.buf[s.pos];
        if (text_drops(c)) { ++s.pos; continue; }
        if (text_ends(c)) {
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
    // There is one place only: a second character given back before a read replaces the first.
    s.pushback = c;
    s.pushback_pos = s.before;
}

bool ts_span_open(const TextStream& s, StreamSpan& span) {
    if (s.kind == SourceKind::console || s.eof || s.error || s.interrupted) return false;
    size_t limit = s.len;
    // An empty buffer does not by itself mean the data has ended; refilling is left to the
    // stream's own reads.
    if (s.pos >= limit) return false;
    span = StreamSpan{};
    span.buf = s.buf.data();
    span.pos = s.pos;
    span.limit = limit;
    span.base = s.buf_start;
    span.before = s.before;
    span.pushback = s.pushback;
    span.pushback_pos = s.pushback_pos;
    return true;
}

void ts_span_commit(TextStream& s, const StreamSpan& span) {
    s.pos = span.pos;
    s.before = span.before;
    s.pushback = span.pushback;
    s.pushback_pos = span.pushback_pos;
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
        if (!(s.ops ? s.ops->seek(s, offset) : file_seek(s.fd, offset))) return false;
        s.buf_start = offset;
        s.pos = s.len = 0;
    }
    s.pushback = -1;
    s.eof = false;
    return true;
}

bool ts_read_line(TextStream& s, std::string& line) {
    line.clear();
    // A long line is gathered in pieces and joined once at the end, so that a line of L bytes
    // never holds more than about 2 L of memory (growing one text would copy it over and over).
    constexpr size_t kPiece = 1 << 20;
    std::vector<std::string> pieces;
    auto take = [&](const unsigned char* p, size_t n) {
        while (n > 0) {
            // Tested before appending, so a line of exactly 1 MiB needs no joining, while one of
            // 2.5 MiB leaves two full pieces and half a MiB in line.
            if (line.size() >= kPiece) {
                pieces.push_back(std::move(line));
                line = std::string();
                line.reserve(kPiece);
            }
            size_t part = std::min(n, kPiece - line.size());
            line.append(reinterpret_cast<const char*>(p), part);
            p += part;
            n -= part;
        }
    };
    auto finish = [&] {
        if (!pieces.empty()) {
            size_t total = line.size();
            for (const std::string& piece : pieces) total += piece.size();
            std::string whole;
            whole.reserve(total);
            for (std::string& piece : pieces) {
                whole += piece;
                // Frees each piece as soon as it is copied, which keeps the peak near twice the
                // line.
                std::string().swap(piece);
            }
            whole += line;
            line.swap(whole);
        }
        // A last line without LF still counts; data of CR bytes alone gives false.
        return !line.empty();
    };
    if (s.pushback >= 0) {
        unsigned char c = static_cast<unsigned char>(s.pushback);
        s.pushback = -1;
        s.before = s.pushback_pos;
        take(&c, 1);
        if (c == '\n') return true;
    }
    for (;;) {
        if (s.eof || s.error || s.interrupted) return finish();
        if (s.pos == s.len && !refill(s)) return finish();
        size_t end = s.len;
        // The plain bytes up to the next LF, or a byte that is not itself, go in as one span.
        const unsigned char* b = s.buf.data();
        size_t i = static_cast<size_t>(plain_run_end(b + s.pos, b + end) - b);
        take(b + s.pos, i - s.pos);
        s.before = s.buf_start + static_cast<int64_t>(i);
        s.pos = i;
        // The end of the buffer is not the end of the line; the loop refills and goes on
        // gathering.
        if (i == end) continue;
        if (text_drops(b[i])) { ++s.pos; continue; }
        if (text_ends(b[i])) {
            s.eof = true;
            if (s.kind == SourceKind::console) s.input_closed = true;
            return finish();
        }
        take(b + i, 1);
        ++s.pos;
        return finish();
    }
}

void os_open_fd(OutStream& s, int fd, std::string_view name, bool crlf) {
    s = OutStream{};
    s.fd = fd;
    s.crlf = crlf;
    s.name.assign(name.begin(), name.end());
    s.buf.resize(kWriteChunk);
}

void os_drain(FormatSink& sink) {
    OutStream& s = *static_cast<OutStream*>(sink.target);
    // Without this, used would lack what the formatter put in the window, and the flush would
    // leave it out.
    os_window_done(s, sink);
    // The result is not needed: used becomes 0 even after a failure, so the formatter gets an
    // empty window, and error tells the caller.
    os_flush(s);
    if (s.buf.size() < kWriteChunk) s.buf.resize(kWriteChunk);  // a stream never opened has no room yet
    sink.start = sink.at = s.buf.data();
    sink.end = sink.start + s.buf.size();
}

bool os_write(OutStream& s, std::string_view text) { return os_format<"%s">(s, text); }

bool os_flush(OutStream& s) {
    size_t done = 0;
    // A write may take only part: if 40000 of 65536 bytes go out, the next one starts at 40000
    // with 25536 left.
    while (!s.error && done < s.used) {
        long n = file_write(s.fd, s.buf.data() + done, s.used - done);
        if (n <= 0) { s.error = true; break; }
        done += static_cast<size_t>(n);
    }
    s.used = 0;
    return !s.error;
}

bool os_close(OutStream& s) {
    if (s.fd < 0) return !s.error;
    bool ok = os_flush(s);
    if (!file_close(s.fd)) ok = false;
    s.fd = -1;
    // Remembered so that a second close, which finds fd at -1, reports the failure again.
    if (!ok) s.error = true;
    return ok;
}
