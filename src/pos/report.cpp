// The report of a conversion, in Italian: what was read and dropped, the fixes kept, the log's
// rate and span, the zone and why, the outages bridged and the gaps left, the clock, and the
// converter's GPS step to give. The console shows it with the outages cut short; OUT-pos.txt holds
// it whole.
#include <algorithm>
#include <cstdlib>

#include "formats/radar_stamps.h"
#include "matching/start_search.h"
#include "pos/pos_job.h"
#include "textio/format.h"

namespace {

// Without whole, this caps each of the three outage lists on its own (bridged, left, left for
// quality), and the days named in the Giorni line.
constexpr size_t kOutagesOnConsole = 5;

// Whether a time of the day falls inside the log, on any of its days.
bool clock_in_log(const PosJob& job, int64_t clock) {
    // The remainder is taken twice because % keeps the sign of its left side, and clock -
    // job.first is far below zero. With a first fix at 22:00 and a clock of 01:00, after comes to
    // 3 hours, so the log must last at least that long.
    const int64_t after = ((clock - job.first) % kDayMicros + kDayMicros) % kDayMicros;  // to its first time on
    return job.first + after <= job.last;
}

// Brings a time that went below midnight or past it back into one day: -1 hour becomes 23:00.
// Callers need it because they subtract shifts from a time of the day.
int64_t day_clock(int64_t micros) { return (micros % kDayMicros + kDayMicros) % kDayMicros; }

// The hours that put a time of the day inside the log, or where a lead-in is written (at most
// --colma, and at most an hour, before its first fix), the fewest first, with a shift that
// --scarto takes; 0 when none does.
int hours_to_log(const PosJob& job, int64_t clock) {
    // job.bridge is in microseconds and kMostBridgeAdvised in seconds, hence the factor.
    const int64_t leeway = std::min(job.bridge, kMostBridgeAdvised * kMicro);
    // Trying 1 hour both ways, then 2, makes the first hit the smallest shift; between +k and -k
    // the positive one wins.
    for (int k = 1; k <= 23; ++k)
        for (int sign : {1, -1}) {
            const int64_t hours = sign * k * 3600 * kMicro;
            // The limits apply to the whole shift, what the log already has plus these hours,
            // because that sum is what the report tells the user to give.
            if (job.shift + hours < kShiftLeast || job.shift + hours > kShiftMost) continue;
            // Taking the hours off the clock is the same as adding them to the log's times. For a
            // log from 12:00 to 13:00 and a clock of 14:30, k = 2 looks up 12:30 and is returned.
            // The second test measures how long before the first fix the clock falls.
            if (clock_in_log(job, clock - hours) || day_clock(job.first - (clock - hours)) <= leeway) return sign * k;
        }
    return 0;
}

// hh:mm of a minute of the day, the hour without its zero, as the converter's search writes it.
std::string minute_text(int hour, int minute) {
    std::string text = format<"%d:">(hour);
    put_two(text, minute);
    return text;
}

// Whether the records written hold a minute of the day, were the log's times moved by extra
// microseconds more (whole minutes).
bool minute_written(const PosJob& job, int minute, int64_t extra) {
    // written_minutes is on the log's present clock, so the minute is moved back by extra, not the
    // set forward. Minute 10 (0:10) with an extra of one hour looks up 23:10, minute 1390.
    // write_second fills the set, so the answer means something only after write_records has run.
    return minute_held(job.written_minutes, static_cast<int>(day_clock(minute * 60 * kMicro - extra) / (60 * kMicro)));
}

// The days, on the radar's clock, on which trace 0's minute has records, were the log's times moved
// by extra more: the days whose minutes hold it, and the lead-in's.
std::vector<int64_t> trace0_days(const PosJob& job, int64_t clock, int64_t extra, const LeadInPlan& lead) {
    std::vector<int64_t> days;
    // The clock is on the radar's time and job.days on the log's; c is trace 0's time of day as
    // the log now has it.
    const int64_t c = day_clock(clock - extra);
    auto add = [&](int64_t time) {
        // Adding extra back gives the day on the radar's clock, which may differ from the log's:
        // 23:00 with an extra of two hours belongs to the next day.
        const int64_t day = (time + extra) / kDayMicros;
        // One day can come twice: with trace 0 at 10:00:10 and the first fix at 10:00:30, both the
        // lead-in and the first day's minutes give it.
        if (std::find(days.begin(), days.end(), day) == days.end()) days.push_back(day);
    };
    // job.days marks only the minutes of fixes and of the spans joined between them, so a trace 0
    // before the first fix is found through the plan alone.
    if (lead.what == LeadIn::written) add(lead.trace0);
    for (const LogDay& d : job.days.days)
        if (minute_held(d.minutes, static_cast<int>(c / (60 * kMicro)))) add(d.day * kDayMicros + c);
    // The lead-in's day was put in first whatever its date; the caller lists the days in order and
    // says that the converter takes the first.
    std::sort(days.begin(), days.end());
    return days;
}

// Why no lead-in was written where the start search's minute is missing, and the way on.
std::string no_lead_in(const PosJob& job, const LeadInPlan& lead) {
    // Positive when trace 0 comes before the first fix; only the too_early case uses it, where
    // plan_lead_in has found it longer than job.bridge.
    const int64_t before = job.first - lead.trace0;
    switch (lead.what) {
        case LeadIn::too_early: {
            std::string text = format<" Nessun avvio scritto: la traccia 0 cade %s prima della prima posizione, oltre --colma %ld.">(
                duration_text(before), job.bridge / kMicro);
            // Rounded up to whole seconds, so that giving it back as --colma passes plan_lead_in's
            // test: 90.2 s before the first fix asks for 91.
            const int64_t enough = (before + kMicro - 1) / kMicro;
            // Past the longest bridge advised no value of --colma is proposed, only a log that
            // begins earlier.
            if (enough <= kMostBridgeAdvised)
                return text + format<" Serve un registro che cominci prima, o rifare con laygps-pos --colma %ld (un avvio non "
                                     "misurato).">(enough);
            return text + " Serve un registro che cominci prima.";
        }
        case LeadIn::elsewhere:
            return " Nessun avvio scritto: la traccia 0 cade anche in un altro giorno del registro. Rifare con laygps-pos --giorno "
                   "GG/MM/AAAA, il giorno del rilievo.";
        // This is reached with not_needed: the log's first record is not past the end of the
        // search's minute, so a minute still missing lies in a gap or after the last fix.
        default:
            return " Il minuto cade in una lacuna del registro, o dopo la sua fine: serve un registro che lo contenga.";
    }
}

// Goes from trace 0's time to the trace length, the shift to propose, the days, and last the
// search's minute. The steps after the shift all use extra, so they describe the log as it would
// be once the proposed --scarto is given. It reads what write_records left in the job, so it must
// come after the writing.
void radar_lines(const PosJob& job, std::vector<std::string>& lines) {
    // Hour, minute, second and hundredths, as trace0_clock reads them; the bytes are signed, so a
    // field can also be negative.
    const int8_t* t = job.stamp;
    std::string when = format<"%d:">(t[0]);
    put_two(when, t[1]);
    when += ':';
    put_two(when, t[2]);
    when += '.';
    put_two(when, t[3]);
    int64_t clock;
    // Fails when a field is out of range (hour 0-23, minute and second 0-59, hundredths 0-99) and
    // then leaves clock unset, so nothing below may run.
    if (!trace0_clock(job, clock)) {
        lines.push_back(format<"Radar %s: la traccia 0 non ha un'ora valida (%d %d %d %d): controllare la lunghezza della traccia (--lungbin)">(
            job.radar_name, t[0], t[1], t[2], t[3]));
        return;
    }
    lines.push_back(format<"Radar %s: traccia 0 alle %s (orologio del radar)">(job.radar_name, when));
    // With --lungbin the user has already chosen the length, so the lengths tried are not
    // discussed.
    if (!job.lungbin_given) {
        std::string tried;
        for (int length : kTraceLengths) tried += (tried.empty() ? "" : ", ") + format<"%d">(length);
        if (job.ordered_lengths.size() == 1)
            lines.push_back(format<"  Lunghezza delle tracce: %d byte, l'unica provata con cui le ore del file radar vanno in ordine "
                                   "(da dare al convertitore)">(job.ordered_lengths[0]));
        else if (job.ordered_lengths.empty())
            lines.push_back(format<"  Lunghezza delle tracce: con nessuna di quelle provate (%s) le ore del file radar vanno in "
                                   "ordine; la traccia 0 \xc3\xa8 comunque la prima del file">(tried));
        else {
            std::string some;
            for (int length : job.ordered_lengths) some += (some.empty() ? "" : ", ") + format<"%d">(length);
            lines.push_back(format<"  Lunghezza delle tracce: le ore del file radar vanno in ordine con pi\xc3\xb9 lunghezze (%s): "
                                   "dare al convertitore quella giusta">(some));
        }
    }
    // The shift the report proposes, and with it every check of the minute.
    int64_t extra = 0;
    const LeadInPlan& lead = job.lead;
    // A lead-in already covers trace 0, so extra stays 0 and no change of hour is proposed, even
    // where the time falls before the log.
    if (lead.what == LeadIn::written) {
        // Trace 0 may come after the first fix and still need a lead-in, as the search starts two
        // minutes earlier. With a first fix at 10:00:00 and trace 0 at 10:01:30, the records run
        // from 9:59:00 to 9:59:59, 60 of them, and before is -90 s.
        const int64_t before = job.first - lead.trace0;
        const std::string where = before > 0   ? duration_text(before) + " prima della prima posizione"
                                  : before < 0 ? duration_text(-before) + " dopo la prima posizione"
                                               : std::string("alla prima posizione");
        lines.push_back(format<"  Avvio: la traccia 0 cade %s, e il convertitore comincia la ricerca dal minuto due prima: scritti "
                               "%ld record dalle %s alle %s, alla posizione della prima (non misurati)">(
            where, job.lead_records, clock_text_of(lead.from * kMicro), clock_text_of(lead.to * kMicro)));
    } else if (!clock_in_log(job, clock)) {
        // clock_in_log looks only at the span from first fix to last, gaps included; a time that
        // falls in a gap is told further down, from the days.
        int k = hours_to_log(job, clock);
        // When no shift fits, k is 0 and so is extra, and the checks below go on with the log as
        // it stands.
        extra = k * 3600 * kMicro;
        if (k != 0)
            lines.push_back(format<"  ATTENZIONE: quell'ora cade fuori dal registro, ma con %d ore di differenza vi cade dentro: "
                                   "l'orologio del radar \xc3\xa8 probabilmente in ora locale. Rifare con laygps-pos --scarto %s.">(
                k, clock_shift_text(job.shift + extra)));
        else
            lines.push_back("  ATTENZIONE: quell'ora cade fuori dal registro: ogni riga sarebbe fuori dal GPS.");
    }
    // job.lead was planned by survey_log for the present shift; under another one trace 0 falls
    // elsewhere against the first fix, so the plan is made anew.
    const LeadInPlan shifted = extra == 0 ? lead : plan_lead_in(job, extra);
    const std::vector<int64_t> days = trace0_days(job, clock, extra, shifted);
    const char* with = extra == 0 ? "" : " (con quello scarto)";
    // Inside the span, yet no day holds the minute: a gap. With a time outside the log, or a shift
    // proposed, a warning has already been given above.
    if (days.empty() && extra == 0 && clock_in_log(job, clock)) {
        lines.push_back("  ATTENZIONE: quell'ora cade in una lacuna del registro, tra due giorni o due sessioni: nessuna sua "
                        "posizione in quel minuto.");
    } else if (days.size() == 1) {
        lines.push_back(format<"  La traccia 0 cade il %s%s">(date_text(days[0]), with));
    } else if (days.size() > 1) {
        std::string named;
        for (int64_t d : days) named += (named.empty() ? "" : ", ") + date_text(d);
        lines.push_back(format<"  La traccia 0 cade in pi\xc3\xb9 giorni del registro%s: %s. Il convertitore prende il primo; per un "
                               "altro, rifare con laygps-pos --giorno GG/MM/AAAA.">(with, named));
    }
    int h, m;
    // plan_lead_in takes its minute from the same function, so the minute checked here is the one
    // a lead-in would begin at.
    start_target(t, h, m);
    if (minute_written(job, h * 60 + m, extra)) return;
    // The minute is missing only because this run wrote the log without the proposed shift; a run
    // with it would write the lead-in, so this is a notice and not a warning.
    if (extra != 0 && shifted.what == LeadIn::written) {
        lines.push_back(format<"  Con quello scarto il registro comincia dopo il minuto %s, due prima della traccia 0: laygps-pos vi "
                               "scriver\xc3\xa0 un avvio non misurato.">(minute_text(h, m)));
        return;
    }
    // The reason comes from the shifted plan, so that it agrees with the --scarto proposed above.
    lines.push_back(format<"  ATTENZIONE: il registro non ha il minuto %s, due prima della traccia 0, da cui il convertitore "
                           "comincia la ricerca: nessuna riga sarebbe convertita.">(minute_text(h, m)) +
                    no_lead_in(job, shifted));
}

// Whether two of a log's days have records in one minute of the day.
bool days_overlap(const LogDays& d) {
    // Gathers the minutes of the days gone through so far. A log from 22:00 to 01:00 has two days
    // with no minute in common and gives false; one that runs on to 22:00 of the next day gives
    // true.
    DayMinutes seen;
    for (const LogDay& day : d.days)
        for (int w = 0; w < kMinuteWords; ++w) {
            // The test comes before the merge, or each day would be found to overlap itself.
            if (seen.bits[w] & day.minutes.bits[w]) return true;
            seen.bits[w] |= day.minutes.bits[w];
        }
    return false;
}

// The quality one step below --qualita's.
Quality lower_quality(Quality q) { return static_cast<Quality>(static_cast<int>(q) - 1); }

// What the reading dropped, by cause: the causes every log can have, then those of some logs
// only, where any was dropped for them.
std::string dropped_line(const PosJob& job) {
    // count_fixes copies these counts at the end of its pass, so the writing pass that follows
    // does not add to them.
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
    // A gap is left when it is longer than the bridge, so the next whole second above the longest
    // is enough: 75.4 s gives 76. Gaps left for quality are not in left_longest, as no --colma
    // closes them.
    const int64_t enough = job.left_longest / kMicro + 1;  // seconds: --colma that bridges every gap left
    // Both must hold, since the value advised is said to bridge all the gaps, the longest
    // included.
    if (enough <= kMostBridgeAdvised && !job.left_across_days)
        return what + format<" Due vie: --colma pi\xc3\xb9 grande (--colma %ld le colma tutte), o convertire a parte le righe dopo "
                             "la lacuna.">(enough);
    std::string text = what + " Una lacuna di pi\xc3\xb9 di un'ora, o tra due giorni, non si colma: convertire a parte le righe dopo la lacuna.";
    // Naming a day helps only where days share hours, and not when --giorno has already been
    // given.
    if (job.left_across_days && !job.day_given && days_overlap(job.log_days))
        text += " Per le righe di un altro giorno, alle stesse ore del primo: rifare con laygps-pos --giorno GG/MM/AAAA.";
    return text;
}

}  // namespace

// Takes a full time or a time of the day, not negative, since the remainder is not corrected here.
// Hundredths are cut, not rounded, and left out when zero: 12:00:00.257 ends in .25 and
// 12:00:00.004 shows no fraction.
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

std::string days_named(const LogDays& d, size_t most) {
    std::string text;
    size_t shown = 0;
    for (const LogDay& day : d.days) {
        if (shown == most) break;
        // The count rises after the test, so the first day gets no comma before it.
        text += (shown++ ? ", " : "") + date_text(day.day);
    }
    // Adds the days held but not named to those past kMostDays, which mark_minutes only counted:
    // 12 days with most at 10 give ten dates and "e altri 2".
    const int64_t more = d.beyond + static_cast<int64_t>(d.days.size() - shown);
    if (more > 0) text += format<" e altri %ld">(more);
    return text;
}

std::string date_time_text(int64_t time) {
    std::string out;
    put_date(out, time / kDayMicros);
    return out + " " + clock_text_of(time);
}

// Needs a job that has been through survey_log and then write_records: the first gives the counts,
// span, zone and days, the second the records, outages and distances from the meridian. whole
// changes only how many days and outages are listed. The lines carry no line ends.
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
        // The missing column line is tested first, so the time system is looked at only where the
        // solution has that line.
        kind = !job.reader.rtk.column_line
                   ? "soluzione RTK (testo senza la riga delle colonne: tempi presi come tempo GPS, portati in UTC)"
               : job.reader.rtk.time == RtkTime::utc ? "soluzione RTK (testo, UTC)"
               : job.reader.rtk.time == RtkTime::jst ? "soluzione RTK (testo, ora del Giappone JST portata in UTC)"
                                                     : "soluzione RTK (testo, tempo GPS portato in UTC)";
        // The datum where the solution's header names it.
        height = job.height == "ellissoide"
                     ? "Quota: l'altezza della soluzione, come l'elaborazione la d\xc3\xa0 (ellissoidica)"
                 : job.height == "geoide"
                     ? "Quota: l'altezza della soluzione, come l'elaborazione la d\xc3\xa0 (sul geoide)"
                     : "Quota: l'altezza della soluzione, come l'elaborazione la d\xc3\xa0 (ellissoidica o sul geoide)";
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
    // Indexed by the value of Quality, as count_fixes fills it from the fixes kept.
    const int64_t* q = job.by_quality;
    lines.push_back(format<"Posizioni tenute: %ld (rtk %ld, float %ld, dgps %ld, gps %ld)">(
        job.fixes, q[static_cast<int>(Quality::rtk)], q[static_cast<int>(Quality::rtk_float)], q[static_cast<int>(Quality::dgps)],
        q[static_cast<int>(Quality::gps)]));
    lines.push_back(height);
    // With --giorno the step still comes from every fix of the log, while first and last are those
    // of the fixes kept.
    lines.push_back(format<"Passo del registro: %s s; dal %s al %s (%s)">(
        format_fixed(static_cast<long double>(job.step) / kMicro, 2), date_time_text(job.first), date_time_text(job.last),
        duration_text(job.last - job.first)));
    lines.push_back(job.dated_by_log ? std::string(dates)
                                     : format<"Date: dal %s, data con --data">(date_text(job.date_day)));
    // out_of_day starts from zero again at each rewind, so the figure shown is the writing pass's.
    if (job.day_given)
        lines.push_back(format<"Giorno: il %s, dato con --giorno (sull'orologio del radar): tenute le sue posizioni e quelle dopo la "
                               "sua mezzanotte fino alla prima lacuna lasciata; %ld scartate fuori dal giorno">(date_text(job.day_kept),
                                                                                                       job.out_of_day));
    // mark_minutes holds no more than kMostDays days, so the whole report names every day held and
    // only counts the others.
    const size_t days_cap = whole ? kMostDays : kOutagesOnConsole;
    // Looks at the days of the whole log and not of the fixes kept, so the line appears with
    // --giorno too, then without the advice to use it.
    if (days_overlap(job.log_days)) {
        std::string line = format<"Giorni: il registro ne ha %ld (%s), con ore in comune: il convertitore prende il primo giorno in cui "
                                  "trova l'ora e il minuto di una traccia.">(
            static_cast<int64_t>(job.log_days.days.size()) + job.log_days.beyond, days_named(job.log_days, days_cap));
        if (!job.day_given) line += " Per un rilievo di un altro giorno, rifare con laygps-pos --giorno GG/MM/AAAA.";
        lines.push_back(line);
    }
    if (c.zoneless > 0)
        lines.push_back(format<"  %ld ore senza fuso orario (n\xc3\xa9 Z n\xc3\xa9 scarto dall'UTC): prese come UTC">(c.zoneless));
    // False only for a .pos read without --fuso, whose x and y are interpolated and not projected
    // again.
    if (job.project) {
        char zone[4];
        utm_zone_text(job.zone, zone);
        lines.push_back(format<"Fuso UTM %s (meridiano centrale %d): %s">(zone, utm_central_meridian(job.zone.number), job.zone_why));
        // write_records counts here the fixes beyond kUtmWidth; one beyond kSeriesWidth ends the
        // writing with a message instead.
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
    // take_span stores at most kMostOutagesListed outages of all kinds together, so the whole
    // report lists every one stored.
    const size_t cap = whole ? kMostOutagesListed : kOutagesOnConsole;
    // Goes through the mixed list once for each kind. total comes from the job's counters, which
    // go on past the stored list.
    auto list = [&](bool bridged, int64_t total) {
        size_t shown = 0;
        for (const Outage& o : job.outages) {
            // Outages left for quality are skipped, as they have their own section and are not in
            // either total.
            if (o.bridged != bridged || o.quality || shown == cap) continue;
            ++shown;
            lines.push_back(format<"  dal %s al %s (%s)">(date_time_text(o.from), date_time_text(o.to), duration_text(o.to - o.from)));
        }
        // Covers both those cut by the cap and those never stored: 8 gaps with 5 shown give "e
        // altre 3".
        if (total > static_cast<int64_t>(shown)) lines.push_back(format<"  e altre %ld">(total - static_cast<int64_t>(shown)));
    };
    list(true, job.bridged);
    lines.push_back(format<"Lacune lasciate (oltre %ld s): %ld">(bridge_s, job.left));
    list(false, job.left);
    if (job.left > 0) lines.push_back(left_advice(job));
    // Kept apart from the other gaps because gap_left leaves these whatever their length, so the
    // advice on --colma would not apply.
    if (job.quality_gaps > 0) {
        lines.push_back(format<"Lacune lasciate per la qualit\xc3\xa0 (con posizioni sotto %s, mai colmate): %ld, %ld s in tutto">(
            quality_word(job.least), job.quality_gaps, job.quality_seconds));
        size_t shown = 0;
        // A loop of its own, since list passes over the outages marked for quality; the cap counts
        // afresh here.
        for (const Outage& o : job.outages) {
            if (!o.quality || shown == cap) continue;
            ++shown;
            lines.push_back(format<"  dal %s al %s (%s), scartate per qualit\xc3\xa0">(date_time_text(o.from), date_time_text(o.to),
                                                                                duration_text(o.to - o.from)));
        }
        if (job.quality_gaps > static_cast<int64_t>(shown))
            lines.push_back(format<"  e altre %ld">(job.quality_gaps - static_cast<int64_t>(shown)));
        // Only one step down is advised, and the fixes dropped may be lower still, so the text
        // allows for the gap remaining.
        lines.push_back(format<"  Come dopo ogni lacuna lasciata, il convertitore vi estrapola le righe. Per tenere le posizioni misurate "
                               "che vi cadono, rifare con laygps-pos --qualita %s, la qualit\xc3\xa0 subito sotto (se la lacuna resta, le "
                               "posizioni vi sono di una qualit\xc3\xa0 pi\xc3\xb9 bassa ancora).">(
            quality_word(lower_quality(job.least))));
    }
    // The records of a lead-in are counted here too, as write_lead_in writes them through
    // write_second.
    lines.push_back(format<"Scritti: %ld record, uno per secondo, in %s">(job.records, job.out_name));
    // Without a radar file there is no trace 0 to check, so the rule on the two minutes is stated
    // in general.
    if (job.radar_read) radar_lines(job, lines);
    else
        lines.push_back("Il convertitore comincia la ricerca dal minuto due prima della traccia 0: il registro deve cominciare almeno "
                        "due minuti prima del radar. Per controllarlo: laygps-pos --radar FILE.bin.");
    for (const std::string& n : job.notes) lines.push_back("Nota: " + n);
    // The step is 1 because the records stand at whole seconds, whatever the log's own step was.
    lines.push_back("Nel convertitore (laygps) dare un passo GPS di 1.");
    return lines;
}
