// The survey check: where the GPS log puts every pick, interpolated in full time between the two
// records that bracket its trace time, against where the output table has it; and what the survey
// shows as a whole. The converter's own method (seconds only, the step answered at the prompt) is
// what is being checked, so nothing here reuses its search.
#include <algorithm>
#include <cmath>
#include <map>

#include "mappa/survey_map.h"
#include "textio/format.h"

namespace {

constexpr double kDay = 86400;

// The spacing of a float near a value: what the table's single-precision coordinates can hold.
double float_step(double v) {
    v = std::fabs(v);
    if (!(v >= 1.1754943508222875e-38)) return 1.401298464324817e-45;
    int e;
    std::frexp(v, &e);  // v = m * 2^e with m in [0.5, 1)
    return std::ldexp(1.0, e - 24);
}

// The table's position agrees with the log's when each coordinate lies within two float steps of
// the pair's larger coordinate (a single-precision pair is as fine as its coarser value: it was
// rounded at the fix read and at the result), plus the printed decimals.
bool agrees(double table_a, double table_b, double expected_a, double expected_b, double printed) {
    double larger = std::max({std::fabs(table_a), std::fabs(table_b), std::fabs(expected_a), std::fabs(expected_b)});
    double allowed = 2 * float_step(larger) + printed;
    return std::fabs(table_a - expected_a) <= allowed && std::fabs(table_b - expected_b) <= allowed;
}

// The most common positive spacing of consecutive times, counted in milliseconds; 0 for none.
double most_common_step(const std::vector<double>& times) {
    std::map<int64_t, int64_t> counts;
    for (size_t i = 1; i < times.size(); ++i) {
        double d = times[i] - times[i - 1];
        if (d > 0 && d < kDay) ++counts[static_cast<int64_t>(std::floor(d * 1000 + 0.5))];
    }
    int64_t step = 0, most = 0;
    for (const auto& [d, n] : counts)
        if (n > most) { step = d; most = n; }
    return step / 1000.0;
}

// Seconds between two times of the day, across midnight the short way.
double apart(double a, double b) {
    double d = std::fmod(std::fabs(a - b), kDay);
    return d > kDay / 2 ? kDay - d : d;
}

bool is_outage(double gap, double step) { return step > 0 && gap > 2 * step && gap > 2; }

size_t first_after(const std::vector<LogRecord>& log, double time) {
    return static_cast<size_t>(std::upper_bound(log.begin(), log.end(), time,
                                                [](double t, const LogRecord& r) { return t < r.time; }) -
                               log.begin());
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }
std::string integer(int64_t n) { return std::to_string(n); }
std::string decimals(double v, int places) {
    if (!std::isfinite(v)) return "null";
    return format_fixed(v, places);
}

void add(SurveyMap& map, std::string tipo, std::vector<std::pair<std::string, std::string>> figures,
         std::string text, std::string advice) {
    map.findings.push_back({std::move(tipo), std::move(figures), std::move(text), std::move(advice)});
}

// The day of the log that holds a trace's time of the day: the one of the trace before it when
// that fits, else the first that does.
struct Days {
    std::vector<double> starts;  // midnight of every day the log touches, as log times
    size_t last = 0;
};

bool place_in_log(const SurveyMap& map, Days& days, double clock, double& time) {
    const double t0 = map.log.front().time, t1 = map.log.back().time;
    auto fits = [&](size_t d) { double t = days.starts[d] + clock; return t >= t0 && t <= t1; };
    if (fits(days.last)) { time = days.starts[days.last] + clock; return true; }
    for (size_t d = 0; d < days.starts.size(); ++d)
        if (fits(d)) { days.last = d; time = days.starts[d] + clock; return true; }
    return false;
}

// Where the GPS log puts a pick, interpolated in full time between its bracketing records.
struct Expected {
    double x, y, lat, lon;
};

double metres_apart(const SurveyMap& map, const Pick& p, const Expected& e) {
    double dx, dy;
    if (map.map_coordinates) {
        dx = p.x - e.x;
        dy = p.y - e.y;
    } else {
        double c = cos_degrees(e.lat);
        dx = (p.lon - e.lon) * kMetresPerDegree * c;
        dy = (p.lat - e.lat) * kMetresPerDegree;
    }
    return std::sqrt(dx * dx + dy * dy);
}

// Checks one pick against the GPS log, and places its time in the log when it has one.
void check_against_log(const SurveyMap& map, Days& days, Pick& p) {
    double& time = p.time;
    if (!place_in_log(map, days, p.clock, time)) {
        if (p.doubt == Doubt::none) p.doubt = Doubt::outside;
        return;
    }
    p.timed = true;
    const std::vector<LogRecord>& log = map.log;
    size_t j = first_after(log, time);
    if (j >= log.size()) j = log.size() - 1;
    size_t i = j - 1;
    const LogRecord &a = log[i], &b = log[j];
    double gap = b.time - a.time, w = gap > 0 ? (time - a.time) / gap : 0;
    Expected e{a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.lat + (b.lat - a.lat) * w, a.lon + (b.lon - a.lon) * w};
    if (p.placed) {
        double off = metres_apart(map, p, e);
        p.off_metres = std::isfinite(off) && off < 3e38 ? static_cast<float>(off) : 3e38f;
    }
    if (p.doubt != Doubt::none) return;
    if (is_outage(gap, map.step)) {
        p.doubt = Doubt::outage;
        p.outage_start = a.time;
        return;
    }
    // The map coordinates where the survey has them (the plan's), else latitude and longitude.
    bool same = map.map_coordinates ? agrees(p.x, p.y, e.x, e.y, 1e-3) : agrees(p.lat, p.lon, e.lat, e.lon, 1e-9);
    if (!same) p.doubt = Doubt::deviation;
}

// A trace matched to a fix well before its time while the log has one nearer: the step answered
// at the conversion was not the log's.
bool matched_too_early(const SurveyMap& map, const Pick& p, double time) {
    if (!p.fix_time_known || map.step <= 0) return false;
    double before = apart(p.clock, p.fix_seconds);
    if (before <= 1.5 * map.step) return false;
    const std::vector<LogRecord>& log = map.log;
    size_t j = first_after(log, time);
    return j > 0 && time - log[j - 1].time < before - 0.5 * map.step;
}


// The doubts that the table alone shows, in their order.
void check_own(Pick& p) {
    if (!p.readable) p.doubt = Doubt::unreadable;
    else if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || !std::isfinite(p.x) || !std::isfinite(p.y))
        p.doubt = Doubt::not_a_number;
    else if (!p.placed) p.doubt = Doubt::impossible;
}

// Without the GPS log: a trace more than twice the step from the fix it was matched to, the step
// being the most common spacing of the matched fixes.
void check_by_match_log(SurveyMap& map) {
    std::vector<double> times;
    for (const Pick& k : map.picks)
        if (k.fix_time_known && (times.empty() || times.back() != k.fix_seconds)) times.push_back(k.fix_seconds);
    map.step = most_common_step(times);
    if (map.step <= 0) return;
    for (Pick& p : map.picks)
        if (p.doubt == Doubt::none && p.fix_time_known && apart(p.clock, p.fix_seconds) > 2.0 * map.step &&
            apart(p.clock, p.fix_seconds) > 2)
            p.doubt = Doubt::outage;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The plan's coordinates of every pick, and those far from all the others: more than twenty times
// as far from the middle as nine picks in ten are, and more than a kilometre. One wild value then
// cannot stretch the scale, and eastings of 1.5 or 2.5 million are as good as any.
void place_on_plan(SurveyMap& map) {
    std::vector<double> lat, lon;
    for (const Pick& p : map.picks)
        if (p.placed) { lat.push_back(p.lat); lon.push_back(p.lon); }
    if (lat.empty())
        for (const LogRecord& r : map.log) { lat.push_back(r.lat); lon.push_back(r.lon); }
    map.ref_lat = median(lat);
    map.ref_lon = median(lon);
    std::vector<double> xs, ys;
    for (Pick& p : map.picks) {
        if (!p.placed) continue;
        plan_of(map, p.lat, p.lon, p.x, p.y, p.plan_x, p.plan_y);
        if (std::isfinite(p.plan_x) && std::isfinite(p.plan_y)) { xs.push_back(p.plan_x); ys.push_back(p.plan_y); }
    }
    double mx = median(xs), my = median(ys);
    std::vector<double> far;
    for (size_t i = 0; i < xs.size(); ++i) far.push_back(std::max(std::fabs(xs[i] - mx), std::fabs(ys[i] - my)));
    double nine_in_ten = 0;
    if (!far.empty()) {
        size_t k = far.size() * 9 / 10;
        std::nth_element(far.begin(), far.begin() + static_cast<std::ptrdiff_t>(k), far.end());
        nine_in_ten = far[k];
    }
    double limit = std::max(20 * nine_in_ten, 1000.0);
    for (Pick& p : map.picks) {
        if (!p.placed) continue;
        double d = std::max(std::fabs(p.plan_x - mx), std::fabs(p.plan_y - my));
        p.wild = !(d <= limit);
        if (p.wild && p.doubt == Doubt::none) p.doubt = Doubt::off_scale;
    }
}

int64_t count_of(const SurveyMap& map, Doubt d) {
    int64_t n = 0;
    for (const Pick& p : map.picks) n += p.doubt == d;
    return n;
}

void find_outages(SurveyMap& map) {
    if (!map.span_known) return;
    const double first = map.span_first, last = map.span_last;
    const std::vector<LogRecord>& log = map.log;
    for (size_t i = 1; i < log.size(); ++i) {
        double gap = log[i].time - log[i - 1].time;
        if (!is_outage(gap, map.step) || log[i].time < first - map.step || log[i - 1].time > last + map.step) continue;
        int64_t inside = 0;
        for (const Pick& p : map.picks) inside += p.doubt == Doubt::outage && p.outage_start == log[i - 1].time;
        std::string from = clock_text(log[i - 1].time), to = clock_text(log[i].time), seconds = decimals(gap, 1);
        add(map, "lacuna",
            {{"inizio", quoted(from)}, {"fine", quoted(to)}, {"secondi", seconds}, {"righe", integer(inside)}},
            format<"Lacuna del registro GPS dalle %s alle %s (%s s): %ld righe vi cadono.">(from, to, seconds, inside),
            "Le righe nella lacuna non hanno una posizione misurata: controllarle o scartarle.");
    }
}

// A conversion that ended before the layer table did, and where the match log shows it stopped.
void find_early_end(SurveyMap& map) {
    int64_t converted = static_cast<int64_t>(map.picks.size());
    if (map.picks.empty()) {
        std::vector<std::pair<std::string, std::string>> f = {{"convertite", "0"}};
        if (map.lay_lines >= 0) f.push_back({"righe", integer(map.lay_lines)});
        bool midnight = !map.log.empty() && std::fmod(map.log.front().time, kDay) < 180;
        f.push_back({"causa", quoted(map.out_empty ? (midnight ? "mezzanotte" : "ricercainiziale") : "primariga")});
        std::string text = map.out_empty
            ? std::string("Nessuna riga convertita: la tabella e il registro delle corrispondenze sono vuoti, quindi la "
                          "conversione si è fermata nella ricerca iniziale, che non ha trovato nel registro GPS il minuto "
                          "della prima traccia o i due minuti prima.")
            : std::string("Nessuna riga convertita: la tabella ha solo l'intestazione.");
        if (map.out_empty && midnight)
            text += " Il registro GPS comincia a mezzanotte: una prima traccia nei due minuti dopo la mezzanotte non "
                    "trova i minuti prima.";
        add(map, "nessunaconversione", std::move(f), std::move(text),
            midnight ? "Aggiungere al registro GPS gli ultimi minuti del giorno prima, o convertire a parte le prime tracce."
                     : "Controllare che il registro GPS copra l'ora del rilievo, dal minuto prima della prima traccia.");
        if (!map.log_stopped) return;
    }
    bool short_of_lay = map.lay_lines > converted;
    if (!map.log_stopped && !short_of_lay) return;
    std::string cause = !map.log_stopped ? "interruzione"
                      : map.log_stop_fix ? "secondafix"
                      : map.log_stop_numbers >= 5 ? "ricerca"
                      : "radar";
    std::vector<std::pair<std::string, std::string>> f = {{"convertite", integer(converted)}};
    if (map.lay_lines >= 0) f.push_back({"righe", integer(map.lay_lines)});
    f.push_back({"causa", quoted(cause)});
    if (!map.log_stop_trace.empty()) f.push_back({"traccia", map.log_stop_trace});
    std::string text = map.lay_lines >= 0
        ? format<"Conversione terminata prima della fine: %ld di %ld righe convertite.">(converted, map.lay_lines)
        : format<"Conversione terminata prima della fine (senza il file .lay non si sa di quante righe): %ld righe convertite.">(converted);
    std::string advice;
    if (cause == "ricerca") {
        text += format<" Il registro GPS è finito cercando la traccia %s: nessun record del suo minuto fino alla sua ora "
                       "(una lacuna che arriva alla fine di un minuto).">(map.log_stop_trace);
        advice = "Convertire a parte le righe dopo la lacuna, o colmarla nel registro GPS.";
    } else if (cause == "secondafix") {
        text += format<" Il registro GPS è finito leggendo la posizione dopo quella della traccia %s.">(map.log_stop_trace);
        advice = "Usare un registro GPS che continui oltre l'ultima traccia.";
    } else if (cause == "radar") {
        text += format<" Non si è potuto leggere il file dati radar alla traccia %s.">(map.log_stop_trace);
        advice = "Controllare il file .bin e la lunghezza della traccia data alla conversione.";
    } else {
        text += " Le righe scritte sono intere: la conversione è stata interrotta.";
        advice = "Convertire di nuovo il profilo.";
    }
    add(map, "interrotta", std::move(f), std::move(text), std::move(advice));
}

void find_log_faults(SurveyMap& map) {
    int64_t fractional = 0, repeated = 0;
    for (size_t i = 0; i < map.log.size(); ++i) {
        fractional += map.log[i].fractional;
        repeated += i > 0 && map.log[i].time == map.log[i - 1].time;
    }
    int64_t nan = count_of(map, Doubt::not_a_number);
    if (nan > 0) {
        std::string cause = repeated > 0 ? "ripetizioni" : fractional > 0 ? "decimali" : "sconosciuta";
        std::string text = format<"%ld righe con una posizione che non è un numero">(nan);
        if (cause == "ripetizioni")
            text += ": il registro GPS ha più record con la stessa ora (più di uno al secondo), e tra due record dello "
                    "stesso secondo l'interpolazione divide per zero.";
        else if (cause == "decimali")
            text += ": i secondi del registro GPS hanno i decimali, che la conversione non legge.";
        else text += ".";
        add(map, "nonnumeriche", {{"righe", integer(nan)}, {"causa", quoted(cause)}}, std::move(text),
            "Esportare il registro GPS a 1 Hz con i secondi interi, poi convertire di nuovo.");
    }
    if (fractional > 0)
        add(map, "decimali", {{"record", integer(fractional)}},
            format<"%ld record del registro GPS hanno i decimali nei secondi: la conversione prende i decimali per "
                   "l'inizio del record dopo.">(fractional),
            "Esportare il registro GPS con i secondi interi, poi convertire di nuovo.");
    if (repeated > 0)
        add(map, "ripetizioni", {{"record", integer(repeated)}},
            format<"%ld record del registro GPS ripetono l'ora del record prima (un registro più veloce di 1 Hz).">(repeated),
            "Esportare il registro GPS a 1 Hz, poi convertire di nuovo.");
}

void find_doubts(SurveyMap& map) {
    int64_t early = 0;
    for (const Pick& p : map.picks) early += p.matched_early;
    if (early > 0)
        add(map, "passo", {{"righe", integer(early)}, {"passo_registro", decimals(map.step, 1)}},
            format<"%ld tracce associate a un record GPS molto prima della loro ora, mentre ce n'era uno più vicino: il "
                   "passo del GPS dato alla conversione non era quello del registro (%s s).">(early, decimals(map.step, 1)),
            format<"Convertire di nuovo con il passo del GPS di %s s.">(decimals(map.step, 0)));
    if (int64_t n = count_of(map, Doubt::outside); n > 0)
        add(map, "fuori", {{"righe", integer(n)}},
            format<"%ld righe hanno l'ora della traccia fuori dal registro GPS.">(n),
            "Usare il registro GPS che copre tutto il rilievo.");
    if (int64_t n = count_of(map, Doubt::deviation); n > 0) {
        double most = 0;
        for (const Pick& p : map.picks)
            if (p.doubt == Doubt::deviation && std::isfinite(p.off_metres)) most = std::max(most, static_cast<double>(p.off_metres));
        add(map, "scarti", {{"righe", integer(n)}, {"massimo_m", decimals(most, 2)}},
            format<"%ld righe stanno lontano da dove il registro GPS le mette, fino a %s m.">(n, decimals(most, 2)),
            "Convertire di nuovo con il passo reale del registro, esportato a 1 Hz con i secondi interi.");
    }
    if (int64_t n = count_of(map, Doubt::impossible); n > 0)
        add(map, "impossibili", {{"righe", integer(n)}},
            format<"%ld righe hanno una latitudine o una longitudine impossibile, o entrambe zero.">(n),
            "Controllare il registro GPS intorno alle ore di queste righe.");
    std::string wild;
    int64_t wild_count = 0;
    for (const Pick& p : map.picks)
        if (p.wild) {
            if (wild_count < 100) wild += (wild.empty() ? "" : ",") + integer(p.line);
            ++wild_count;
        }
    if (wild_count > 0)
        add(map, "fuoriscala", {{"righe", integer(wild_count)}, {"linee", "[" + wild + "]"}},
            format<"%ld righe stanno lontanissime dalle altre e sono lasciate fuori dalla scala della pianta.">(wild_count),
            "Controllare le coordinate di queste righe.");
}

}  // namespace

double cos_degrees(double degrees) {
    constexpr double kPi = 3.14159265358979323846;
    if (!std::isfinite(degrees)) return 1;
    double a = std::fmod(std::fabs(degrees), 360.0);
    if (a > 180) a = 360 - a;
    double sign = 1;
    if (a > 90) { a = 180 - a; sign = -1; }
    double r = a * kPi / 180, r2 = r * r, sum = 0;
    for (int k = 11; k >= 1; --k) sum = 1 - r2 / ((2.0 * k - 1) * (2.0 * k)) * sum;
    return sign * sum;
}

void plan_of(const SurveyMap& map, double lat, double lon, double x, double y, double& px, double& py) {
    if (map.map_coordinates) {
        px = x;
        py = y;
        return;
    }
    px = (lon - map.ref_lon) * kMetresPerDegree * cos_degrees(map.ref_lat);
    py = (lat - map.ref_lat) * kMetresPerDegree;
}

bool on_track(const SurveyMap& map, size_t i) {
    const LogRecord& r = map.log[i];
    bool shown = std::isfinite(r.lat) && std::isfinite(r.lon) && std::fabs(r.lat) <= 90 && std::fabs(r.lon) <= 180 &&
                 !(r.lat == 0 && r.lon == 0);
    if (!shown || !map.span_known) return shown;
    double margin = std::max(60.0, 10 * map.step);
    return r.time >= map.span_first - margin && r.time <= map.span_last + margin;
}

std::string clock_text(double seconds) {
    if (!std::isfinite(seconds)) return "--:--:--";
    double in_day = std::fmod(std::floor(seconds), kDay);
    if (in_day < 0) in_day += kDay;
    int s = static_cast<int>(in_day);
    const int parts[3] = {s / 3600, s / 60 % 60, s % 60};
    std::string text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) text += ':';
        text += static_cast<char>('0' + parts[i] / 10);
        text += static_cast<char>('0' + parts[i] % 10);
    }
    return text;
}

void check_survey(SurveyMap& map) {
    for (const LogRecord& r : map.log) map.map_coordinates = map.map_coordinates || r.x != 0 || r.y != 0;
    if (map.log.empty())
        for (const Pick& p : map.picks)
            map.map_coordinates = map.map_coordinates || (p.readable && (p.x != 0 || p.y != 0));
    for (Pick& p : map.picks) check_own(p);
    bool full = map.log.size() >= 2;
    if (full) {
        std::vector<double> times;
        for (const LogRecord& r : map.log) times.push_back(r.time);
        map.step = most_common_step(times);
        Days days;
        for (const LogRecord& r : map.log) {
            double midnight = std::floor(r.time / kDay) * kDay;
            if (days.starts.empty() || days.starts.back() != midnight) days.starts.push_back(midnight);
        }
        for (Pick& p : map.picks) {
            if (!p.readable) continue;
            check_against_log(map, days, p);
            if (p.timed) p.matched_early = matched_too_early(map, p, p.time);
        }
    } else {
        check_by_match_log(map);
        add(map, "parziale", {},
            map.pos_name.empty() ? "Controllo parziale: senza il registro GPS valgono solo la tabella e il registro delle "
                                   "corrispondenze."
                                 : "Controllo parziale: il registro GPS non ha almeno due record leggibili.",
            "Indicare il registro GPS (.pos) per il controllo di ogni riga.");
    }
    for (const Pick& p : map.picks) {
        if (!p.timed) continue;
        map.span_first = map.span_known ? std::min(map.span_first, p.time) : p.time;
        map.span_last = map.span_known ? std::max(map.span_last, p.time) : p.time;
        map.span_known = true;
    }
    place_on_plan(map);
    if (!map.foreign_log.empty())
        add(map, "registroestraneo", {{"riga", integer(map.foreign_line)}},
            format<"Il registro delle corrispondenze %s non corrisponde alla tabella dalla sua riga %ld: non usato.">(
                map.foreign_log.substr(map.foreign_log.find_last_of("/\\") + 1), map.foreign_line),
            "Usare il file .log scritto con questa tabella, o nessuno.");
    find_early_end(map);
    if (full) find_outages(map);
    find_log_faults(map);
    find_doubts(map);
}

const char* doubt_word(Doubt d) {
    switch (d) {
        case Doubt::none: return "";
        case Doubt::unreadable: return "illeggibile";
        case Doubt::not_a_number: return "nonnumerica";
        case Doubt::impossible: return "impossibile";
        case Doubt::outside: return "fuori";
        case Doubt::outage: return "lacuna";
        case Doubt::deviation: return "scarto";
        case Doubt::off_scale: return "fuoriscala";
    }
    return "";
}
