// The report of a conversion, in Italian: what was read and dropped, the fixes kept, the log's
// rate and span, the zone and why, the outages bridged and the gaps left, the clock, and the
// converter's GPS step to give. The console shows it with the outages cut short; OUT-pos.txt holds
// it whole.
#include <cstdlib>

#include "matching/start_search.h"
#include "pos/pos_job.h"
#include "textio/format.h"

namespace {

constexpr size_t kOutagesOnConsole = 5;

// Whether a time of the day falls inside the log, on any of its days.
bool clock_in_log(const PosJob& job, int64_t clock) {
    const int64_t after = ((clock - job.first) % kDayMicros + kDayMicros) % kDayMicros;  // to its first time on
    return job.first + after <= job.last;
}

// The hours that put a time of the day inside the log, the fewest first, with a shift that
// --scarto takes; 0 when none does.
int hours_to_log(const PosJob& job, int64_t clock) {
    for (int k = 1; k <= 23; ++k)
        for (int sign : {1, -1}) {
            const int64_t hours = sign * k * 3600 * kMicro;
            if (job.shift + hours < kShiftLeast || job.shift + hours > kShiftMost) continue;
            if (clock_in_log(job, clock - hours)) return sign * k;
        }
    return 0;
}

void radar_lines(const PosJob& job, std::vector<std::string>& lines) {
    const int8_t* t = job.stamp;
    std::string when = format<"%d:">(t[0]);
    put_two(when, t[1]);
    when += ':';
    put_two(when, t[2]);
    when += '.';
    put_two(when, t[3]);
    if (t[0] < 0 || t[0] > 23 || t[1] < 0 || t[1] > 59 || t[2] < 0 || t[2] > 59 || t[3] < 0 || t[3] > 99) {
        lines.push_back(format<"Radar %s: la traccia 0 non ha un'ora valida (%d %d %d %d): controllare la lunghezza della traccia (--lungbin)">(
            job.radar_name, t[0], t[1], t[2], t[3]));
        return;
    }
    int64_t clock = ((t[0] * 60 + t[1]) * 60 + t[2]) * kMicro + t[3] * int64_t{10000};
    lines.push_back(format<"Radar %s: traccia 0 alle %s (orologio del radar)">(job.radar_name, when));
    if (!clock_in_log(job, clock)) {
        int k = hours_to_log(job, clock);
        if (k != 0)
            lines.push_back(format<"  ATTENZIONE: quell'ora cade fuori dal registro, ma con %d ore di differenza vi cade dentro: "
                                   "l'orologio del radar \xc3\xa8 probabilmente in ora locale. Convertire con --scarto %s.">(
                k, clock_shift_text(job.shift + k * 3600 * kMicro)));
        else
            lines.push_back("  ATTENZIONE: quell'ora cade fuori dal registro: ogni riga sarebbe fuori dal GPS.");
    }
    if (!job.start_minute_found) {
        int h, m;
        start_target(t, h, m);
        std::string minute = format<"%d:">(h);
        put_two(minute, m);
        lines.push_back(format<"  ATTENZIONE: il registro non ha il minuto %s, due prima della traccia 0, da cui il convertitore "
                               "comincia la ricerca: nessuna riga sarebbe convertita. Serve un registro che cominci prima.">(minute));
    }
}

// What the reading dropped, by cause: the causes every log can have, then those of some logs
// only, where any was dropped for them.
std::string dropped_line(const PosJob& job) {
    const LogCounts& c = job.counts_read;
    std::string line = format<"Scartato: %ld con checksum errato, %ld senza posizione (qualit\xc3\xa0 0 o 6-8, campi vuoti), "
                              "%ld sotto la qualit\xc3\xa0 chiesta (%s), %ld ripetute (un secondo talker, o parola per parola), "
                              "%ld indietro nel tempo, %ld illeggibili (binarie, troppo lunghe, malformate, commenti)">(
        c.checksum, c.no_fix, c.quality, quality_word(job.least), c.repeat, c.backwards, c.unreadable);
    if (c.no_checksum > 0)
        line += format<", %ld senza checksum in un registro che quasi sempre lo ha (frasi tronche)">(c.no_checksum);
    if (c.untimed > 0) line += format<", %ld senza ora">(c.untimed);
    if (c.before_gps > 0) line += format<", %ld datate prima del 6 gennaio 1980 (l'inizio del tempo GPS)">(c.before_gps);
    if (c.leap_second > 0) line += format<", %ld nel secondo intercalare (23:59:60 UTC)">(c.leap_second);
    return line;
}

// The ways on after the gaps left: a larger --colma only where every gap is shorter than an hour
// and within a day (longer ones are another session), else converting the lines after it apart.
std::string left_advice(const PosJob& job) {
    const std::string what = "  Dopo una lacuna lasciata il convertitore estrapola le righe per tanti secondi quanti ne dura la lacuna, "
                             "e una lacuna a cavallo della fine di un minuto ferma la conversione.";
    const int64_t enough = job.left_longest / kMicro + 1;  // seconds: --colma that bridges every gap left
    if (enough <= kMostBridgeAdvised && !job.left_across_days)
        return what + format<" Due vie: --colma pi\xc3\xb9 grande (--colma %ld le colma tutte), o convertire a parte le righe dopo "
                             "la lacuna.">(enough);
    return what + " Una lacuna di pi\xc3\xb9 di un'ora, o tra due giorni, non si colma: convertire a parte le righe dopo la lacuna.";
}

}  // namespace

std::string clock_text_of(int64_t micros) {
    int64_t c = micros % kDayMicros, s = c / kMicro, hundredths = c % kMicro / 10000;
    std::string out;
    put_clock(out, s);
    if (hundredths != 0) {
        out += '.';
        put_two(out, hundredths);
    }
    return out;
}

std::string date_time_text(int64_t time) {
    int64_t year;
    int month, day;
    civil_from_days(time / kDayMicros, year, month, day);
    std::string out;
    put_two(out, day);
    out += '/';
    put_two(out, month);
    out += '/';
    out += format<"%ld">(year);
    return out + " " + clock_text_of(time);
}

std::vector<std::string> report_lines(const PosJob& job, bool whole) {
    std::vector<std::string> lines;
    const LogCounts& c = job.counts_read;
    bool nmea = job.kind == LogKind::nmea;
    // The log's kind, what its lines are called, where its altitude and its dates come from.
    const char* kind = "file .pos";
    const char* units = "record";
    const char* height = "Quota: come nel file .pos";
    const char* dates = "Date: dal file .pos";
    if (nmea) {
        kind = "registro NMEA 0183";
        units = "frasi NMEA";
        height = "Quota: sul geoide, come la d\xc3\xa0 il ricevitore (GGA, campo 9)";
        dates = "Date: dal registro (RMC, ZDA)";
    } else if (job.kind == LogKind::rtk) {
        kind = !job.reader.rtk.column_line
                   ? "soluzione RTK (testo senza la riga delle colonne: tempi presi come tempo GPS, portati in UTC)"
               : job.reader.rtk.time == RtkTime::utc ? "soluzione RTK (testo, UTC)"
               : job.reader.rtk.time == RtkTime::jst ? "soluzione RTK (testo, ora del Giappone JST portata in UTC)"
                                                     : "soluzione RTK (testo, tempo GPS portato in UTC)";
        height = "Quota: l'altezza della soluzione, come l'elaborazione la d\xc3\xa0 (ellissoidica o sul geoide)";
        dates = "Date: dalla soluzione RTK";
    } else if (job.kind == LogKind::gpx) {
        kind = "registro GPX";
        units = "punti";
        height = "Quota: l'elemento ele dei punti (0 dove manca)";
        dates = "Date: dagli elementi time dei punti, in UTC";
    } else if (job.kind == LogKind::igc) {
        kind = "registro IGC";
        units = "record B";
        height = "Quota: la quota GNSS dei record B";
        dates = "Date: dal registro IGC (HFDTE), avanzate a ogni mezzanotte";
    }
    lines.push_back(format<"laygps-pos: %s, %s">(job.log_name, kind));
    lines.push_back(format<"Letto: %ld righe, %ld %s utilizzabili">(c.lines, c.sentences, units));
    lines.push_back(dropped_line(job));
    if (nmea) lines.push_back(format<"Frasi senza posizione n\xc3\xa9 data, ignorate: %ld">(c.other));
    lines.push_back(format<"Posizioni tenute: %ld (rtk %ld, float %ld, dgps %ld, gps %ld)">(
        job.fixes, c.by_quality[static_cast<int>(Quality::rtk)], c.by_quality[static_cast<int>(Quality::rtk_float)],
        c.by_quality[static_cast<int>(Quality::dgps)], c.by_quality[static_cast<int>(Quality::gps)]));
    lines.push_back(height);
    lines.push_back(format<"Passo del registro: %s s; dal %s al %s (%s)">(
        format_fixed(static_cast<long double>(job.step) / kMicro, 2), date_time_text(job.first), date_time_text(job.last),
        duration_text(job.last - job.first)));
    lines.push_back(job.dated_by_log ? std::string(dates)
                                     : format<"Date: dal %s, data con --data">(date_time_text(job.date_day * kDayMicros).substr(0, 10)));
    if (c.zoneless > 0)
        lines.push_back(format<"  %ld ore senza fuso orario (n\xc3\xa9 Z n\xc3\xa9 scarto dall'UTC): prese come UTC">(c.zoneless));
    if (job.project) {
        char zone[4];
        utm_zone_text(job.zone, zone);
        lines.push_back(format<"Fuso UTM %s (meridiano centrale %d): %s">(zone, utm_central_meridian(job.zone.number), job.zone_why));
        if (job.far_from_meridian > 0)
            lines.push_back(format<"  %ld posizioni a pi\xc3\xb9 di 3,5 gradi dal meridiano centrale: lontano dal suo fuso, UTM deforma">(
                job.far_from_meridian));
    } else {
        lines.push_back("Coordinate x e y: interpolate come stanno nel file .pos (nessuna nuova proiezione senza --fuso)");
    }
    lines.push_back(format<"Scarto dell'orologio: %s aggiunto alle ore del registro">(clock_shift_text(job.shift)));
    const int64_t bridge_s = job.bridge / kMicro;
    lines.push_back(format<"Lacune colmate (fino a %ld s): %ld, %ld s in tutto: i loro secondi sono interpolati, non misurati">(
        bridge_s, job.bridged, job.bridged_seconds));
    const size_t cap = whole ? kMostOutagesListed : kOutagesOnConsole;
    auto list = [&](bool bridged, int64_t total) {
        size_t shown = 0;
        for (const Outage& o : job.outages) {
            if (o.bridged != bridged || shown == cap) continue;
            ++shown;
            lines.push_back(format<"  dal %s al %s (%s)">(date_time_text(o.from), date_time_text(o.to), duration_text(o.to - o.from)));
        }
        if (total > static_cast<int64_t>(shown)) lines.push_back(format<"  e altre %ld">(total - static_cast<int64_t>(shown)));
    };
    list(true, job.bridged);
    lines.push_back(format<"Lacune lasciate (oltre %ld s): %ld">(bridge_s, job.left));
    list(false, job.left);
    if (job.left > 0) lines.push_back(left_advice(job));
    lines.push_back(format<"Scritti: %ld record, uno per secondo, in %s">(job.records, job.out_name));
    if (job.radar_read) radar_lines(job, lines);
    for (const std::string& n : job.notes) lines.push_back("Nota: " + n);
    lines.push_back("Nel convertitore (laygps) dare un passo GPS di 1.");
    return lines;
}
