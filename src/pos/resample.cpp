// The passes over a receiver's log, and the records of every whole second written from its fixes.
#include <algorithm>
#include <cmath>

#include "pos/pos_job.h"
#include "gnss/gps_time.h"
#include "formats/radar_file.h"
#include "matching/start_search.h"
#include "terminal/terminal.h"
#include "textio/format.h"

namespace {

bool beyond_utm(double lat) { return lat > kUtmNorthmost || lat < kUtmSouthmost; }

constexpr int64_t kMinuteMicros = 60 * kMicro;

void hold_minute(DayMinutes& m, int minute) { m.bits[minute / 64] |= uint64_t{1} << (minute % 64); }

// Marks the minutes from the one of time from to the one of time to (microseconds, from year 0,
// to not before from, and from not before the last marked), each on its day.
void mark_minutes(LogDays& d, int64_t from, int64_t to) {
    for (int64_t m = std::max(from / kMinuteMicros, d.last_minute + 1); m <= to / kMinuteMicros; ++m) {
        const int64_t day = m / kDayMinutes;
        if (d.last_minute < 0 || day != d.last_minute / kDayMinutes) {
            if (d.days.size() < kMostDays) d.days.push_back({day, {}});
            else ++d.beyond;
        }
        d.last_minute = m;
        if (d.days.back().day == day) hold_minute(d.days.back().minutes, static_cast<int>(m % kDayMinutes));
    }
}

// A kept fix's minutes: its own, and those back to the fix before it when the span between them is
// written (bridged, or no outage) up to --colma.
void mark_fix(const PosJob& job, LogDays& d, bool first, int64_t previous, int64_t time, bool after_quality) {
    const bool joined = !first && time - previous <= job.bridge && !after_quality;
    mark_minutes(d, joined ? previous : time, time);
}

// The date and time of a record: dd/mm/yyyy,hh:mm:ss, zero-padded as the converter's logs are.
std::string record_date_time(int64_t second) {
    int64_t day = second / 86400, clock = second % 86400;
    if (clock < 0) { clock += 86400; --day; }
    std::string s;
    put_date(s, day);
    s += ',';
    put_clock(s, clock);
    return s;
}

// The one line of a run that the reader ended: its read error, or why its reader refuses the log
// ("" when neither).
std::string reader_failure(const PosJob& job) {
    if (job.reader.read_error) return format<"Errore di lettura del file %s\n">(job.log_name);
    if (!job.reader.refusal.empty()) return job.log_name + ": " + job.reader.refusal + "\n";
    return "";
}

// Puts the reader back at the start of the log; false, with the message, when it cannot be.
bool rewind(PosJob& job, std::string& message) {
    job.kept_any = job.day_over = false;
    job.out_of_day = 0;  // counted again by each pass; the writing's is the one reported
    if (log_rewind(job.reader)) return true;
    message = format<"Errore di lettura del file %s\n">(job.log_name);
    return false;
}

// The next fix kept: with --giorno, those of that day, and those after its midnight up to the
// first gap left; the others are dropped and counted. False at the end of the log.
bool next_kept(PosJob& job, GnssFix& fix) {
    while (log_next(job.reader, fix)) {
        if (!job.day_given) return true;
        const int64_t day = fix.time / kDayMicros;
        bool keep = day == job.day_kept;
        if (day > job.day_kept && !job.day_over) {
            keep = job.kept_any && !gap_left(job, job.kept_last.time, fix.time, job.reader.after_quality);
            job.day_over = !keep;
        }
        if (keep) {
            job.kept_any = true;
            job.kept_last = fix;
            return true;
        }
        ++job.out_of_day;
    }
    return false;
}

// Tells the log's kind; false, with the message, when it is none that laygps-pos reads, or a .pos
// given without the new name it must be written under.
bool tell_kind(PosJob& job, std::string& message) {
    LogReader& r = job.reader;
    r.least = job.least;
    r.shift = job.shift;
    job.kind = log_sniff(r);
    message = reader_failure(job);
    if (!message.empty()) return false;
    if (job.kind == LogKind::unknown) {
        message = r.sniffed_bytes == 0
                      ? format<"%s: il registro \xc3\xa8 vuoto\n">(job.log_name)
                      : format<"%s: non \xc3\xa8 un registro NMEA, GPX o IGC, un file .pos n\xc3\xa9 una soluzione RTK: "
                               "nessuna frase n\xc3\xa9 record leggibile\n">(job.log_name);
        return false;
    }
    if (job.kind == LogKind::pos && !job.out_given) {
        message = format<"%s: \xc3\xa8 un file .pos: dare anche il nome del file di uscita (laygps-pos %s NUOVO.pos)\n">(
            job.log_name, job.log_name);
        return false;
    }
    job.project = job.kind != LogKind::pos || job.zone_forced;  // only a .pos has map coordinates
    return true;
}

// Dates the log by its own dates, else by --data; false, with the message, when it has none and
// --data is not given. The reader then stands at the start.
bool date_log(PosJob& job, std::string& message) {
    LogReader& r = job.reader;
    job.dated_by_log = log_learn_date(r);
    message = reader_failure(job);
    if (!message.empty()) return false;
    if (job.dated_by_log) {
        log_keep_dating(r);
        if (job.date_given) job.notes.push_back("--data non usata: il registro ha le sue date");
    } else if (job.date_given) {
        log_set_date(r, job.date_day);
    } else if (r.undated_epochs > 0) {
        message = format<"%s: il registro non ha date: dare quella del primo giorno con --data GG/MM/AAAA\n">(job.log_name);
        return false;
    }
    return rewind(job, message);
}

// The line of a log that kept no fix: what every fix was dropped for.
std::string no_fix_message(const PosJob& job) {
    const LogCounts& c = job.counts_read;
    if (c.before_gps > 0)
        return format<"%s: nessuna posizione utilizzabile nel registro: %ld posizioni datate prima del 6 gennaio 1980, quando "
                      "comincia il tempo GPS (un ricevitore che non aveva ancora la data), nessuna dopo\n">(job.log_name,
                                                                                                      c.before_gps);
    std::string m = format<"%s: nessuna posizione utilizzabile nel registro: %ld righe lette, %ld posizioni senza fix (qualit\xc3\xa0 0 o 6-8, "
                           "campi vuoti), %ld sotto la qualit\xc3\xa0 chiesta, %ld con checksum errato, %ld righe illeggibili">(
        job.log_name, c.lines, c.no_fix, c.quality, c.checksum, c.unreadable);
    if (c.untimed > 0)
        m += format<", %ld posizioni senza ora (un percorso o dei punti segnati, non una traccia registrata)">(c.untimed);
    if (c.no_checksum > 0) m += format<", %ld frasi senza checksum">(c.no_checksum);
    if (c.leap_second > 0) m += format<", %ld nel secondo intercalare">(c.leap_second);
    return m + "\n";
}

// Notes a GPS week rollover: dates that lie 1024 weeks before the leap table's day or more, or
// that go back by 1024 weeks, each with where.
void note_rollover(PosJob& job) {
    const int64_t table_day = kLeapsKnownTo;
    const int64_t weeks = kWeekRolloverDays * kDayMicros;
    const std::string table = date_text(table_day);
    if (job.first / kDayMicros < table_day - kWeekRolloverDays)
        job.notes.push_back(format<"il registro comincia il %s, pi\xc3\xb9 di 1024 settimane prima del %s: se il ricevitore ha perso "
                                   "il conto delle settimane GPS (rollover), la data vera \xc3\xa8 1024 settimane dopo, il %s">(
            date_time_text(job.first), table, date_text((job.first + weeks) / kDayMicros)));
    const LogReader& r = job.reader;
    if (r.back_longest > weeks - kDayMicros)
        job.notes.push_back(format<"dopo la posizione delle %s le date tornano indietro di 1024 settimane (al %s): il ricevitore ha "
                                   "perso il conto delle settimane GPS (rollover); le posizioni da l\xc3\xac sono scartate come "
                                   "indietro nel tempo">(date_time_text(r.back_from), date_time_text(r.back_to)));
}

// Marks the place before the fix kept numbered fixes, when it is one of the places kept: every
// place_step-th, the step doubled (and every other place let go) when they are kMostPlaces.
void mark_place(PosJob& job, int64_t fixes) {
    if (fixes % job.place_step != 0 || fixes / job.place_step != static_cast<int64_t>(job.places.size())) return;
    if (job.places.size() == kMostPlaces) {
        for (size_t i = 0; 2 * i < job.places.size(); ++i) job.places[i] = job.places[2 * i];
        job.places.resize((kMostPlaces + 1) / 2);
        job.place_step *= 2;
        if (fixes % job.place_step != 0) return;
    }
    KeptPlace& p = job.places.emplace_back();
    log_mark(job.reader, p.reader);
    p.kept_any = job.kept_any;
    p.day_over = job.day_over;
    p.kept_last = job.kept_last;
    p.out_of_day = job.out_of_day;
}

// Takes the reading back to the place nearest before the fix kept numbered fix, at which the
// reading of the fixes kept then goes on; the number of the fix it stands before. -1, with the
// message, when the log cannot be read from there.
int64_t return_before(PosJob& job, int64_t fix, std::string& message) {
    if (job.places.empty()) return rewind(job, message) ? 0 : -1;
    const size_t i = std::min(job.places.size() - 1, static_cast<size_t>(fix / job.place_step));
    const KeptPlace& p = job.places[i];
    job.kept_any = p.kept_any;
    job.day_over = p.day_over;
    job.kept_last = p.kept_last;
    job.out_of_day = p.out_of_day;
    if (!log_return(job.reader, p.reader)) {
        message = format<"Errore di lettura del file %s\n">(job.log_name);
        return -1;
    }
    return static_cast<int64_t>(i) * job.place_step;
}

// What the log's altitudes are above, as the .pos header's quota names it: the geoid for NMEA
// (GGA's field 9), the WGS84 ellipsoid for IGC (the B record's GNSS altitude), an RTK solution's
// own as its header says it, a .pos's own; "" where the log does not say (GPX's ele).
std::string height_of_log(const PosJob& job) {
    switch (job.kind) {
    case LogKind::nmea: return "geoide";
    case LogKind::igc: return "ellissoide";
    case LogKind::pos: return job.reader.pos.header.height;
    case LogKind::rtk:
        return job.reader.rtk.height == RtkHeight::ellipsoidal ? "ellissoide"
               : job.reader.rtk.height == RtkHeight::geodetic  ? "geoide"
                                                               : "";
    default: return "";
    }
}

// The pass over every fix of the log (every) or over the fixes kept: with every, the log's days and
// its step; over the fixes kept, their days, their count, span, qualities and latitudes. Without
// --giorno one pass over every fix does both. False, with the message, when the log kept none or
// its reader ended it; false with message empty when an interrupt came.
bool count_fixes(PosJob& job, std::string& message, bool every) {
    LogReader& r = job.reader;
    const bool kept = !every || !job.day_given;
    StepCount steps;
    GnssFix fix;
    int64_t previous = 0, read = 0;
    job.places.clear();
    job.place_step = 1;
    for (;;) {
        if (kept) mark_place(job, job.fixes);
        if (!(every ? log_next(r, fix) : next_kept(job, fix))) break;
        if (terminal_interrupted()) {
            message.clear();
            return false;
        }
        if (every) {
            if (read > 0) step_count(steps, fix.time - previous);
            mark_fix(job, job.log_days, read == 0, previous, fix.time, r.after_quality);
        }
        if (kept) {
            if (!every) mark_fix(job, job.days, job.fixes == 0, previous, fix.time, r.after_quality);
            if (job.fixes == 0) job.first = fix.time;
            job.last = fix.time;
            ++job.fixes;
            ++job.by_quality[static_cast<int>(fix.quality)];
            job.lat_least = std::min(job.lat_least, fix.lat);
            job.lat_most = std::max(job.lat_most, fix.lat);
            if (!job.beyond && beyond_utm(fix.lat)) {
                job.beyond = true;
                job.beyond_fix = fix;
            }
        }
        previous = fix.time;
        ++read;
    }
    job.counts_read = r.counts;
    job.height = height_of_log(job);  // the whole log read, every header line of it among them
    message = reader_failure(job);
    if (!message.empty()) return false;
    if (every && read == 0) {
        message = no_fix_message(job);
        return false;
    }
    if (every) job.step = step_of(steps);
    if (!kept) return true;
    if (job.fixes == 0) {
        message = format<"%s: nessuna posizione il %s, dato con --giorno (sull'orologio del radar, con lo scarto %s): "
                         "i giorni del registro sono %s\n">(job.log_name, date_text(job.day_kept),
                                                         clock_shift_text(job.shift), days_named(job.log_days, 10));
        return false;
    }
    if (every) job.days = job.log_days;
    note_rollover(job);
    return true;
}

// The zone: --fuso's, else the standard zone of the middle fix in the log's order. False, with
// the message, for a fix beyond UTM's latitudes, or a log in both hemispheres without --fuso;
// false with message empty when an interrupt came.
bool choose_zone(PosJob& job, std::string& message) {
    if (job.beyond) {
        message = format<"%s: la posizione delle %s, a %.6f gradi di latitudine, \xc3\xa8 oltre gli 84 gradi nord o gli 80 sud, dove UTM non vale\n">(
            job.log_name, date_time_text(job.beyond_fix.time), job.beyond_fix.lat);
        return false;
    }
    if (job.zone_forced) {
        job.zone_why = "dato con --fuso";
        char zone[4], other[4];
        utm_zone_text(job.zone, zone);
        utm_zone_text(UtmZone{job.zone.number, !job.zone.north}, other);
        if (job.zone.north && job.lat_most < 0)
            job.notes.push_back(format<"--fuso %s \xc3\xa8 un fuso dell'emisfero nord, ma ogni posizione del registro \xc3\xa8 a sud "
                                       "dell'equatore: le coordinate nord vengono negative (il fuso del sud \xc3\xa8 %s)">(zone, other));
        if (!job.zone.north && job.lat_least >= 0)
            job.notes.push_back(format<"--fuso %s \xc3\xa8 un fuso dell'emisfero sud, ma ogni posizione del registro \xc3\xa8 a nord "
                                       "dell'equatore: le coordinate nord hanno il falso nord del sud, 10000000 m (il fuso del nord "
                                       "\xc3\xa8 %s)">(zone, other));
        return true;
    }
    if (job.lat_least < 0 && job.lat_most >= 0) {
        message = format<"%s: il registro \xc3\xa8 in entrambi gli emisferi: dare il fuso con --fuso (per esempio 32N)\n">(
            job.log_name);
        return false;
    }
    // The middle fix, read from the place nearest before it of the pass over the fixes kept.
    GnssFix fix;
    const int64_t middle = (job.fixes - 1) / 2;
    const int64_t from = return_before(job, middle, message);
    if (from < 0) return false;
    for (int64_t i = from; i <= middle && next_kept(job, fix); ++i) {
        if (terminal_interrupted()) {
            message.clear();
            return false;
        }
        job.middle = fix;
    }
    message = reader_failure(job);
    if (!message.empty()) return false;
    job.zone = utm_zone(job.middle.lat, job.middle.lon);
    job.zone_why = format<"il fuso della posizione di mezzo (%.6f, %.6f), delle %s">(job.middle.lat, job.middle.lon,
                                                                                   date_time_text(job.middle.time));
    return true;
}

// The distance in degrees of a longitude from a meridian, either way round the globe.
double degrees_from(double lon, double meridian) {
    double d = std::fabs(lon - meridian);
    return std::min(d, 360 - d);
}

// The writing of the records: the fixes before and after the seconds being written, and what the
// writing found as it went.
struct Writer {
    PosJob& job;
    OutStream& out;
    double meridian = 0;
};

// Writes the record of the whole second s between fixes p and q (p.time <= s <= q.time): the
// position interpolated linearly in time, projected, or its x and y interpolated when the log has
// them and is not projected again.
void write_second(Writer& w, int64_t s, const GnssFix& p, const GnssFix& q) {
    double f = q.time == p.time ? 0 : static_cast<double>(s * kMicro - p.time) / static_cast<double>(q.time - p.time);
    double lat = p.lat + f * (q.lat - p.lat), lon = p.lon + f * (q.lon - p.lon), alt = p.alt + f * (q.alt - p.alt);
    double x, y;
    if (w.job.project) {
        utm_forward(w.job.zone, lat, lon, x, y);
    } else {
        x = p.x + f * (q.x - p.x);
        y = p.y + f * (q.y - p.y);
    }
    os_format<"%.8f,%.8f,%.3f,%.3f,%.2f,%s\n">(w.out, lat, lon, x, y, alt, record_date_time(s));
    hold_minute(w.job.written_minutes, static_cast<int>(s % 86400 / 60));
    ++w.job.records;
}

// Counts the span between fixes a and b when it is an outage, bridged or left (after_quality: it
// holds fixes dropped for quality, and is left whatever its length); true when its seconds are to
// be written.
bool take_span(PosJob& job, const GnssFix& a, const GnssFix& b, bool after_quality) {
    const int64_t length = b.time - a.time;
    if (!is_outage(length, job.step)) return true;
    const bool bridged = !gap_left(job, a.time, b.time, after_quality);
    if (job.outages.size() < kMostOutagesListed) job.outages.push_back({a.time, b.time, bridged, after_quality});
    if (after_quality) {
        ++job.quality_gaps;
        job.quality_seconds += length / kMicro;
        return false;
    }
    (bridged ? job.bridged : job.left)++;
    (bridged ? job.bridged_seconds : job.left_seconds) += length / kMicro;
    if (!bridged) {
        job.left_longest = std::max(job.left_longest, length);
        if (a.time / kDayMicros != b.time / kDayMicros) job.left_across_days = true;
    }
    return bridged;
}

// Writes the whole seconds in (a, b]: every one when the span is bridged (or no outage), else
// b's own alone, if whole: a gap left is jumped, never walked. False when an interrupt came.
bool write_span(Writer& w, const GnssFix& a, const GnssFix& b) {
    // a's own second, if whole, is written already. Times are positive: they count from year 0.
    const int64_t from = a.time / kMicro + 1, to = b.time / kMicro;
    if (!take_span(w.job, a, b, w.job.reader.after_quality)) {
        if (to * kMicro == b.time) write_second(w, to, a, b);  // as bridged seconds are, to the bit
        return true;
    }
    for (int64_t s = from; s <= to; ++s) {
        if (terminal_interrupted()) return false;
        write_second(w, s, a, b);
    }
    return true;
}

// The lead-in: a record at every whole second from the start search's minute to the first fix, at
// the first fix's position, so that the converter's search finds its minute. False when an
// interrupt came.
bool write_lead_in(Writer& w, const GnssFix& first) {
    for (int64_t s = w.job.lead.from; s * kMicro < first.time; ++s) {
        if (terminal_interrupted()) return false;
        write_second(w, s, first, first);
        ++w.job.lead_records;
    }
    return true;
}

int64_t day_clock(int64_t micros) { return (micros % kDayMicros + kDayMicros) % kDayMicros; }

}  // namespace

bool minute_held(const DayMinutes& m, int minute) { return (m.bits[minute / 64] >> (minute % 64)) & 1; }

bool gap_left(const PosJob& job, int64_t from, int64_t to, bool after_quality) {
    return is_outage(to - from, job.step) && (after_quality || to - from > job.bridge);
}

bool trace0_clock(const PosJob& job, int64_t& clock) {
    const int8_t* t = job.stamp;
    if (!job.radar_read || t[0] < 0 || t[0] > 23 || t[1] < 0 || t[1] > 59 || t[2] < 0 || t[2] > 59 || t[3] < 0 || t[3] > 99)
        return false;
    clock = ((t[0] * 60 + t[1]) * 60 + t[2]) * kMicro + t[3] * int64_t{10000};
    return true;
}

LeadInPlan plan_lead_in(const PosJob& job, int64_t extra) {
    LeadInPlan plan;
    int64_t clock;
    if (!trace0_clock(job, clock)) {
        plan.what = LeadIn::no_time;
        return plan;
    }
    // Trace 0's time nearest the first fix, and the start of the minute the search looks for
    // before it (the converter's own rule: two minutes before trace 0's).
    const int64_t c = day_clock(clock - extra);
    int64_t t0 = job.first / kDayMicros * kDayMicros + c;
    if (t0 > job.first + kDayMicros / 2) t0 -= kDayMicros;
    else if (t0 < job.first - kDayMicros / 2) t0 += kDayMicros;
    plan.trace0 = t0;
    int hour, minute;
    start_target(job.stamp, hour, minute);
    int64_t start = t0 / kDayMicros * kDayMicros + day_clock((hour * 60 + minute) * kMinuteMicros - extra);
    if (start > t0) start -= kDayMicros;
    const int64_t first_record = (job.first + kMicro - 1) / kMicro;
    if (start / kMicro + 60 > first_record) return plan;  // not_needed: the minute is among the records, if any
    if (job.first - t0 > job.bridge) {
        plan.what = LeadIn::too_early;
        return plan;
    }
    const int trace_minute = static_cast<int>(c / kMinuteMicros);
    for (const LogDay& d : job.days.days)
        if (d.day != t0 / kDayMicros && minute_held(d.minutes, trace_minute)) {
            plan.what = LeadIn::elsewhere;
            return plan;
        }
    plan.what = LeadIn::written;
    plan.from = start / kMicro;
    plan.to = (job.first - 1) / kMicro;  // the last second written before the first fix
    return plan;
}

bool survey_log(PosJob& job, std::string& message) {
    if (!tell_kind(job, message) || !date_log(job, message)) return false;
    if (!count_fixes(job, message, true)) return false;
    if (job.day_given && (!rewind(job, message) || !count_fixes(job, message, false))) return false;
    if (job.project && !choose_zone(job, message)) return false;
    if (job.radar_read) job.lead = plan_lead_in(job, 0);
    return rewind(job, message);
}

bool write_records(PosJob& job, OutStream& out, std::string& message) {
    Writer w{job, out};
    w.meridian = utm_central_meridian(job.zone.number);
    message.clear();
    GnssFix a, b;
    bool have_a = false;
    while (next_kept(job, b)) {
        if (terminal_interrupted()) return false;
        if (job.project) {
            const double off = degrees_from(b.lon, w.meridian);
            if (off > kSeriesWidth) {
                char zone[4];
                utm_zone_text(job.zone, zone);
                message = format<"%s: la posizione delle %s, a %.6f gradi di longitudine, \xc3\xa8 a %.1f gradi dal meridiano "
                                 "centrale del fuso %s: oltre i %.0f gradi la proiezione non tiene il millimetro; dare il fuso "
                                 "giusto con --fuso">(job.log_name, date_time_text(b.time), b.lon, off, zone, kSeriesWidth) +
                          "\n";
                return false;
            }
            if (off > kUtmWidth) ++job.far_from_meridian;
        }
        if (!have_a) {
            have_a = true;
            if (job.lead.what == LeadIn::written && !write_lead_in(w, b)) return false;
            if (b.time % kMicro == 0) write_second(w, b.time / kMicro, b, b);
        } else if (!write_span(w, a, b)) {
            return false;
        }
        a = b;
    }
    message = reader_failure(job);
    if (!message.empty()) return false;
    if (job.records == 0) {
        message = format<"%s: nessun secondo intero tra le posizioni tenute (dalle %s alle %s): nessun record da scrivere\n">(
            job.log_name, date_time_text(job.first), date_time_text(job.last));
        return false;
    }
    return true;
}
