#include "gnss/log_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gnss/gps_time.h"
#include "gnss/gpx_reader.h"
#include "gnss/midnight.h"
#include "gnss/text_fields.h"

#include "os/files.h"

namespace {

constexpr size_t kBlock = 1 << 20;        // bytes read from a file at a time
constexpr size_t kLongestLine = 4096;     // a longer line is no sentence nor record
// The bytes a buffer holds beyond a block: a longest line, its CR LF, and one more byte, so that a
// line is always told whole or too long before the buffer is full.
constexpr size_t kHeldBytes = kLongestLine + 3;
constexpr size_t kSniffBytes = 1 << 20;   // the bytes looked at to tell the kind
constexpr int64_t kLoneRecordGap = 3600 * kMicro;  // an IGC record this far from both its neighbours is out of order
constexpr size_t kLongestPrefix = 32;     // a GPX element's namespace prefix, looked back for
constexpr size_t kTagOverlap = 64;        // bytes of a block looked at again with the next
constexpr size_t kHeadBytes = 256;        // the bytes that name a form this reader does not read

// Whether the bytes are copied into buf (a file, or memory served in blocks) or read in place.
bool buffered(const LogReader& r) { return r.fd >= 0 || r.block > 0; }

const unsigned char* data_of(const LogReader& r) {
    return buffered(r) ? r.buf.data() : reinterpret_cast<const unsigned char*>(r.memory.data());
}

// A .pos is read by the converter's text rules: a Ctrl-Z byte ends the data, as if the file ended
// there, and every CR is dropped wherever it stands. Cuts the bytes at a Ctrl-Z among those from
// `from` on, the ones not looked at yet.
void end_at_ctrl_z(LogReader& r, size_t from) {
    if (r.kind != LogKind::pos || r.end <= from) return;
    const unsigned char* d = data_of(r);
    if (const void* z = std::memchr(d + from, 0x1A, r.end - from)) {
        r.end = static_cast<size_t>(static_cast<const unsigned char*>(z) - d);
        r.source_done = true;
    }
}

// Reads more of the source behind the bytes not yet taken; false when nothing more came.
bool refill(LogReader& r) {
    if (!buffered(r) || r.source_done) {
        r.source_done = true;
        return false;
    }
    if (r.start > 0) {
        std::memmove(r.buf.data(), r.buf.data() + r.start, r.end - r.start);
        r.end -= r.start;
        r.buffered_from += static_cast<int64_t>(r.start);
        r.start = 0;
    }
    long got;
    if (r.fd >= 0) {
        got = file_read(r.fd, r.buf.data() + r.end, r.buf.size() - r.end);
    } else {
        size_t n = std::min({r.block, r.buf.size() - r.end, r.memory.size() - r.memory_taken});
        std::memcpy(r.buf.data() + r.end, r.memory.data() + r.memory_taken, n);
        r.memory_taken += n;
        got = static_cast<long>(n);
    }
    if (got <= 0) {
        r.read_error = got < 0;
        r.source_done = true;
        return false;
    }
    r.end += static_cast<size_t>(got);
    end_at_ctrl_z(r, r.end - static_cast<size_t>(got));
    return true;
}

// A line of a .pos, its CRs dropped (in a copy, when it has any).
std::string_view without_crs(LogReader& r, std::string_view line) {
    if (line.find('\r') == std::string_view::npos) return line;
    r.scratch.clear();
    for (char c : line)
        if (c != '\r') r.scratch += c;
    return r.scratch;
}

// Where the line that begins at bytes ends, looking at n bytes: the index of its line end, and in
// next the index after it. A line ends at an LF, at a CR followed by an LF (CRs before them belong
// to the end) or, but in a .pos, at a CR followed by anything else, as old receivers and Macs
// wrote them. n when none is within the bytes; n with next 0 when the last byte is a CR whose
// meaning the next byte tells (more is to come).
size_t line_end(const unsigned char* bytes, size_t n, bool cr_ends, size_t& next) {
    next = 0;
    if (!cr_ends) {
        const void* lf = std::memchr(bytes, '\n', n);
        if (!lf) return n;
        size_t i = static_cast<size_t>(static_cast<const unsigned char*>(lf) - bytes);
        next = i + 1;
        return i;
    }
    // The first CR or LF: an LF ends the line; CRs end it at the byte after them, unless that is
    // an LF, whose line end they belong to.
    const void* lf = std::memchr(bytes, '\n', n);
    const size_t at_lf = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - bytes) : n;
    const void* cr = std::memchr(bytes, '\r', at_lf);
    if (!cr) {
        if (lf) next = at_lf + 1;
        return at_lf;
    }
    size_t i = static_cast<size_t>(static_cast<const unsigned char*>(cr) - bytes);
    while (i + 1 < n && bytes[i + 1] == '\r') ++i;
    if (i + 1 == n) return n;  // the next byte decides
    if (bytes[i + 1] == '\n') {
        next = i + 2;
        return i + 1;
    }
    next = i + 1;
    return i;
}

// The next line, without its line end and the CRs before it; false at the end. A line ends as
// line_end says. Each line costs the reading of its own bytes; a line too long to be of use is
// passed over, without being held, and counted as unreadable.
bool next_line(LogReader& r, std::string_view& line) {
    const bool cr_ends = r.kind != LogKind::pos;
    for (;;) {
        const unsigned char* d = data_of(r);
        const size_t from = r.start, n = r.end - r.start;
        const size_t look = std::min(n, kLongestLine + 2);  // a longest line and its CR LF
        size_t next;
        size_t at = line_end(d + from, look, cr_ends, next);
        if (at == look && look < n) {
            // No end within a longest line's reach: a line too long; the last byte looked at is
            // kept, a CR whose meaning the next byte tells.
            r.skipping = true;
            r.start += look - 1;
            continue;
        }
        if (at == look) {
            if (!r.source_done) {
                refill(r);
                continue;
            }
            if (n == 0 && !r.skipping) return false;
            next = n;  // the last line, without a line end
        }
        size_t stop = from + at;
        r.start = from + next;
        ++r.counts.lines;
        while (stop > from && d[stop - 1] == '\r') --stop;
        if (r.skipping || stop - from > kLongestLine) {
            r.skipping = false;
            ++r.counts.unreadable;
            continue;
        }
        line = std::string_view(reinterpret_cast<const char*>(d + from), stop - from);
        if (!cr_ends) line = without_crs(r, line);
        return true;
    }
}

// An epoch whose fixes were all dropped for quality, at its time: noted when it is later than the
// last fix given, so that the span to the next one is known to hold it.
void note_quality_drop(LogReader& r, int64_t time) {
    if (r.have_last && time <= r.last_time) return;
    if (!r.quality_seen || time < r.quality_from) r.quality_from = time;
    r.quality_seen = true;
}

// The epoch gathered so far is whole: its day, its place in time, and its fix, if any.
void close_epoch(LogReader& r) {
    if (!r.epoch.open) return;
    r.epoch.open = false;
    int64_t clock = r.epoch.clock;
    // A midnight passed counts; a late epoch of the day before leaves the clock where it was.
    int moved = r.last_clock >= 0 ? days_moved(r.last_clock, clock, kReceiverMidnight) : 0;
    r.midnights += moved > 0;
    int64_t day_count = r.midnights + (moved < 0 ? -1 : 0);
    if (moved >= 0) r.last_clock = clock;
    if (r.epoch.dated) {
        if (!r.first_date_seen) {
            r.first_date_seen = true;
            r.first_date_day = r.epoch.day;
            r.first_date_midnights = day_count;
        }
        r.base_day = r.epoch.day - day_count;
        r.base_known = true;
    }
    if (!r.epoch.has_fix) {
        if (r.epoch.quality_dropped && r.base_known) note_quality_drop(r, (r.base_day + day_count) * kDayMicros + clock + r.shift);
        return;
    }
    if (!r.base_known) {
        ++r.undated_epochs;
        return;
    }
    if (!r.epoch.dated) ++r.undated_epochs;
    const int64_t day = r.base_day + day_count;
    if (day < kGpsEpochDay) {  // no receiver dates a fix before GPS time began: a date gone wrong
        ++r.counts.before_gps;
        return;
    }
    int64_t time = day * kDayMicros + clock + r.shift;
    if (r.have_last && time <= r.last_time) {
        time == r.last_time ? ++r.counts.repeat : ++r.counts.backwards;
        if (r.last_time - time > r.back_longest) {
            r.back_longest = r.last_time - time;
            r.back_from = r.last_time;
            r.back_to = time;
        }
        return;
    }
    r.ready_after_quality = r.have_last && r.quality_seen && r.quality_from < time;
    r.quality_seen = false;
    r.have_last = true;
    r.last_time = time;
    r.ready = r.epoch.fix;
    r.ready.time = time;
    r.pending = true;
    ++r.counts.kept;
    ++r.counts.by_quality[static_cast<int>(r.ready.quality)];
}

void open_epoch(LogReader& r, int64_t clock) {
    if (r.epoch.open && clock == r.epoch.clock) return;
    close_epoch(r);
    r.epoch.open = true;
    r.epoch.clock = clock;
    r.epoch.has_fix = false;
    r.epoch.dated = false;
    r.epoch.quality_dropped = false;
}

void take_fix(LogReader& r, const GnssFix& fix) {
    if (r.epoch.has_fix) {
        ++r.counts.repeat;
    } else if (fix.quality < r.least) {
        ++r.counts.quality;
        r.epoch.quality_dropped = true;
    } else {
        r.epoch.fix = fix;
        r.epoch.has_fix = true;
    }
}

// A sentence: a frame glued before it is an unreadable line of its own; one without a checksum, in
// a log whose sentences mostly carry one, was cut short (by a power loss) and is not taken.
void take_nmea(LogReader& r, std::string_view line) {
    Sentence s = nmea_sentence(line);
    if (s.kind == SentenceKind::none) {
        ++r.counts.unreadable;
        return;
    }
    if (s.frame) ++r.counts.unreadable;
    if (!s.checksum && r.nmea.checksums) {
        ++r.counts.no_checksum;
        return;
    }
    switch (s.kind) {
    case SentenceKind::bad_checksum: ++r.counts.checksum; return;
    case SentenceKind::other: ++r.counts.sentences; ++r.counts.other; return;
    default: break;
    }
    ++r.counts.sentences;
    if (s.has_clock) open_epoch(r, s.clock);
    if (s.kind == SentenceKind::no_fix) {
        ++r.counts.no_fix;
    } else if (s.kind == SentenceKind::fix) {
        take_fix(r, s.fix);
    } else if (s.kind == SentenceKind::date && !r.epoch.dated) {
        r.epoch.dated = true;
        r.epoch.day = s.day;
    }
}

void take_record(LogReader& r, int64_t clock, bool dated, int64_t day, const GnssFix& fix);

void take_pos(LogReader& r, std::string_view line) {
    if (!r.pos.header_done) {
        r.pos.header_done = true;
        r.pos.header = pos_header_of(line);
        return;
    }
    GnssFix fix;
    int64_t clock, day;
    bool dated;
    if (!pos_record(line, fix, clock, dated, day)) {
        if (!line.empty()) ++r.counts.unreadable;
        return;
    }
    ++r.counts.sentences;
    take_record(r, clock, dated, day, fix);  // every record is an epoch of its own
}

// A record that is an epoch of its own: its time of the day, and its date when it has one.
void take_record(LogReader& r, int64_t clock, bool dated, int64_t day, const GnssFix& fix) {
    close_epoch(r);
    r.epoch.open = true;
    r.epoch.clock = clock;
    r.epoch.dated = dated;
    r.epoch.day = day;
    r.epoch.has_fix = false;
    r.epoch.quality_dropped = false;
    take_fix(r, fix);
    close_epoch(r);
}

// An RTK solution's '%' lines are its header, the column line among them naming the time system;
// a time system of another name refuses the log, its lines still counted, none of them a fix.
void take_rtk(LogReader& r, std::string_view line) {
    if (!line.empty() && line[0] == '%') {
        rtk_header_line(line, r.rtk);
        ++r.counts.other;
        if (r.rtk.time == RtkTime::unknown && r.refusal.empty())
            r.refusal = r.rtk.time_name.empty()
                            ? std::string("soluzione RTK la cui riga delle colonne non nomina il sistema dei tempi "
                                          "(si leggono GPST, UTC e JST)")
                            : "soluzione RTK con i tempi in \"" + r.rtk.time_name +
                                  "\", un sistema che non si legge (si leggono GPST, UTC e JST)";
        return;
    }
    RtkLine l = rtk_line(line, r.rtk);
    if (l.kind == RtkLine::Kind::none || r.rtk.time == RtkTime::unknown) {
        if (!line.empty()) ++r.counts.unreadable;
        return;
    }
    ++r.counts.sentences;
    if (l.kind == RtkLine::Kind::no_fix) ++r.counts.no_fix;
    else if (l.kind == RtkLine::Kind::leap_second) ++r.counts.leap_second;
    else take_record(r, l.clock, true, l.day, l.fix);
}

// A time of the day's distance from another, the shorter way round midnight.
int64_t clock_distance(int64_t a, int64_t b) {
    int64_t d = a > b ? a - b : b - a;
    return std::min(d, kDayMicros - d);
}

// The IGC record held gives way to the next one (none at the end of the log): it is taken, unless
// it lies more than an hour from both its neighbours while they lie within an hour of each other,
// a lone record hours out of order, which is dropped as going back, its date passed on.
void release_igc(LogReader& r, const IgcLine* next) {
    IgcState& g = r.igc;
    if (!g.held) return;
    g.held = false;
    const int64_t clock = g.record.clock;
    if (next && g.have_previous && clock_distance(g.previous, clock) > kLoneRecordGap &&
        clock_distance(clock, next->clock) > kLoneRecordGap && clock_distance(g.previous, next->clock) <= kLoneRecordGap) {
        ++r.counts.backwards;
        if (g.record_dated && !g.date) {
            g.date = true;
            g.day = g.record.day;
        }
        return;
    }
    g.have_previous = true;
    g.previous = clock;
    take_record(r, clock, g.record_dated, g.record.day, g.record.fix);
}

// An IGC log's date (HFDTE) dates the B record after it; the later ones take their day from the
// midnights the clock passes, as an NMEA log's do. Each fix record waits for the next.
void take_igc(LogReader& r, std::string_view line) {
    IgcLine l = igc_line(line, r.igc);
    switch (l.kind) {
        case IgcLine::Kind::none:
            if (!line.empty()) ++r.counts.unreadable;
            if (!line.empty() && line[0] == 'I') r.igc.extensions_unread = true;
            return;
        case IgcLine::Kind::other: ++r.counts.other; return;
        case IgcLine::Kind::date:
            ++r.counts.other;
            r.igc.date = true;
            r.igc.day = l.day;
            return;
        case IgcLine::Kind::extensions:
            ++r.counts.other;
            r.igc.lad = l.lad;
            r.igc.lod = l.lod;
            r.igc.extensions_unread = false;
            return;
        case IgcLine::Kind::no_fix: ++r.counts.sentences; ++r.counts.no_fix; return;
        case IgcLine::Kind::fix: break;
    }
    ++r.counts.sentences;
    release_igc(r, &l);
    r.igc.held = true;
    r.igc.record = l;
    r.igc.record_dated = r.igc.date;
    r.igc.record.day = r.igc.day;
    r.igc.date = false;
}

void take_gpx(LogReader& r, const GpxLine& l) {
    r.counts.zoneless += l.zoneless;
    switch (l.kind) {
        case GpxLine::Kind::nothing: return;
        case GpxLine::Kind::none:
        case GpxLine::Kind::unreadable: ++r.counts.unreadable; return;
        case GpxLine::Kind::untimed: ++r.counts.untimed; return;
        case GpxLine::Kind::no_fix: ++r.counts.sentences; ++r.counts.no_fix; return;
        case GpxLine::Kind::fix: break;
    }
    ++r.counts.sentences;
    take_record(r, l.clock, true, l.day, l.fix);
}

// Counts the lines that end in bytes of a GPX document, as they end in the logs read by lines
// (line_end): at an LF, and at CRs followed by anything else.
void count_gpx_lines(GpxState& g, std::string_view bytes, int64_t& lines) {
    if (bytes.empty()) return;
    int64_t lfs = 0;
    bool crs = false;
    for (char c : bytes) {  // a piece is short: one look at each byte
        lfs += c == '\n';
        crs |= c == '\r';
    }
    if (!crs) {
        // No CR: the LFs, and a line that CRs before these bytes ended.
        lines += lfs + (g.after_cr && bytes[0] != '\n');
        g.after_cr = false;
        g.line_open = bytes.back() != '\n';
        return;
    }
    bool after_cr = g.after_cr;
    for (char c : bytes) {
        const bool lf = c == '\n', cr = c == '\r';
        lines += (!lf && !cr && after_cr) + lf;
        after_cr = cr;
    }
    g.after_cr = after_cr;
    g.line_open = bytes.back() != '\n' && bytes.back() != '\r';
}

// The next piece of a GPX log (a tag, a text, a comment...), whatever its lines; false at the end.
bool next_gpx_piece(LogReader& r) {
    for (;;) {
        const unsigned char* d = data_of(r);
        std::string_view bytes(reinterpret_cast<const char*>(d + r.start), r.end - r.start);
        GpxLine l;
        size_t n = gpx_step(bytes, r.source_done, r.gpx.point, r.gpx.points, l);
        if (n == 0) {
            if (r.source_done || (!refill(r) && r.source_done && r.end == r.start)) {
                r.counts.lines += r.gpx.line_open || r.gpx.after_cr;  // the last line, without a line end
                r.gpx.line_open = r.gpx.after_cr = false;
                return false;
            }
            continue;
        }
        count_gpx_lines(r.gpx, bytes.substr(0, n), r.counts.lines);
        r.start += n;
        take_gpx(r, l);
        return true;
    }
}

void take_line(LogReader& r, std::string_view line) {
    switch (r.kind) {
        case LogKind::pos: take_pos(r, line); return;
        case LogKind::rtk: take_rtk(r, line); return;
        case LogKind::igc: take_igc(r, line); return;
        default:
            if (!line.empty()) take_nmea(r, line);
    }
}

void reset_reading(LogReader& r) {
    r.start = r.end = 0;
    r.buffered_from = 0;
    r.memory_taken = 0;
    r.source_done = !buffered(r);
    if (!buffered(r)) r.end = r.memory.size();
    end_at_ctrl_z(r, 0);
    r.skipping = false;
    r.midnights = 0;
    r.last_clock = -1;
    r.first_date_seen = false;
    r.base_known = r.preset;
    r.base_day = r.preset_day;
    r.epoch.open = false;
    r.have_last = false;
    r.back_longest = 0;
    r.pending = false;
    r.quality_seen = r.ready_after_quality = r.after_quality = false;
    r.pos.header_done = false;
    r.rtk = RtkHeader{};
    r.gpx.point = GpxPoint{};
    r.gpx.line_open = r.gpx.after_cr = false;
    r.igc = IgcState{};
    r.undated_epochs = 0;
    r.counts = LogCounts{};
}

}  // namespace

bool log_open(LogReader& r, const std::string& name) {
    r.fd = file_open_read(name);
    if (r.fd == kNoFile) return false;
    r.block = 0;
    r.buf.assign(kBlock + kHeldBytes, 0);
    reset_reading(r);
    return true;
}

void log_open_memory(LogReader& r, std::string_view bytes) {
    r.fd = -1;
    r.block = 0;
    r.memory = bytes;
    reset_reading(r);
}

void log_open_memory_blocks(LogReader& r, std::string_view bytes, size_t block) {
    r.fd = -1;
    r.block = block > 0 ? block : 1;
    r.memory = bytes;
    r.buf.assign(r.block + kHeldBytes, 0);
    reset_reading(r);
}

void log_close(LogReader& r) {
    if (r.fd >= 0) file_close(r.fd);
    r.fd = -1;
    r.block = 0;
    std::vector<unsigned char>().swap(r.buf);
}

bool log_rewind(LogReader& r) {
    if (r.fd >= 0 && !file_seek(r.fd, 0)) return false;
    r.read_error = false;
    reset_reading(r);
    return true;
}

void log_mark(LogReader& r, LogPlace& place) {
    std::vector<unsigned char> bytes;
    bytes.swap(r.buf);
    place.state = r;
    r.buf.swap(bytes);
    place.at = buffered(r) ? r.buffered_from + static_cast<int64_t>(r.start) : static_cast<int64_t>(r.start);
}

bool log_return(LogReader& r, const LogPlace& place) {
    std::vector<unsigned char> bytes;
    bytes.swap(r.buf);
    r = place.state;
    r.buf.swap(bytes);
    if (!buffered(r)) return true;  // the bytes in place, start and end as they were
    // The bytes from the place on are read again, through the same buffer: the lines and pieces
    // they make do not depend on where the blocks of the source fall.
    r.start = r.end = 0;
    r.buffered_from = place.at;
    r.source_done = false;
    if (r.fd < 0) {
        r.memory_taken = static_cast<size_t>(place.at);
    } else if (!file_seek(r.fd, place.at)) {
        r.read_error = r.source_done = true;
        return false;
    }
    return true;
}

namespace {

// The lines of each kind among the first kSniffBytes of the log (the reader stands at the start).
struct KindLines {
    int64_t nmea = 0, pos = 0, rtk = 0, igc = 0;
    int64_t checksums = 0, no_checksums = 0;  // NMEA sentences with a checksum (good or bad), without
    size_t seen = 0;  // the bytes looked at
};

KindLines count_kind_lines(LogReader& r) {
    KindLines k;
    RtkHeader rtk_header;
    const IgcState igc_start;
    bool first = true;
    std::string_view line;
    while (k.seen < kSniffBytes && next_line(r, line)) {
        k.seen += line.size() + 1;
        if (!line.empty() && line[0] == '%') rtk_header_line(line, rtk_header);
        RtkLine::Kind rk = rtk_line(line, rtk_header).kind;
        k.rtk += rk == RtkLine::Kind::fix || rk == RtkLine::Kind::no_fix;
        IgcLine::Kind ik = igc_line(line, igc_start).kind;
        k.igc += ik == IgcLine::Kind::fix || ik == IgcLine::Kind::no_fix || ik == IgcLine::Kind::date;
        if (first) {
            first = false;  // a .pos's header
        } else {
            GnssFix fix;
            int64_t clock, day;
            bool dated;
            if (pos_record(line, fix, clock, dated, day)) ++k.pos;
        }
        Sentence sentence = nmea_sentence(line);
        SentenceKind sk = sentence.kind;
        if (sk != SentenceKind::none && sk != SentenceKind::bad_checksum) ++k.nmea;
        if (sk != SentenceKind::none) ++(sentence.checksum ? k.checksums : k.no_checksums);
    }
    return k;
}

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) || c == '-' || c == '_' || c == '.';
}

// Whether bytes hold a start tag (or an empty one) of the element name, with or without a
// namespace's prefix. A tag whose end is beyond the bytes is not counted: the next bytes are looked
// at with the end of these.
bool has_element(std::string_view bytes, std::string_view name) {
    for (size_t at = bytes.find(name); at != std::string_view::npos; at = bytes.find(name, at + 1)) {
        size_t after = at + name.size();
        if (at == 0 || after >= bytes.size()) continue;
        char c = bytes[after];
        if (c != ' ' && c != '>' && c != '\t' && c != '\n' && c != '\r' && c != '/') continue;
        size_t p = at;
        if (bytes[p - 1] == ':') {  // a prefix: name characters back to the '<'
            --p;
            while (p > 0 && at - p < kLongestPrefix && name_char(bytes[p - 1])) --p;
            if (p == at - 1) continue;
        }
        if (p > 0 && bytes[p - 1] == '<') return true;
    }
    return false;
}

// Whether the log holds a start tag of the element name in its first limit bytes, read from the
// start in the blocks of its source, each looked at again with the end of the one before, so that
// every source decides alike. The reader is left anywhere.
bool log_has_element(LogReader& r, std::string_view name, int64_t limit) {
    log_rewind(r);
    int64_t looked = 0;
    for (;;) {
        std::string_view bytes(reinterpret_cast<const char*>(data_of(r)) + r.start, r.end - r.start);
        if (static_cast<int64_t>(bytes.size()) > limit - looked) bytes = bytes.substr(0, static_cast<size_t>(limit - looked));
        if (has_element(bytes, name)) return true;
        if (r.source_done || static_cast<int64_t>(bytes.size()) >= limit - looked) return false;
        size_t keep = std::min(bytes.size(), kTagOverlap);  // a tag across the edge
        looked += static_cast<int64_t>(bytes.size() - keep);
        r.start = r.end - keep;
        if (!refill(r)) return false;
    }
}

// The points of a GPX document: the track's, else the route's, else the waypoints, decided over
// the whole document, whatever its size.
const char* gpx_points_of(LogReader& r) {
    if (log_has_element(r, "trkpt", INT64_MAX)) return "trkpt";
    return log_has_element(r, "rtept", INT64_MAX) ? "rtept" : "wpt";
}

// Forms that are no log this reader reads, named with what to do; "" for none of them.
const char* foreign_form(std::string_view head) {
    auto at_start = [&](std::string_view b) { return head.substr(0, b.size()) == b; };
    size_t zeros = 0, pairs = std::min<size_t>(head.size() / 2, 64);
    for (size_t i = 0; i < pairs; ++i) zeros += head[2 * i] == '\0' || head[2 * i + 1] == '\0';
    if (at_start("\xff\xfe") || at_start("\xfe\xff") || (pairs >= 8 && 2 * zeros >= pairs + pairs / 2))
        return "\xc3\xa8 testo UTF-16, che non si legge qui: salvarlo come UTF-8 (o ANSI), per esempio con Blocco note "
               "(Salva con nome, Codifica), e riprovare";
    if (at_start("\xb5\x62"))
        return "\xc3\xa8 un registro binario u-blox (UBX): farne un registro NMEA con il programma del ricevitore "
               "(o farlo scrivere in NMEA) e dare quello";
    if (head.find("RINEX VERSION / TYPE") != std::string_view::npos)
        return "\xc3\xa8 un file RINEX, di misure grezze e non di posizioni: calcolarne le posizioni con un post-processamento "
               "(RTK o PPP) e dare il testo della soluzione";
    return "";
}

}  // namespace

LogKind log_sniff(LogReader& r) {
    r.kind = LogKind::unknown;
    r.refusal.clear();
    const KindLines k = count_kind_lines(r);
    r.sniffed_bytes = static_cast<int64_t>(k.seen);
    r.nmea.checksums = k.checksums > k.no_checksums;
    // A GPX document: told by its root element among the bytes looked at, whatever its lines.
    if (log_has_element(r, "gpx", static_cast<int64_t>(kSniffBytes))) {
        r.sniffed_bytes = std::max<int64_t>(r.sniffed_bytes, 1);
        r.gpx.points = gpx_points_of(r);
        r.kind = LogKind::gpx;
        log_rewind(r);
        return r.kind;
    }
    // The kind with the most lines of its own, NMEA before the others at a tie.
    const int64_t counts[] = {k.nmea, k.pos, k.rtk, k.igc};
    const LogKind kinds[] = {LogKind::nmea, LogKind::pos, LogKind::rtk, LogKind::igc};
    r.kind = LogKind::unknown;
    int64_t most = 0;
    for (int i = 0; i < 4; ++i)
        if (counts[i] > most) { most = counts[i]; r.kind = kinds[i]; }
    log_rewind(r);
    if (r.kind == LogKind::unknown) {
        while (!r.source_done && r.end < kHeadBytes && refill(r)) {}
        r.refusal = foreign_form(std::string_view(reinterpret_cast<const char*>(data_of(r)), std::min(r.end, kHeadBytes)));
        log_rewind(r);
    }
    return r.kind;
}

// The next piece of the log, taken in: a line, or a piece of a GPX document; false at the end.
bool next_piece(LogReader& r) {
    if (r.kind == LogKind::gpx) return next_gpx_piece(r);
    std::string_view line;
    if (!next_line(r, line)) return false;
    take_line(r, line);
    return true;
}

namespace {

// The end of the log: the record held and the epoch open are whole.
void end_of_log(LogReader& r) {
    release_igc(r, nullptr);
    close_epoch(r);
}

}  // namespace

bool log_next(LogReader& r, GnssFix& fix) {
    while (!r.pending) {
        if (!next_piece(r)) {
            end_of_log(r);
            if (!r.pending) return false;
            break;
        }
    }
    r.pending = false;
    fix = r.ready;
    r.after_quality = r.ready_after_quality;
    return true;
}

bool log_learn_date(LogReader& r) {
    while (!r.first_date_seen && next_piece(r)) {}
    end_of_log(r);
    return r.first_date_seen;
}

void log_set_date(LogReader& r, int64_t day) {
    r.preset = true;
    r.preset_day = day;
    r.base_known = true;
    r.base_day = day;
}

void log_keep_dating(LogReader& r) { log_set_date(r, r.first_date_day - r.first_date_midnights); }
