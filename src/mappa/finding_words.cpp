// The findings' words: every finding's kind, its figures' names, its sentence and its advice,
// written here once each from the values the check, the replay and the plan found.
#include <algorithm>
#include <cmath>

#include "gnss/gnss_fix.h"
#include "gnss/log_times.h"
#include "mappa/check_picks.h"
#include "mappa/finding_words.h"
#include "mappa/geojson.h"
#include "mappa/plan_geometry.h"
#include "mappa/search_replay.h"
#include "textio/format.h"

namespace {

using Figures = std::vector<std::pair<std::string, std::string>>;

// A JSON string: names are escaped (their bytes are the user's).
std::string quoted(const std::string& s) {
    // append_json_text adds only the escaped bytes, so both quotes are put on here; add_partial
    // does the same by hand when it builds its list of names.
    std::string q = "\"";
    append_json_text(q, s);
    return q + "\"";
}
// Figures hold their values as JSON text ready to be written, so a number goes in bare while a
// word or a clock time must pass through quoted first.
std::string integer(int64_t n) { return std::to_string(n); }
// JSON has no way to write infinity or a NaN, so such a value becomes null and the figure stays
// readable by a parser.
std::string decimals(double v, int places) {
    if (!std::isfinite(v)) return "null";
    return format_fixed(v, places);
}

// Every finding ends here, and findings keep the order of the calls. The caller must have turned
// each figure's value into valid JSON text already: quoted for strings, integer or decimals for
// numbers, or a literal such as null, true or a bracketed list. Nothing is escaped at this point.
void add(SurveyMap& map, std::string tipo, Figures figures, std::string text, std::string advice) {
    map.findings.push_back({std::move(tipo), std::move(figures), std::move(text), std::move(advice)});
}

// The log a pick's position is checked against, as the findings name it.
std::string truth_words(const SurveyMap& map) {
    // The words carry no article because the sentences supply it themselves, as in "dal %s" and
    // "il %s". Only the base name of the receiver's log is shown, not its path.
    return map.truth_name.empty() ? std::string("registro GPS") : "registro del ricevitore " + base_name(map.truth_name);
}

// What mends an outage of so many seconds in the GPS log, for the advice: laygps-pos, which bridges
// outages of up to 10 minutes; for a GPS log that laygps-pos made, and so left it, --colma with its
// whole seconds, up to an hour (a longer straight line is no survey's track): "" beyond.
std::string bridge_words(const SurveyMap& map, double seconds) {
    // This answer does not depend on the seconds: a log from another source gets the same advice
    // even when the caller passes 0 because no outage is known.
    if (!made_by_laygps_pos(map)) return "rifare il registro GPS con laygps-pos, che colma le lacune fino a 10 minuti";
    // Written as a negation so that a NaN is refused together with zero, negative spans and those
    // above 3600 s. Callers must handle the empty string, or their sentence would end in a
    // dangling "o".
    if (!(seconds > 0 && seconds <= 3600)) return "";
    // The option takes whole seconds, so the span is rounded up: an outage of 61.2 s gives --colma
    // 62, where 61 would fall short of it.
    return format<"rifare il registro GPS con laygps-pos --colma %ld, che la colma con una retta">(
        static_cast<int64_t>(std::ceil(seconds)));
}

// The largest and the median of the distances of some picks, as the findings give them.
void add_distances(const SurveyMap& map, const std::vector<size_t>& which, Figures& figures, double& largest) {
    // A negative off_metres is no distance and is skipped, as is a NaN, which fails the comparison
    // too. The count of picks in a finding can therefore be larger than the number of distances
    // behind its maximum and median.
    std::vector<double> d;
    for (size_t i : which)
        if (map.picks[i].off_metres >= 0) d.push_back(map.picks[i].off_metres);
    // The caller uses this value in its sentence, so it is always set, and stays 0 when no pick
    // has a distance.
    largest = 0;
    for (double v : d) largest = std::max(largest, v);
    // With no distances the figures say null, which tells a reader of the data "not measured"; a 0
    // here would claim that the picks lie exactly on the track.
    figures.push_back({"massimo_m", d.empty() ? "null" : decimals(largest, 2)});
    figures.push_back({"mediano_m", d.empty() ? "null" : decimals(median(d), 2)});
}

// The seconds a log uses, for a sentence: all of them when few, else the first three and the last.
std::string seconds_text(const std::vector<int>& seconds) {
    // A comma goes before each value except the first, which is known by the text still being
    // empty.
    std::string t;
    for (size_t i = 0; i < seconds.size(); ++i) {
        // More than six values are cut. For the twelve seconds 2, 7, 12 and so on to 57, the loop
        // writes the first three, then at index 3 adds the dots and jumps to index 11, so that 57
        // is written and the loop ends. Six values or fewer are written in full.
        if (seconds.size() > 6 && i == 3) {
            t += ", \xe2\x80\xa6";
            i = seconds.size() - 1;
        }
        t += (t.empty() ? "" : ", ") + integer(seconds[i]);
    }
    return t;
}

// A pick holds a single doubt, so it is counted under that reason alone, and the counts for
// different reasons never overlap. The wild flag is separate and is not seen here.
int64_t count_of(const SurveyMap& map, Doubt d) {
    int64_t n = 0;
    for (const Pick& p : map.picks) n += p.doubt == d;
    return n;
}

// What to do of the lines in an outage of the GPS log of so many seconds.
std::string outage_advice(const SurveyMap& map, double seconds) {
    // The bridge is offered only when bridge_words has something to say; otherwise the sentence is
    // closed right after the advice to check or discard the lines.
    const std::string bridge = bridge_words(map, seconds);
    return "Le righe nella lacuna non hanno una posizione misurata: controllarle o scartarle" +
           (bridge.empty() ? std::string(".") : ", o " + bridge + ".");
}

// A day of the log, as the findings name it: its date, DD/MM/YYYY as --giorno takes it, where the
// log is dated (its times after the count's first year), else its place among the log's days.
std::string day_text(double midnight) {
    // Times are counted in seconds from day 0, so dividing by kDay gives the day's number. Below
    // 365 the log is taken as undated and the place is written counting from one: a midnight of
    // 172800 is day 2 and reads "giorno 3".
    const int64_t day = static_cast<int64_t>(std::floor(midnight / kDay));
    if (day < 365) return format<"giorno %ld">(day + 1);
    std::string s;
    put_date(s, day);
    return s;
}

// A trace's stamp as hh:mm:ss.cc.
std::string stamp_text(const int s[4]) {
    // A stamp outside the clock's ranges is written with its raw numbers, so that the reader sees
    // what was read. The test also guards the code below it, which builds each hundredths digit
    // from one character and needs a value from 0 to 99.
    if (!(s[0] >= 0 && s[0] <= 23 && s[1] >= 0 && s[1] <= 59 && s[2] >= 0 && s[2] <= 59 && s[3] >= 0 && s[3] <= 99))
        return format<"%d:%d:%d.%d">(static_cast<int64_t>(s[0]), static_cast<int64_t>(s[1]), static_cast<int64_t>(s[2]),
                                     static_cast<int64_t>(s[3]));
    // The hundredths are added by hand to keep their leading zero: 12, 5, 7, 9 becomes
    // 12:05:07.09.
    return clock_text(s[0] * 3600.0 + s[1] * 60.0 + s[2]) + "." + static_cast<char>('0' + s[3] / 10) +
           static_cast<char>('0' + s[3] % 10);
}

// Without a log to take the bounds from, the figures are simply left out, so callers may ask for
// them without testing first, as stop_words does when the second record is missing.
void add_log_span(const SurveyMap& map, Figures& f) {
    double first, last;
    if (!log_bounds(map, first, last)) return;
    f.push_back({"registro_inizio", quoted(clock_text(first))});
    f.push_back({"registro_fine", quoted(clock_text(last))});
}

// The result of log_bounds is not looked at here, unlike in add_log_span, so this text is to be
// asked for only where a log with known bounds exists. The zeros just keep the two values defined.
std::string log_span_text(const SurveyMap& map) {
    double first = 0, last = 0;
    log_bounds(map, first, last);
    return format<"dalle %s alle %s">(clock_text(first), clock_text(last));
}

// What the radar data file says of the trace length answered, for a sentence and its advice.
void trace_length_words(const SurveyMap& map, std::string& text, std::string& advice, Figures& f) {
    // The text is added to and the advice is replaced. The caller therefore writes its own
    // sentence first and can pass an empty advice, since each of the three branches below fills
    // it.
    const RadarTimes& r = map.radar;
    text += " La lunghezza della traccia data alla conversione probabilmente non era quella del file .bin, e le ore "
            "sono state lette dai campioni delle tracce.";
    // Without the radar file's name no length could be tried, so the advice asks for the file as
    // well as for the right length.
    if (r.name.empty()) {
        text += " Senza il file .bin la lunghezza della traccia non si è potuta controllare.";
        advice = "Convertire di nuovo con la lunghezza della traccia giusta, e i numeri con il punto decimale (16.7, non "
                 "16,7); dare il file .bin come terzo argomento per controllarla.";
        return;
    }
    // A length above zero is one with which the stamps of the .bin file run in order. Only then is
    // there a number to put in the figures and to name in the advice; otherwise the advice stays
    // general.
    if (r.ordered_length > 0) {
        f.push_back({"lunghezza_traccia", integer(r.ordered_length)});
        text += format<" Con %d byte per traccia le ore del file .bin vanno in ordine.">(static_cast<int64_t>(r.ordered_length));
        advice = format<"Convertire di nuovo con la lunghezza della traccia di %d, e i numeri con il punto decimale (16.7, "
                        "non 16,7).">(static_cast<int64_t>(r.ordered_length));
    } else {
        text += " Nessuna delle lunghezze solite (da 128 a 4096 byte) fa andare in ordine le ore del file .bin.";
        advice = "Convertire di nuovo con la lunghezza della traccia giusta, e i numeri con il punto decimale (16.7, non 16,7).";
    }
}

constexpr const char* kRemakeLog =
    "Rifare il registro GPS con laygps-pos (un record a ogni secondo intero), poi convertire di nuovo con il passo del "
    "GPS di 1.";

// What mends a GPS log's records or the picks away from them: laygps-pos's log, a record at every
// whole second, converted with a step of 1; for a log laygps-pos made, the step of 1 alone.
std::string remake_advice(const SurveyMap& map) {
    // A log that laygps-pos made already has a record at every whole second, so making it again
    // would change nothing, and only the conversion is to be repeated.
    return made_by_laygps_pos(map) ? "Convertire di nuovo con il passo del GPS di 1: il registro GPS di laygps-pos ha un "
                                     "record a ogni secondo intero."
                                   : kRemakeLog;
}

// Line numbers for a finding: the first hundred.
std::string first_lines(const SurveyMap& map, const std::vector<size_t>& which) {
    // The indexes are those of map.picks, and what is written is each pick's line in the table.
    // The cut at 100 keeps the finding short; the full number is in the finding's own count of
    // lines. No picks gives "[]", which is still a valid list.
    std::string t;
    for (size_t k = 0; k < which.size() && k < 100; ++k) t += (k ? "," : "") + integer(map.picks[which[k]].line);
    return "[" + t + "]";
}

// What the findings of picks outside or away from a receiver's log given in place say of a shift of
// whole hours that puts them all on it: a figure, a sentence and the advice.
void add_shift_words(int64_t shift, Figures& f, std::string& text, std::string& advice) {
    // Zero stands for no shift found, and then the caller's text and advice stay as they were.
    if (shift == 0) return;
    const std::string t = clock_shift_text(shift);
    f.push_back({"scarto_probabile", quoted(t)});
    // The sentence is added to the caller's, while the advice below takes the place of the
    // caller's. This must therefore be called after the finding has written its ordinary advice,
    // or the shift's advice would be lost.
    text += format<" Con le ore del registro spostate di %s ogni riga sta dove il registro la mette: la conversione ha "
                   "probabilmente usato un registro GPS fatto con laygps-pos --scarto %s.">(t, t);
    advice = format<"Controllare con il registro GPS (.pos) della conversione, che ha lo scarto nell'intestazione; se lo "
                    "scarto tra l'orologio del radar e quello del ricevitore non è %s, rifare il registro GPS con "
                    "laygps-pos --scarto e convertire di nuovo.">(t);
}

}  // namespace

void add_partial(SurveyMap& map) {
    // Two records are the least from which a position can be interpolated, so with them the check
    // against the GPS log took place and there is nothing partial to report.
    if (map.log.size() >= 2) return;
    // Tested first, because a receiver's log in place still allows every position to be checked,
    // and the finding must say so; the branches below describe a check with no log to measure
    // against.
    if (map.truth_in_place) {
        const std::string log = base_name(map.truth_name);
        add(map, "parziale", {{"registro", quoted(log)}},
            format<"Controllo sul registro del ricevitore %s, senza il registro GPS: le posizioni sono controllate, la "
                   "ricerca del convertitore (passo, allineamento, fine anticipata) no.">(log),
            "Indicare il registro GPS (.pos) della conversione per il controllo completo.");
    } else if (!map.pos_none.empty()) {
        // No GPS log named, and none taken from beside the table: the candidates, when several.
        std::string names = "[";
        // The list starts as "[", so a length above 1 means that a name is already in it and a
        // comma is due. With no candidates it closes as "[]", and the advice then asks for any GPS
        // log instead of asking which one.
        for (const std::string& n : map.pos_fitting) {
            names += names.size() > 1 ? ",\"" : "\"";
            append_json_text(names, n);
            names += '"';
        }
        add(map, "parziale", {{"candidati", names + "]"}},
            "Controllo parziale: senza il registro GPS valgono solo la tabella e il registro delle corrispondenze; " +
                map.pos_none + ".",
            map.pos_fitting.empty() ? "Indicare il registro GPS (.pos) per il controllo di ogni riga."
                                    : "Indicare quale \xc3\xa8 il registro GPS della conversione, per il controllo di ogni riga.");
    } else {
        // An empty name means that no GPS log was given; a name here means that one was given but
        // fewer than two records could be used from it. The kind of finding is the same, the
        // sentence is not.
        add(map, "parziale", {},
            map.pos_name.empty() ? "Controllo parziale: senza il registro GPS valgono solo la tabella e il registro delle "
                                   "corrispondenze."
                                 : "Controllo parziale: il registro GPS non ha almeno due record leggibili.",
            "Indicare il registro GPS (.pos) per il controllo di ogni riga.");
    }
}

void add_days(SurveyMap& map, const Days& days) {
    // No pick fits more than one day, so there is no ambiguity to report.
    if (days.doubtful == 0) return;
    std::string list, first;
    int64_t named = 0;  // the days named: the first ten, then how many in all
    for (size_t d = 0; d < days.starts.size(); ++d) {
        // in_doubt runs parallel to starts: the same index is the same day.
        if (!days.in_doubt[d]) continue;
        // The list is still empty only at the first day in doubt, which is kept apart because the
        // sentences below name it as the day the picks were placed on.
        if (list.empty()) first = day_text(days.starts[d]);
        // The increment sits in the condition so that days past the tenth are still counted though
        // not written. With 12 days in doubt, ten are listed, named ends at 12, and the line after
        // the loop adds the dots and "(12 giorni)".
        if (named++ < 10) list += (list.empty() ? "" : ", ") + day_text(days.starts[d]);
    }
    if (named > 10) list += format<", \xe2\x80\xa6 (%ld giorni)">(named);
    Figures f = {{"righe", integer(days.doubtful)}, {"giorni", quoted(list)}};
    // Here only the check had to choose a day, so the advice is conditional on the survey being of
    // another one. In the ordinary case below the conversion itself took the first day, and the
    // positions in the table may be wrong.
    if (map.truth_in_place) {
        f.push_back({"registro", quoted(base_name(map.truth_name))});
        add(map, "giorni", std::move(f),
            format<"%ld righe hanno un'ora della traccia che il %s ha in più giorni (%s): sono controllate sul primo, il "
                   "%s.">(days.doubtful, truth_words(map), list, first),
            "Se il rilievo è di un altro giorno, fare il registro GPS con laygps-pos --giorno GG/MM/AAAA (il giorno del "
            "rilievo) e convertire con quello.");
        return;
    }
    add(map, "giorni", std::move(f),
        format<"%ld righe hanno un'ora della traccia che il registro GPS ha in più giorni (%s): la conversione prende il "
               "primo giorno che ha il minuto cercato, il %s, e il controllo lo segue. Se il rilievo è di un altro giorno, "
               "le posizioni sono sbagliate.">(days.doubtful, list, first),
        "Rifare il registro GPS con laygps-pos --giorno GG/MM/AAAA (il giorno del rilievo, sull'orologio del radar) e "
        "convertire di nuovo.");
}

void add_foreign_log(SurveyMap& map) {
    // The name is set only when a match log was refused, and foreign_line is then the line from
    // which it stopped agreeing with the table.
    if (map.foreign_log.empty()) return;
    add(map, "registroestraneo", {{"riga", integer(map.foreign_line)}},
        format<"Il registro delle corrispondenze %s non corrisponde alla tabella dalla sua riga %ld: non usato.">(
            base_name(map.foreign_log), map.foreign_line),
        "Usare il file .log scritto con questa tabella, o nessuno.");
}

namespace {

// Each cause of an early end as the finding names it.
const char* end_cause_word(EndCause c) {
    // These words go into the figure "causa" for programs to read; the sentence for people is
    // written elsewhere. There is no default, so that a compiler can warn when a new cause is
    // added without its word.
    switch (c) {
        case EndCause::none: return "";
        case EndCause::radar: return "radar";
        case EndCause::second_fix: return "secondafix";
        case EndCause::impossible_time: return "oraimpossibile";
        case EndCause::search: return "ricerca";
        case EndCause::log_ended: return "registrofinito";
        case EndCause::start_search: return "ricercainiziale";
        case EndCause::midnight: return "mezzanotte";
        case EndCause::no_data_lines: return "primariga";
        case EndCause::interrupted: return "interruzione";
    }
    return "";
}

// An early end's sentence, advice and figures of its own.
struct EndWords {
    // The text explains the cause alone. add_early_end puts the count of converted lines before
    // it, and appends these figures after the ones that every early end has.
    std::string text, advice;
    Figures figures;
};

// Why the run stopped at the match log's cut-short last line.
EndWords stop_words(const SurveyMap& map, const EarlyEnd& e) {
    EndWords s;
    // An unknown trace number leaves this empty and adds no figure, rather than giving a number
    // that was not in the match log.
    const std::string trace = map.log_stop_trace_known ? integer(map.log_stop_trace) : std::string();
    if (map.log_stop_trace_known) s.figures.push_back({"traccia", trace});
    // Handled before the stamp is used: when the radar file could not be read the finding gives
    // the trace alone, with no time for it.
    if (e.cause == EndCause::radar) {
        s.text = format<"Non si è potuto leggere il file dati radar alla traccia %s.">(trace);
        s.advice = "Controllare il file .bin e la lunghezza della traccia data alla conversione.";
        return s;
    }
    const std::string when = stamp_text(map.log_stop_time);
    s.figures.push_back({"ora_traccia", quoted(when)});
    // The trace did find its first record, so the sentence names that record's time and then says
    // what is lacking: interpolation needs a record on each side of the trace.
    if (e.cause == EndCause::second_fix) {
        add_log_span(map, s.figures);
        s.text = format<"Il registro GPS è finito leggendo il record dopo quello delle %s, a cui è associata la traccia %s "
                        "(delle %s): manca il secondo record per l'interpolazione.">(
            clock_text(map.log_stop_fix_time), trace, when);
        s.advice = "Usare un registro GPS che continui oltre l'ultima traccia.";
        return s;
    }
    // The trace before it is named beside the impossible stamp so that the reader can see the two
    // times disagree. The advice comes from trace_length_words, which has to be passed the
    // sentence already written.
    if (e.cause == EndCause::impossible_time) {
        s.text = format<"La traccia %s ha l'ora %s, che non può essere del radar dopo la traccia %s delle %s.">(
            trace, when, integer(e.before_trace), clock_text(e.before_clock));
        trace_length_words(map, s.text, s.advice, s.figures);
        return s;
    }
    // The remaining causes differ only in how the trace lies against the log's records, so without
    // the log none of them can be chosen and the finding names both possibilities.
    if (e.without_log) {
        s.text = format<"Il registro GPS è finito cercando la traccia %s delle %s: senza il registro non si sa se finisce "
                        "prima o ha una lacuna lì.">(trace, when);
        s.advice = "Indicare il registro GPS (.pos) per sapere perché.";
        return s;
    }
    add_log_span(map, s.figures);
    if (e.cause == EndCause::log_ended) {
        s.text = format<"Il registro GPS (%s) finisce prima della traccia %s delle %s: le righe da lì non hanno un registro.">(
            log_span_text(map), trace, when);
        // The log has to cover the survey from the very trace that stopped the run, so the time in
        // the advice is that trace's own.
        s.advice = format<"Usare un registro GPS che copra il resto del rilievo, dalle %s.">(
            clock_text(stamp_clock(map.log_stop_time)));
        return s;
    }
    // It stays 0 when the trace is in no outage. bridge_words then has nothing to offer for a log
    // of laygps-pos, and the advice is only to convert the later lines separately.
    double gap = 0;  // the outage's seconds, when the trace lies in one
    // A trace at 10:05:10 with records at 10:04:50 and 10:05:20 around it lies in an outage of 30
    // s. The search looks only in minute 10:05, and both ends are given so that the reader can
    // find the jump in the log.
    if (e.between) {
        s.figures.push_back({"lacuna_inizio", quoted(clock_text(e.gap_from))});
        s.figures.push_back({"lacuna_fine", quoted(clock_text(e.gap_to))});
        s.text = format<"Il registro GPS è finito cercando la traccia %s delle %s: il registro salta dalle %s alle %s, e la "
                        "conversione cerca solo nel minuto della traccia (una lacuna che arriva alla fine di un minuto).">(
            trace, when, clock_text(e.gap_from), clock_text(e.gap_to));
        gap = e.gap_to - e.gap_from;
    } else {
        s.text = format<"Il registro GPS è finito cercando la traccia %s delle %s, che il registro (%s) non ha dopo il "
                        "minuto della ricerca iniziale.">(trace, when, log_span_text(map));
    }
    // For that outage of 30 s a log made by laygps-pos gets "--colma 30" in its advice, and one
    // from elsewhere the general advice to make it with laygps-pos.
    const std::string bridge = bridge_words(map, gap);
    s.advice = "Convertire a parte le righe dopo la lacuna" + (bridge.empty() ? std::string(".") : ", o " + bridge + ".");
    return s;
}

// A run that stopped in its start search: why the log lacks the minute two before trace 0.
EndWords start_words(const SurveyMap& map, const EarlyEnd& e) {
    EndWords s;
    // Nearly every branch below opens with this. The one for a log that ended before the survey
    // does not, since it has a plainer reason to give.
    const std::string intro = "Nessuna riga convertita: la tabella e il registro delle corrispondenze sono vuoti, quindi "
                              "la conversione si è fermata nella ricerca iniziale, che cerca nel registro GPS il minuto "
                              "due prima della traccia 0.";
    // The minute looked for is derived from the stamp of trace 0, so without that stamp it cannot
    // be named, and the log's span is given for the reader to compare by hand.
    if (e.no_first_stamp) {
        if (!e.without_log) add_log_span(map, s.figures);
        s.text = intro + " Senza il file .bin l'ora della traccia 0 non si conosce";
        s.text += !e.without_log ? format<"; il registro GPS va %s.">(log_span_text(map)) : std::string(".");
        s.advice = "Dare il file .bin come terzo argomento per sapere quale minuto mancava: il registro GPS deve coprire "
                   "il rilievo da due minuti prima della traccia 0.";
        return s;
    }
    // The minute the start search looks for, as hh:mm.
    const std::string first = stamp_text(map.radar.first), minute = clock_text(e.hour * 3600.0 + e.minute * 60.0).substr(0, 5);
    // The minute is cut to its first five characters, since the search is for a whole minute: a
    // trace 0 at 10:31:12 needs 10:29, and the seconds would suggest a precision that the search
    // does not have.
    s.figures.push_back({"traccia0", quoted(first)});
    s.figures.push_back({"minuto_cercato", quoted(minute)});
    if (e.without_log) {
        s.text = intro + format<" La traccia 0 è delle %s: la ricerca cerca le %s.">(first, minute);
        s.advice = format<"Indicare il registro GPS (.pos) per sapere se ha il minuto delle %s.">(minute);
        return s;
    }
    add_log_span(map, s.figures);
    const bool ours = made_by_laygps_pos(map);
    // With the minute present, this log and this radar file do not explain an empty table. It is
    // tested before the causes, because those all give reasons for a minute that is lacking.
    if (e.has_minute) {
        s.text = intro + format<" La traccia 0 è delle %s e il registro GPS (%s) ha il minuto delle %s: la conversione ha "
                                "forse usato un altro registro GPS o un altro file .bin.">(first, log_span_text(map), minute);
        s.advice = "Convertire di nuovo con questo registro GPS e questo file .bin.";
        return s;
    }
    // A trace 0 at 00:01:10 needs 23:59, which belongs to the day before. The log may cover the
    // whole survey and still lack it, so the advice is to add the earlier day's last minutes and
    // not to look for another log.
    if (e.cause == EndCause::midnight) {
        s.text = intro + format<" La traccia 0 è delle %s, nei due minuti dopo la mezzanotte: la ricerca cerca le %s del "
                                "giorno prima, che il registro GPS (%s) non ha.">(first, minute, log_span_text(map));
        s.advice = "Aggiungere al registro GPS gli ultimi minuti del giorno prima (laygps-pos legge i registri del "
                   "ricevitore di più giorni), o convertire a parte le prime tracce.";
        return s;
    }
    // The log is over before the survey starts, so it is most likely the log of something else,
    // and the advice asks for the survey's own log, from two minutes before trace 0.
    if (e.cause == EndCause::log_ended) {
        s.text = format<"Nessuna riga convertita: il rilievo radar comincia alle %s (traccia 0), dopo la fine del registro "
                        "GPS (%s).">(first, log_span_text(map));
        s.advice = format<"Usare il registro GPS del rilievo: deve coprirlo dalle %s, due minuti prima della traccia 0.">(minute);
    } else {
        s.text = intro + format<" La traccia 0 è delle %s: la ricerca cerca le %s, che il registro GPS (%s) non ha.">(
            first, minute, log_span_text(map));
        // The advice names an option of laygps-pos when that program made the log, since the same
        // program can then mend it; otherwise it asks for a log that covers the minute, however it
        // is obtained.
        s.advice = ours ? format<"Rifare il registro GPS con laygps-pos --radar %s: controlla il minuto delle %s e, quando la "
                                 "traccia 0 è poco prima della prima posizione, scrive i secondi che mancano (l'avvio).">(
                              base_name(map.radar.name), minute)
                        : format<"Il registro GPS deve coprire il rilievo dalle %s: usare quello giusto, o rifarlo con "
                                 "laygps-pos dal registro del ricevitore.">(minute);
    }
    // Reached only from the last two branches, as the others have returned. A shift that brings
    // the minute into the log is the better explanation, so its advice replaces theirs, while the
    // sentence about what was missing stays.
    if (e.shifted) {
        const std::string text = clock_shift_text(e.shift);
        s.figures.push_back({"scarto_probabile", quoted(text)});
        s.advice = ours ? format<"Rifare il registro GPS con laygps-pos --scarto %s: con le ore spostate così, il registro ha "
                                 "il minuto delle %s.">(text, minute)
                        : format<"Con le ore spostate di %s il registro GPS ha il minuto delle %s: rifarlo con laygps-pos "
                                 "--scarto %s dal registro del ricevitore.">(text, minute, text);
    }
    return s;
}

}  // namespace

void add_early_end(SurveyMap& map, const EarlyEnd& e) {
    EndWords s;
    // The sentences of the start search and of a layer file without data lines say that no line was
    // converted; the others are said after it, when none was.
    bool says_none = false;
    // The causes that need no trace or stamp are written here in full; the rest go to start_words
    // or stop_words, depending on whether the run ever left its start search.
    switch (e.cause) {
        case EndCause::none: return;
        case EndCause::no_data_lines:
            s.text = "Nessuna riga convertita: il file .lay non ha righe di dati da convertire, e la tabella ha solo "
                     "l'intestazione.";
            s.advice = "Controllare il file .lay: le righe di dati vengono dopo le sue undici righe d'intestazione.";
            says_none = true;
            break;
        case EndCause::interrupted:
            s.text = "Le righe scritte sono intere: la conversione è stata interrotta.";
            s.advice = "Convertire di nuovo il profilo.";
            break;
        default:
            // at_start decides both who writes the sentence and whether it already says that
            // nothing was converted. The two must stay together, or that statement would be
            // doubled or lost.
            s = e.at_start ? start_words(map, e) : stop_words(map, e);
            says_none = e.at_start;
    }
    const int64_t converted = e.converted;
    Figures f = {{"convertite", integer(converted)}};
    // A negative count means that the layer file's lines are not known. The figure is then left
    // out, and the sentence below says why the total is lacking.
    if (map.lay_lines >= 0) f.push_back({"righe", integer(map.lay_lines)});
    f.push_back({"causa", quoted(end_cause_word(e.cause))});
    // The figures of the particular cause come last, so that the first ones are in the same place
    // for every early end.
    f.insert(f.end(), s.figures.begin(), s.figures.end());
    // A run without a single converted line is a finding of another kind, not an interrupted one
    // with a count of 0. Its prefix is added only when the cause's sentence does not say it, as
    // for an interruption before the first line.
    if (converted == 0) {
        add(map, "nessunaconversione", std::move(f), says_none ? s.text : "Nessuna riga convertita. " + s.text,
            std::move(s.advice));
        return;
    }
    const std::string text =
        map.lay_lines >= 0
            ? format<"Conversione terminata prima della fine: %ld di %ld righe convertite.">(converted, map.lay_lines)
            : format<"Conversione terminata prima della fine (senza il file .lay non si sa di quante righe): %ld righe convertite.">(converted);
    add(map, "interrotta", std::move(f), text + " " + s.text, std::move(s.advice));
}

void add_lead_in(SurveyMap& map, const LeadInSpan& l, int64_t inside) {
    // The span has no valid times unless it is known, and the count of lines inside would mean
    // nothing either.
    if (!l.known) return;
    // The span shown ends at the last second that was written, l.end, and not at l.to, the first
    // time measured after it. For 10:28:00 to 10:30:00 the figure "secondi" is 120.0.
    const std::string from = clock_text(l.from), to = clock_text(l.end);
    // The kind is the one used for outages, since these lines have no measured position either;
    // the bare true in "avvio" is what tells the lead-in apart from them.
    add(map, "lacuna",
        {{"inizio", quoted(from)}, {"fine", quoted(to)}, {"secondi", decimals(l.end - l.from, 1)}, {"righe", integer(inside)},
         {"avvio", "true"}},
        format<"Avvio del registro GPS dalle %s alle %s (%s): laygps-pos vi ha scritto la prima posizione del ricevitore, "
               "perché la ricerca iniziale della conversione trovi il suo minuto; %ld righe vi cadono.">(
            from, to, duration_text(micros_of(l.end - l.from)), inside),
        "Le righe nell'avvio non hanno una posizione misurata: controllarle o scartarle.");
}

void add_bridged(SurveyMap& map, const std::vector<LogGap>& gaps) {
    const std::string log = base_name(map.truth_name);
    for (const LogGap& g : gaps) {
        // The figure "secondi" has one decimal and comes from the two times, while the sentence
        // takes its length from the whole microseconds in g.length.
        std::string from = clock_text(g.from), to = clock_text(g.to), seconds = decimals(g.to - g.from, 1);
        // The length as laygps-pos's report gives it for the span it bridged.
        const std::string length = duration_text(g.length);
        // The figure "registro" marks this as an outage of the receiver's log. The advice offers
        // no bridge: either the GPS log already has one here, or there is no GPS log, and a
        // straight line does not make a position measured.
        add(map, "lacuna",
            {{"inizio", quoted(from)}, {"fine", quoted(to)}, {"secondi", seconds}, {"righe", integer(g.inside)},
             {"registro", quoted(log)}},
            map.truth_in_place
                ? format<"Lacuna del registro del ricevitore %s dalle %s alle %s (%s): %ld righe vi cadono.">(
                      log, from, to, length, g.inside)
                : format<"Lacuna del registro del ricevitore %s dalle %s alle %s (%s), colmata con una retta nel "
                         "registro GPS: %ld righe vi cadono.">(log, from, to, length, g.inside),
            "Le righe nella lacuna non hanno una posizione misurata: controllarle o scartarle.");
    }
}

void add_outages(SurveyMap& map, const std::vector<LogGap>& gaps) {
    // One finding for each outage, because the advice depends on its length: in a log made by
    // laygps-pos, one of 90 s is offered --colma 90, and one of 4000 s is over the hour and gets
    // no bridge.
    for (const LogGap& g : gaps) {
        std::string from = clock_text(g.from), to = clock_text(g.to), seconds = decimals(g.to - g.from, 1);
        add(map, "lacuna",
            {{"inizio", quoted(from)}, {"fine", quoted(to)}, {"secondi", seconds}, {"righe", integer(g.inside)}},
            format<"Lacuna del registro GPS dalle %s alle %s (%s s): %ld righe vi cadono.">(from, to, seconds, g.inside),
            outage_advice(map, g.to - g.from));
    }
}

void add_typed_step(SurveyMap& map, const TypedStep& s) {
    if (!s.found) return;
    // The steps that could have been typed at the conversion. Only a single one can be stated as
    // fact: with several, the figure is null and the sentence leaves the number out.
    const std::vector<int>& steps = s.steps;
    Figures f = {{"righe", integer(static_cast<int64_t>(s.differ.size()))},
                 {"passo_registro", integer(s.log_step)},
                 {"passo_dato", steps.size() == 1 ? integer(steps[0]) : "null"}};
    // Set by add_distances, which must run before the sentence that quotes it.
    double largest;
    add_distances(map, s.differ, f, largest);
    // The space and brackets belong to this piece, so that the sentence reads well when it is
    // empty. A lone candidate of 5 gives "conversione (5 s) non era".
    std::string typed = steps.size() == 1 ? format<" (%d s)">(static_cast<int64_t>(steps[0])) : std::string();
    add(map, "passo", std::move(f),
        format<"%ld tracce sono associate a record GPS diversi da quelli che il passo del registro (%d s) darebbe: il "
               "passo del GPS dato alla conversione%s non era quello del registro. Stanno fino a %s m da dove il "
               "registro le mette.">(static_cast<int64_t>(s.differ.size()), static_cast<int64_t>(s.log_step), typed,
                                    decimals(largest, 2)),
        format<"Convertire di nuovo con il passo del GPS di %d s.">(static_cast<int64_t>(s.log_step)));
}

void add_unaligned(SurveyMap& map, const Unaligned& u) {
    // Everything below reads values that count only when the misalignment was found.
    if (!u.found) return;
    // "record" counts records of the log and "righe" counts picks of the table: a log can be out
    // of line in many records while few picks fall near a change of minute.
    Figures f = {{"passo_registro", integer(u.step)},
                 {"secondi", quoted(seconds_text(u.seconds))},
                 {"record", integer(u.off)},
                 {"righe", integer(static_cast<int64_t>(u.near_minute.size()))}};
    double largest;
    add_distances(map, u.near_minute, f, largest);
    add(map, "disallineato", std::move(f),
        format<"Il registro GPS ha un record ogni %d s ai secondi %s, non ai multipli del passo: a ogni cambio di "
               "minuto la conversione, che conta i secondi nel minuto, associa le tracce a record sbagliati (%ld righe, "
               "fino a %s m).">(static_cast<int64_t>(u.step), seconds_text(u.seconds),
                                static_cast<int64_t>(u.near_minute.size()), decimals(largest, 2)),
        "Rifare il registro GPS con laygps-pos (un record a ogni secondo intero) e convertire di nuovo con il passo del "
        "GPS di 1.");
}

namespace {

// Why picks have a position that is not a number, as the finding names it.
const char* nan_cause_word(NanCause c) {
    // Words for the figure "causa", kept apart from the sentences in add_log_faults, which explain
    // the same causes to a person.
    switch (c) {
        case NanCause::repetitions: return "ripetizioni";
        case NanCause::decimals: return "decimali";
        case NanCause::unknown: return "sconosciuta";
    }
    return "";
}

}  // namespace

void add_log_faults(SurveyMap& map, const LogFaults& faults) {
    // The three counts are reported independently and none of them ends the function, so one log
    // can give three findings, with the picks it spoiled before the faults of its records.
    const int64_t fractional = faults.fractional, repeated = faults.repeated, nan = faults.not_a_number;
    if (nan > 0) {
        std::string text = format<"%ld righe con una posizione che non è un numero">(nan);
        // The sentence is left open above and closed here: a known cause goes on after a colon,
        // and an unknown one only gets its full stop, so that no reason is claimed.
        switch (faults.cause) {
            case NanCause::repetitions:
                text += ": il registro GPS ha più record con la stessa ora (più di uno al secondo), e tra due record dello "
                        "stesso secondo l'interpolazione divide per zero.";
                break;
            case NanCause::decimals:
                text += ": i secondi del registro GPS hanno i decimali, che la conversione non legge.";
                break;
            case NanCause::unknown: text += "."; break;
        }
        add(map, "nonnumeriche", {{"righe", integer(nan)}, {"causa", quoted(nan_cause_word(faults.cause))}},
            std::move(text), remake_advice(map));
    }
    // Reported even when no position is NaN, because decimals also move records about: the
    // conversion takes them for the start of the next record.
    if (fractional > 0)
        add(map, "decimali", {{"record", integer(fractional)}},
            format<"%ld record del registro GPS hanno i decimali nei secondi: la conversione prende i decimali per "
                   "l'inizio del record dopo.">(fractional),
            remake_advice(map));
    // Reported without any NaN too: repeated times divide by zero only for a trace that falls
    // between two records of the same second, and perhaps none did.
    if (repeated > 0)
        add(map, "ripetizioni", {{"record", integer(repeated)}},
            format<"%ld record del registro GPS ripetono l'ora del record prima (un registro più veloce di 1 Hz).">(repeated),
            remake_advice(map));
}

void add_doubts(SurveyMap& map, const std::vector<size_t>& bad_times, int64_t shift) {
    // front() below needs a list that is not empty. The list is in the table's order, so its first
    // element is the earliest line, the one the sentence names.
    if (!bad_times.empty()) {
        Figures f = {{"righe", integer(static_cast<int64_t>(bad_times.size()))}, {"linee", first_lines(map, bad_times)}};
        std::string text = format<"%ld righe hanno un'ora della traccia che non può essere del radar (indietro nel tempo, "
                                  "un salto più lungo del registro GPS, o 00:00:00.00 dopo tracce del giorno), dalla riga %ld.">(
            static_cast<int64_t>(bad_times.size()), map.picks[bad_times.front()].line);
        // Left empty on purpose, since trace_length_words fills it in each of its cases. It must
        // run before add, as it also extends the text and the figures.
        std::string advice;
        trace_length_words(map, text, advice, f);
        add(map, "oreimpossibili", std::move(f), std::move(text), std::move(advice));
    }
    // Only the number is needed here, since a pick outside the log has no distance to give; the
    // picks away from the track are collected by index further down.
    if (int64_t n = count_of(map, Doubt::outside); n > 0) {
        Figures f = {{"righe", integer(n)}};
        add_log_span(map, f);
        // The name follows truth_in_place and not truth_name: a receiver's log can also be given
        // beside the GPS log, and then it is still the GPS log whose span the picks are outside.
        std::string text = format<"%ld righe hanno l'ora della traccia fuori dal %s, che va %s.">(
            n, map.truth_in_place ? truth_words(map) : std::string("registro GPS"), log_span_text(map));
        std::string advice = "Usare il registro GPS che copre tutto il rilievo.";
        // Changes nothing when shift is 0. Otherwise a wrong clock explains these picks better
        // than a log that is too short, and its advice replaces the one above.
        add_shift_words(shift, f, text, advice);
        add(map, "fuori", std::move(f), std::move(text), std::move(advice));
    }
    // Indexes and not a count, because add_distances needs the picks themselves for the largest
    // and the median distance.
    std::vector<size_t> deviated;
    for (size_t i = 0; i < map.picks.size(); ++i)
        if (map.picks[i].doubt == Doubt::deviation) deviated.push_back(i);
    if (!deviated.empty()) {
        Figures f = {{"righe", integer(static_cast<int64_t>(deviated.size()))}};
        double largest;
        add_distances(map, deviated, f, largest);
        // Present only when the receiver's fixes were used, with or without a GPS log beside them,
        // so a reader can tell which log the distances are from.
        if (!map.truth_name.empty()) f.push_back({"registro", quoted(base_name(map.truth_name))});
        std::string text = format<"%ld righe stanno lontano da dove il %s le mette, fino a %s m.">(
            static_cast<int64_t>(deviated.size()), truth_words(map), decimals(largest, 2));
        // Against the receiver's fixes (beside the GPS log or in its place alike), the GPS log's records,
        // even laygps-pos's at every whole second, cut across a fast track.
        std::string advice = !map.truth_name.empty()
                                 ? "Tra due record del registro GPS la conversione va in linea retta, e il ricevitore no: "
                                   "controllare queste righe (un registro GPS di laygps-pos, un record a ogni secondo "
                                   "intero, va convertito con il passo del GPS di 1)."
                                 : remake_advice(map);
        // The same shift can be told in this finding and in the one for picks outside the log,
        // since one wrong clock can put some picks off the track and others beyond the log's ends.
        add_shift_words(shift, f, text, advice);
        add(map, "scarti", std::move(f), std::move(text), std::move(advice));
    }
    // These coordinates are wrong in themselves, with no log needed to tell, and no distance is
    // given for them.
    if (int64_t n = count_of(map, Doubt::impossible); n > 0)
        add(map, "impossibili", {{"righe", integer(n)}},
            format<"%ld righe hanno una latitudine o una longitudine impossibile, o entrambe zero.">(n),
            "Controllare il registro GPS intorno alle ore di queste righe.");
    // wild is a flag of its own beside the doubt, so a pick can be counted here and in one of the
    // findings above as well.
    std::string wild;
    int64_t wild_count = 0;
    for (const Pick& p : map.picks)
        if (p.wild) {
            // The list stops at 100 lines as first_lines does, but the count goes on: with 250
            // such picks the list has 100 numbers and "righe" says 250.
            if (wild_count < 100) wild += (wild.empty() ? "" : ",") + integer(p.line);
            ++wild_count;
        }
    if (wild_count > 0)
        add(map, "fuoriscala", {{"righe", integer(wild_count)}, {"linee", "[" + wild + "]"}},
            format<"%ld righe stanno lontanissime dalle altre e sono lasciate fuori dalla scala della pianta.">(wild_count),
            "Controllare le coordinate di queste righe.");
}

