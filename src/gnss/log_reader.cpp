#include "gnss/log_reader.h"

#include <cstring>

#include "gnss/gpx_reader.h"

#include "os/files.h"

namespace {

constexpr size_t kBlock = 1 << 20;        // bytes read from a file at a time
constexpr size_t kLongestLine = 4096;     // a longer line is no sentence nor record
constexpr size_t kSniffBytes = 1 << 20;   // the bytes looked at to tell the kind
constexpr int64_t kHalfDay = kDayMicros / 2;

const unsigned char* data_of(const LogReader& r) {
    return r.fd >= 0 ? r.buf.data() : reinterpret_cast<const unsigned char*>(r.memory.data());
}

// Reads more of a file behind the bytes not yet taken; false when nothing more came.
bool refill(LogReader& r) {
    if (r.fd < 0 || r.source_done) {
        r.source_done = true;
        return false;
    }
    if (r.start > 0) {
        std::memmove(r.buf.data(), r.buf.data() + r.start, r.end - r.start);
        r.end -= r.start;
        r.start = 0;
    }
    long got = file_read(r.fd, r.buf.data() + r.end, r.buf.size() - r.end);
    if (got <= 0) {
        r.read_error = got < 0;
        r.source_done = true;
        return false;
    }
    r.end += static_cast<size_t>(got);
    return true;
}

// The next line, without its LF and its CR; false at the end. A line too long to be of use is
// passed over a block at a time and counted as unreadable.
bool next_line(LogReader& r, std::string_view& line) {
    for (;;) {
        const unsigned char* d = data_of(r);
        const void* lf = r.end > r.start ? std::memchr(d + r.start, '\n', r.end - r.start) : nullptr;
        if (lf || r.source_done) {
            size_t stop = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - d) : r.end;
            size_t from = r.start;
            r.start = lf ? stop + 1 : stop;
            if (!lf && from == stop && !r.skipping) return false;
            ++r.counts.lines;
            if (r.skipping || stop - from > kLongestLine) {
                r.skipping = false;
                ++r.counts.unreadable;
                continue;
            }
            while (stop > from && d[stop - 1] == '\r') --stop;
            line = std::string_view(reinterpret_cast<const char*>(d + from), stop - from);
            return true;
        }
        if (r.end - r.start > kLongestLine) {
            r.skipping = true;
            r.start = r.end;
        }
        refill(r);
    }
}

// The epoch gathered so far is whole: its day, its place in time, and its fix, if any.
void close_epoch(LogReader& r) {
    if (!r.epoch.open) return;
    r.epoch.open = false;
    int64_t clock = r.epoch.clock;
    // The clock going back by more than half a day is the next day; going forward by as much, a
    // late epoch of the day before (an epoch sent again just after midnight).
    int64_t day_count = r.midnights;
    if (r.last_clock >= 0 && clock < r.last_clock - kHalfDay) {
        day_count = ++r.midnights;
        r.last_clock = clock;
    } else if (r.last_clock >= 0 && clock > r.last_clock + kHalfDay) {
        day_count = r.midnights - 1;
    } else {
        r.last_clock = clock;
    }
    if (r.epoch.dated) {
        if (!r.first_date_seen) {
            r.first_date_seen = true;
            r.first_date_day = r.epoch.day;
            r.first_date_midnights = day_count;
        }
        r.base_day = r.epoch.day - day_count;
        r.base_known = true;
    }
    if (!r.epoch.has_fix) return;
    if (!r.base_known) {
        ++r.undated_epochs;
        return;
    }
    if (!r.epoch.dated) ++r.undated_epochs;
    int64_t time = (r.base_day + day_count) * kDayMicros + clock + r.shift;
    if (r.have_last && time <= r.last_time) {
        time == r.last_time ? ++r.counts.repeat : ++r.counts.backwards;
        if (r.last_time - time > r.back_longest) {
            r.back_longest = r.last_time - time;
            r.back_from = r.last_time;
            r.back_to = time;
        }
        return;
    }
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
}

void take_fix(LogReader& r, const GnssFix& fix) {
    if (r.epoch.has_fix) {
        ++r.counts.repeat;
    } else if (fix.quality < r.least) {
        ++r.counts.quality;
    } else {
        r.epoch.fix = fix;
        r.epoch.has_fix = true;
    }
}

void take_nmea(LogReader& r, std::string_view line) {
    Sentence s = nmea_sentence(line);
    switch (s.kind) {
    case SentenceKind::none: ++r.counts.unreadable; return;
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
    take_fix(r, fix);
    close_epoch(r);
}

void take_rtk(LogReader& r, std::string_view line) {
    if (!line.empty() && line[0] == '%') {
        rtk_header_line(line, r.rtk);
        ++r.counts.other;
        return;
    }
    RtkLine l = rtk_line(line, r.rtk);
    if (l.kind == RtkLine::Kind::none) {
        if (!line.empty()) ++r.counts.unreadable;
        return;
    }
    ++r.counts.sentences;
    if (l.kind == RtkLine::Kind::no_fix) ++r.counts.no_fix;
    else take_record(r, l.clock, true, l.day, l.fix);
}

// An IGC log's date (HFDTE) dates the B record after it; the later ones take their day from the
// midnights the clock passes, as an NMEA log's do.
void take_igc(LogReader& r, std::string_view line) {
    IgcLine l = igc_line(line);
    switch (l.kind) {
        case IgcLine::Kind::none:
            if (!line.empty()) ++r.counts.unreadable;
            return;
        case IgcLine::Kind::other: ++r.counts.other; return;
        case IgcLine::Kind::date:
            ++r.counts.other;
            r.igc.date = true;
            r.igc.day = l.day;
            return;
        case IgcLine::Kind::no_fix: ++r.counts.sentences; ++r.counts.no_fix; return;
        case IgcLine::Kind::fix: break;
    }
    ++r.counts.sentences;
    bool dated = r.igc.date;
    r.igc.date = false;
    take_record(r, l.clock, dated, r.igc.day, l.fix);
}

void take_gpx(LogReader& r, const GpxLine& l) {
    switch (l.kind) {
        case GpxLine::Kind::nothing: return;
        case GpxLine::Kind::none:
        case GpxLine::Kind::unreadable: ++r.counts.unreadable; return;
        case GpxLine::Kind::no_fix: ++r.counts.sentences; ++r.counts.no_fix; return;
        case GpxLine::Kind::fix: break;
    }
    ++r.counts.sentences;
    take_record(r, l.clock, true, l.day, l.fix);
}

// The next piece of a GPX log (a tag, a text, a comment...), whatever its lines; false at the end.
bool next_gpx_piece(LogReader& r) {
    for (;;) {
        const unsigned char* d = data_of(r);
        std::string_view bytes(reinterpret_cast<const char*>(d + r.start), r.end - r.start);
        GpxLine l;
        size_t n = gpx_step(bytes, r.source_done, r.gpx.point, r.gpx.points, l);
        if (n == 0) {
            if (r.source_done || (!refill(r) && r.source_done && r.end == r.start)) return false;
            continue;
        }
        for (size_t i = 0; i < n; ++i) r.counts.lines += bytes[i] == '\n';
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
    r.source_done = r.fd < 0;
    if (r.fd < 0) r.end = r.memory.size();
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
    r.pos.header_done = false;
    r.rtk = RtkHeader{};
    r.gpx.point = GpxPoint{};
    r.igc.date = false;
    r.undated_epochs = 0;
    r.counts = LogCounts{};
}

}  // namespace

bool log_open(LogReader& r, const std::string& name) {
    r.fd = file_open_read(name);
    if (r.fd == kNoFile) return false;
    r.buf.assign(kBlock + kLongestLine, 0);
    reset_reading(r);
    return true;
}

void log_open_memory(LogReader& r, std::string_view bytes) {
    r.fd = -1;
    r.memory = bytes;
    reset_reading(r);
}

void log_close(LogReader& r) {
    if (r.fd >= 0) file_close(r.fd);
    r.fd = -1;
    std::vector<unsigned char>().swap(r.buf);
}

bool log_rewind(LogReader& r) {
    if (r.fd >= 0 && !file_seek(r.fd, 0)) return false;
    r.read_error = false;
    reset_reading(r);
    return true;
}

LogKind log_sniff(LogReader& r) {
    int64_t nmea = 0, pos = 0, rtk = 0, igc = 0;
    RtkHeader rtk_header;
    size_t seen = 0;
    bool first = true;
    std::string_view line;
    while (seen < kSniffBytes && next_line(r, line)) {
        seen += line.size() + 1;
        if (!line.empty() && line[0] == '%') rtk_header_line(line, rtk_header);
        RtkLine::Kind rk = rtk_line(line, rtk_header).kind;
        rtk += rk == RtkLine::Kind::fix || rk == RtkLine::Kind::no_fix;
        IgcLine::Kind ik = igc_line(line).kind;
        igc += ik == IgcLine::Kind::fix || ik == IgcLine::Kind::no_fix || ik == IgcLine::Kind::date;
        if (first) {
            first = false;  // a .pos's header
        } else {
            GnssFix fix;
            int64_t clock, day;
            bool dated;
            if (pos_record(line, fix, clock, dated, day)) ++pos;
        }
        SentenceKind k = nmea_sentence(line).kind;
        if (k != SentenceKind::none && k != SentenceKind::bad_checksum) ++nmea;
    }
    r.sniffed_bytes = static_cast<int64_t>(seen);
    // A GPX document: told by its root element in the first block, whatever its lines; its points
    // are the track's, else the route's, else the waypoints.
    log_rewind(r);
    refill(r);
    std::string_view head(reinterpret_cast<const char*>(data_of(r)), r.end);
    auto has = [&](const char* name) {
        std::string plain = std::string("<") + name, prefixed = std::string(":") + name;
        for (const std::string& n : {plain, prefixed})
            for (size_t at = head.find(n); at != std::string_view::npos; at = head.find(n, at + 1)) {
                size_t after = at + n.size();
                if (after >= head.size() || head[after] == ' ' || head[after] == '>' || head[after] == '\t' ||
                    head[after] == '\n' || head[after] == '\r' || head[after] == '/')
                    return n == plain || head.rfind('<', at) != std::string_view::npos;
            }
        return false;
    };
    const bool gpx = has("gpx");
    r.gpx.points = has("trkpt") ? "trkpt" : has("rtept") ? "rtept" : "wpt";
    if (gpx) {
        r.sniffed_bytes = static_cast<int64_t>(head.size());
        r.kind = LogKind::gpx;
        log_rewind(r);
        return r.kind;
    }
    // The kind with the most lines of its own, NMEA before the others at a tie.
    const int64_t counts[] = {nmea, pos, rtk, igc};
    const LogKind kinds[] = {LogKind::nmea, LogKind::pos, LogKind::rtk, LogKind::igc};
    r.kind = LogKind::unknown;
    int64_t most = 0;
    for (int k = 0; k < 4; ++k)
        if (counts[k] > most) { most = counts[k]; r.kind = kinds[k]; }
    log_rewind(r);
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

bool log_next(LogReader& r, GnssFix& fix) {
    while (!r.pending) {
        if (!next_piece(r)) {
            close_epoch(r);
            if (!r.pending) return false;
            break;
        }
    }
    r.pending = false;
    fix = r.ready;
    return true;
}

bool log_learn_date(LogReader& r) {
    while (!r.first_date_seen && next_piece(r)) {}
    close_epoch(r);
    return r.first_date_seen;
}

void log_set_date(LogReader& r, int64_t day) {
    r.preset = true;
    r.preset_day = day;
    r.base_known = true;
    r.base_day = day;
}

void log_keep_dating(LogReader& r) { log_set_date(r, r.first_date_day - r.first_date_midnights); }
