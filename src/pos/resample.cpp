// The passes over a receiver's log, and the records of every whole second written from its fixes.
#include <algorithm>
#include <cmath>

#include "pos/pos_job.h"
#include "formats/radar_file.h"
#include "textio/format.h"

namespace {

constexpr int64_t kStepBin = 10000;        // the step is measured in hundredths of a second
constexpr int64_t kStepBins = 6000;        // up to a minute; longer intervals count above it

// The median of the intervals between kept fixes, from their counts in hundredths of a second.
int64_t median_step(const std::vector<int64_t>& bins, int64_t total) {
    int64_t seen = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
        seen += bins[i];
        if (2 * seen >= total) return static_cast<int64_t>(i) * kStepBin;
    }
    return kStepBins * kStepBin;
}

bool beyond_utm(double lat) { return lat > kUtmNorthmost || lat < kUtmSouthmost; }

// The date and time of a record: dd/mm/yyyy,hh:mm:ss, zero-padded as the converter's logs are.
std::string record_date_time(int64_t second) {
    int64_t day = second / 86400, clock = second % 86400;
    if (clock < 0) { clock += 86400; --day; }
    int64_t year;
    int month, d;
    civil_from_days(day, year, month, d);
    std::string s;
    put_two(s, d);
    s += '/';
    put_two(s, month);
    s += '/';
    put_two(s, year / 100);
    put_two(s, year % 100);
    s += ',';
    put_two(s, clock / 3600);
    s += ':';
    put_two(s, clock / 60 % 60);
    s += ':';
    put_two(s, clock % 60);
    return s;
}

// The minute of the day the converter's start search looks for: two before trace 0's, the hour
// going back at the top of the hour.
int start_minute_of(const int8_t stamp[4]) {
    int h = stamp[0], m = stamp[1];
    if (m >= 2) return h * 60 + m - 2;
    return ((h + 23) % 24) * 60 + (m == 1 ? 59 : 58);
}

}  // namespace

bool survey_log(PosJob& job, std::string& message) {
    LogReader& r = job.reader;
    r.least = job.least;
    r.shift = job.shift;
    job.kind = log_sniff(r);
    if (r.read_error) {
        message = format<"Errore di lettura del file %s\n">(job.log_name);
        return false;
    }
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
    // The dates: the log's own, else the one given.
    job.dated_by_log = log_learn_date(r);
    bool undated_fixes = r.undated_epochs > 0;
    if (job.dated_by_log) {
        log_keep_dating(r);
        if (job.date_given) job.notes.push_back("--data non usata: il registro ha le sue date");
    } else if (job.date_given) {
        log_set_date(r, job.date_day);
    } else if (undated_fixes) {
        message = format<"%s: il registro non ha date: dare quella del primo giorno con --data GG/MM/AAAA\n">(job.log_name);
        return false;
    }
    log_rewind(r);
    // The fixes: how many, their span, their step, their latitudes.
    std::vector<int64_t> bins(kStepBins + 1, 0);
    GnssFix fix;
    int64_t previous = 0;
    while (log_next(r, fix)) {
        if (job.fixes == 0) job.first = fix.time;
        else bins[static_cast<size_t>(std::min((fix.time - previous + kStepBin / 2) / kStepBin, kStepBins))]++;
        previous = job.last = fix.time;
        ++job.fixes;
        job.lat_least = std::min(job.lat_least, fix.lat);
        job.lat_most = std::max(job.lat_most, fix.lat);
        if (!job.beyond && beyond_utm(fix.lat)) {
            job.beyond = true;
            job.beyond_fix = fix;
        }
    }
    job.counts_read = r.counts;
    if (r.read_error) {
        message = format<"Errore di lettura del file %s\n">(job.log_name);
        return false;
    }
    if (job.fixes == 0) {
        const LogCounts& c = r.counts;
        message = format<"%s: nessuna posizione utilizzabile nel registro: %ld righe lette, %ld posizioni senza fix (qualit\xc3\xa0 0 o 6-8, "
                         "campi vuoti), %ld sotto la qualit\xc3\xa0 chiesta, %ld con checksum errato, %ld righe illeggibili\n">(
            job.log_name, c.lines, c.no_fix, c.quality, c.checksum, c.unreadable);
        return false;
    }
    job.step = job.fixes > 1 ? std::max<int64_t>(median_step(bins, job.fixes - 1), kStepBin) : kMicro;
    if (!job.project) return log_rewind(r);
    if (job.beyond) {
        message = format<"%s: la posizione delle %s, a %.6f gradi di latitudine, \xc3\xa8 oltre gli 84 gradi nord o gli 80 sud, dove UTM non vale\n">(
            job.log_name, date_time_text(job.beyond_fix.time), job.beyond_fix.lat);
        return false;
    }
    if (job.zone_forced) {
        job.zone_why = "dato con --fuso";
    } else {
        if (job.lat_least < 0 && job.lat_most >= 0) {
            message = format<"%s: il registro \xc3\xa8 in entrambi gli emisferi: dare il fuso con --fuso (per esempio 32N)\n">(
                job.log_name);
            return false;
        }
        // The zone of the middle fix, in the order of the log.
        log_rewind(r);
        for (int64_t i = 0; i <= (job.fixes - 1) / 2 && log_next(r, fix); ++i) job.middle = fix;
        job.zone = utm_zone(job.middle.lat, job.middle.lon);
        job.zone_why = format<"il fuso della posizione di mezzo (%.6f, %.6f), delle %s">(job.middle.lat, job.middle.lon,
                                                                                       date_time_text(job.middle.time));
    }
    return log_rewind(r);
}

bool write_records(PosJob& job, OutStream& out) {
    LogReader& r = job.reader;
    const int64_t gap = std::max(kOutageSteps * job.step, kLeastOutage);
    const int start_minute = job.radar_read ? start_minute_of(job.stamp) : -1;
    const double meridian = utm_central_meridian(job.zone.number);
    GnssFix a, b;
    bool have_a = false;
    // Writes the record of the whole second s between fixes a and b (a.time <= s <= b.time).
    auto write_second = [&](int64_t s, const GnssFix& p, const GnssFix& q) {
        double f = q.time == p.time ? 0 : static_cast<double>(s * kMicro - p.time) / static_cast<double>(q.time - p.time);
        double lat = p.lat + f * (q.lat - p.lat), lon = p.lon + f * (q.lon - p.lon), alt = p.alt + f * (q.alt - p.alt);
        double x, y;
        if (job.project) {
            utm_forward(job.zone, lat, lon, x, y);
        } else {
            x = p.x + f * (q.x - p.x);
            y = p.y + f * (q.y - p.y);
        }
        os_format<"%.8f,%.8f,%.3f,%.3f,%.2f,%s\n">(out, lat, lon, x, y, alt, record_date_time(s));
        if (start_minute >= 0 && ((s % 86400 + 86400) % 86400) / 60 == start_minute) job.start_minute_found = true;
        ++job.records;
    };
    while (log_next(r, b)) {
        if (job.project && std::fabs(b.lon - meridian) > kUtmWidth && std::fabs(b.lon - meridian - 360) > kUtmWidth &&
            std::fabs(b.lon - meridian + 360) > kUtmWidth)
            ++job.far_from_meridian;
        if (!have_a) {
            have_a = true;
            if (b.time % kMicro == 0) write_second(b.time / kMicro, b, b);
            a = b;
            continue;
        }
        // The whole seconds in (a, b]: a's own second, if whole, is written already. Times are
        // positive: they count from year 0.
        int64_t from = a.time / kMicro + 1, to = b.time / kMicro;
        bool outage = b.time - a.time > gap;
        bool bridged = !outage || b.time - a.time <= job.bridge;
        if (outage) {
            Outage o{a.time, b.time, bridged};
            if (job.outages.size() < kMostOutagesListed) job.outages.push_back(o);
            (bridged ? job.bridged : job.left)++;
            (bridged ? job.bridged_seconds : job.left_seconds) += (b.time - a.time) / kMicro;
            if (!bridged) job.left_longest = std::max(job.left_longest, b.time - a.time);
        }
        for (int64_t s = from; s <= to; ++s) {
            if (!bridged && s * kMicro < b.time) continue;  // a gap left out: no record made up in it
            write_second(s, a, b);
        }
        a = b;
    }
    return !r.read_error;
}
