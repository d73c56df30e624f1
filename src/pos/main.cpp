// laygps-pos: a receiver's own log (NMEA 0183, GPX, RTK solution text, IGC, or a .pos to repair)
// made into a GPS log that the converter's method reads right, with a report beside it.
// Usage: laygps-pos [options] [--] LOG [OUT.pos]
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "formats/radar_file.h"
#include "formats/radar_stamps.h"
#include "gnss/text_fields.h"
#include "os/console_device.h"
#include "os/files.h"
#include "pos/pos_job.h"
#include "terminal/screen_model.h"
#include "terminal/terminal.h"
#include "textio/format.h"
#include "textio/text_stream.h"

namespace {

constexpr int kStatusUsage = 2, kStatusInterrupted = 255;
constexpr size_t kConverterNameLimit = 11;

constexpr std::string_view kUsage =
    "uso: laygps-pos [opzioni] [--] REGISTRO [USCITA.pos]\n"
    "  REGISTRO  il registro del ricevitore: NMEA 0183, GPX, soluzione RTK in testo, IGC, o un file .pos da riparare\n"
    "  USCITA    il registro GPS per il convertitore (se non dato, il nome del registro fino a 11 caratteri,\n"
    "            con .pos; obbligatorio per un .pos)\n"
    "opzioni:\n"
    "  --fuso ZONA          il fuso UTM, per esempio 32N (altrimenti quello della posizione di mezzo)\n"
    "  --scarto +HH:MM[:SS] aggiunto alle ore del registro, per portarle sull'orologio del radar\n"
    "                       (da -12 a +14 ore; anche +H o +H:MM)\n"
    "  --qualita Q          le posizioni tenute: rtk, float, dgps o gps (ognuna con le migliori; gps: tutte)\n"
    "  --colma S            colma le lacune fino a S secondi (600)\n"
    "  --data GG/MM/AAAA    la data di un registro che non ne ha\n"
    "  --giorno GG/MM/AAAA  tiene le posizioni di quel giorno (sull'orologio del radar), per un registro di pi\xc3\xb9 giorni\n"
    "  --radar FILE.bin     controlla l'ora della traccia 0 del radar contro il registro, e scrive l'avvio\n"
    "                       che serve al convertitore quando il registro comincia poco dopo il radar\n"
    "                       (anche: laygps-pos REGISTRO FILE.bin)\n"
    "  --lungbin N          la lunghezza delle tracce del radar (altrimenti quella con cui le ore vanno in ordine)\n"
    "Scrive USCITA.pos e il resoconto USCITA-pos.txt; nel convertitore dare poi un passo GPS di 1.\n";

// What a double click (the program alone on a console of its own, no log given) adds to the usage.
constexpr std::string_view kDropped =
    "\n"
    "Trascinare il registro del ricevitore sull'icona di laygps-pos: il .pos e il\n"
    "resoconto compaiono accanto al registro. Trascinando insieme il registro e il\n"
    "file .bin del rilievo, il registro \xc3\xa8 controllato anche contro l'ora della\n"
    "traccia 0 del radar, e l'avvio scritto se serve (come con --radar).\n";

// Set once terminal_start has run. Usage errors come earlier, and finish then leaves the console
// alone.
bool started = false;

void finish(int status) {
    if (started) {
        device_finish();
        device_restore();
    }
    process_exit(status);
}

// A text for the console: on a terminal through the screen's "?" rule, elsewhere its bytes.
void say_on(int stream, std::string_view text) {
    if (terminal_stream_is_terminal(stream)) {
        std::string safe;
        screen_safe_text(text, safe);
        device_write(stream, safe.data(), safe.size());
    } else {
        device_write(stream, text.data(), text.size());
    }
}

[[noreturn]] void fail(std::string_view message, int status = 1) {
    say_on(2, message);
    finish(status);
    // Keeps the promise of [[noreturn]] whatever finish does.
    for (;;) {}
}

[[noreturn]] void usage_error(std::string_view what) {
    say_on(2, std::string("laygps-pos: ") + std::string(what) + "\n");
    say_on(2, kUsage);
    finish(kStatusUsage);
    for (;;) {}
}

// Started alone on a console of its own with no log (a double click): the usage and how a log is
// given to the program, the window kept open until a key is pressed.
[[noreturn]] void show_how_to_start() {
    terminal_start(true);
    started = true;
    say_on(1, kUsage);
    say_on(1, kDropped);
    finish(kStatusUsage);
    for (;;) {}
}

// The files being written and their streams, removed on any way out that does not finish: each
// closed first, as an open file cannot be removed on every system.
std::string parts[2];
OutStream outs[2];

void abandon() {
    for (int i = 0; i < 2; ++i) {
        if (outs[i].fd >= 0) file_close(outs[i].fd);
        outs[i].fd = -1;
        if (!parts[i].empty()) file_remove(parts[i]), parts[i].clear();
    }
}

// The new-handler. operator new tries again whenever its handler returns, so this one has to end
// the program. If the clean-up itself runs out of memory, the handler is entered a second time,
// and ending sends it straight to restoring the console and leaving.
void out_of_memory() {
    static bool ending = false;
    if (!ending) {
        ending = true;
        abandon();
        static const char message[] = "Memoria insufficiente\n";
        // Written from a static array, with no string built, since memory is gone; the size leaves
        // out the closing NUL.
        device_write(2, message, sizeof message - 1);
    }
    device_restore();
    process_exit(1);
}

// Whether a name ends with an extension of four bytes (".pos"), in any case.
bool ends_with(const std::string& s, const char* extension) {
    if (s.size() < 4) return false;
    std::string e = s.substr(s.size() - 4);
    for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return e == extension;
}

bool ends_with_pos(const std::string& s) { return ends_with(s, ".pos"); }

size_t name_start(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// The log's name less its extension.
std::string base_of(const std::string& path) {
    size_t from = name_start(path), dot = path.rfind('.');
    // A dot counts only inside the name and not as its first character: "a/log.nmea" gives
    // "a/log", while "dir.d/log" and ".nmea" stay whole.
    return dot == std::string::npos || dot < from || dot == from ? path : path.substr(0, dot);
}

void take_option(PosJob& job, const std::string& name, const std::string& value) {
    int n;
    if (name == "--fuso") {
        if (!utm_zone_of_text(value.c_str(), job.zone)) usage_error("fuso non valido: " + value + " (per esempio 32N o 33S)");
        job.zone_forced = true;
    } else if (name == "--scarto") {
        if (!clock_shift_of(value, job.shift))
            usage_error("scarto non valido: " + value + " (il segno e le ore, da -12 a +14, per esempio +1, +01:00 o -05:30:00)");
    } else if (name == "--qualita") {
        if (!quality_of_word(value.c_str(), job.least)) usage_error("qualit\xc3\xa0 non valida: " + value + " (rtk, float, dgps o gps)");
    } else if (name == "--colma") {
        if (!small_integer(value, n) || n > kMostBridge) usage_error("secondi non validi per --colma: " + value + " (da 0 a 864000)");
        job.bridge = n * kMicro;
    } else if (name == "--data") {
        if (!date_of_text(value, DateForm::dmy, job.date_day) || job.date_day < days_from_civil(1980, 1, 6))
            usage_error("data non valida: " + value + " (GG/MM/AAAA, dal 06/01/1980, quando comincia il tempo GPS)");
        job.date_given = true;
    } else if (name == "--giorno") {
        if (!date_of_text(value, DateForm::dmy, job.day_kept)) usage_error("giorno non valido: " + value + " (GG/MM/AAAA)");
        job.day_given = true;
    } else if (name == "--radar") {
        job.radar_name = value;
    } else if (name == "--lungbin") {
        if (!small_integer(value, n) || n > 32767) usage_error("lunghezza non valida per --lungbin: " + value);
        job.lungbin = n;
        job.lungbin_given = true;
    } else {
        usage_error("opzione sconosciuta: " + name);
    }
}

// Trace 0's stamp, read where the converter reads it; without --lungbin, the trace lengths whose
// stamps run in order, by laygps-mappa's rule (the one of them becomes the length).
void read_radar(PosJob& job) {
    int fd = file_open_read(job.radar_name);
    if (fd == kNoFile) fail(format<"Impossibile aprire il file radar %s\n">(job.radar_name));
    if (!job.lungbin_given) {
        const int64_t size = file_size(fd);
        for (int length : kTraceLengths)
            if (runs_in_order(fd, size, length)) job.ordered_lengths.push_back(length);
        if (job.ordered_lengths.size() == 1) job.lungbin = job.ordered_lengths[0];
    }
    unsigned char bytes[4] = {};
    long got = file_read_at(fd, bytes, 4, stamp_offset(static_cast<int16_t>(job.lungbin), 0));
    file_close(fd);
    if (got < 0) fail(format<"Errore di lettura del file %s\n">(job.radar_name));
    if (got < 4) fail(format<"%s: il file radar non ha la traccia 0\n">(job.radar_name));
    for (int i = 0; i < 4; ++i) job.stamp[i] = static_cast<int8_t>(bytes[i]);
    job.radar_read = true;
}

// The folder a path names its file in, as written ("." for none).
std::string folder_of(const std::string& path) {
    size_t from = name_start(path);
    if (from == 0) return ".";
    return path.substr(0, from == 1 ? 1 : from - 1);
}

// Creates the temporary file of an output, open in outs[slot]; when it cannot be made, ends the
// run with nothing written and the cause named: a stale file there that cannot be removed,
// something else in its place, or a folder that is not there.
void open_part(int slot, const std::string& path) {
    parts[slot] = path + ".part";
    bool in_the_way;
    int fd = file_create_temporary(parts[slot], in_the_way);
    if (fd == kNoFile) {
        const std::string part = parts[slot];
        parts[slot].clear();
        abandon();
        if (in_the_way) {
            int stale = file_open_read(part);
            if (stale != kNoFile) {
                file_close(stale);
                fail(format<"Il file temporaneo %s, rimasto da un'esecuzione precedente, non si pu\xc3\xb2 togliere (di sola lettura, "
                            "o aperto da un altro programma): toglierlo a mano, o dare un altro nome di uscita\n">(part));
            }
            fail(format<"Al posto del file temporaneo %s c'\xc3\xa8 una cartella, un collegamento o un dispositivo: "
                        "lasciato com'\xc3\xa8\n">(part));
        }
        const std::string folder = folder_of(path);
        if (!file_name_taken(folder))
            fail(format<"La cartella %s non c'\xc3\xa8: crearla, o dare un nome di uscita in una cartella che c'\xc3\xa8 (%s)\n">(folder,
                                                                                                                      path));
        fail(format<"Errore di scrittura del file %s\n">(path));
    }
    os_open_fd(outs[slot], fd, parts[slot], true);
}

// Reads the options into the job and gives the names: the log, and OUT if given. A wrong option
// or name ends the run with the usage.
std::vector<std::string> read_arguments(PosJob& job, const std::vector<std::string>& all) {
    std::vector<std::string> names;
    bool options = true;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& a = all[i];
        if (options && a == "--") { options = false; continue; }
        if (options && (a == "--help" || a == "-h" || argument_asks_for_help(a))) {
            device_write(1, kUsage.data(), kUsage.size());
            process_exit(0);
        }
        if (options && a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
            std::string name = a, value;
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            } else if (i + 1 < all.size()) {
                value = all[++i];
            } else {
                usage_error("manca il valore di " + a);
            }
            take_option(job, name, value);
            continue;
        }
        names.push_back(a);
    }
    if (names.empty() && device_window_closes_with_program()) show_how_to_start();
    if (names.empty() || names.size() > 2) usage_error(names.empty() ? "manca il registro" : "troppi nomi");
    // A log dropped together with a radar data file: the .bin is --radar's.
    if (names.size() == 2 && ends_with(names[0], ".bin") != ends_with(names[1], ".bin")) {
        if (!job.radar_name.empty()) usage_error("due file radar: --radar " + job.radar_name + " e " + names[ends_with(names[1], ".bin")]);
        const size_t bin = ends_with(names[1], ".bin");
        job.radar_name = names[bin];
        names.erase(names.begin() + static_cast<long>(bin));
    }
    return names;
}

// A base name the converter takes: at most kConverterNameLimit bytes, cut between characters.
std::string converter_base(const std::string& base) {
    if (base.size() <= kConverterNameLimit) return base;
    size_t cut = kConverterNameLimit;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    return base.substr(0, cut);
}

// The names of the outputs: OUT as given, with .pos added where it lacks it, or else the log's
// base name cut to what the converter takes, in the log's folder; the report beside the .pos.
void name_outputs(PosJob& job, const std::vector<std::string>& names) {
    job.log_name = names[0];
    job.out_given = names.size() == 2;
    if (job.out_given) {
        job.out_name = names[1];
    } else {
        const std::string base = base_of(job.log_name);
        const size_t from = name_start(base);
        const std::string cut = converter_base(base.substr(from));
        job.out_cut = cut.size() < base.size() - from;
        job.out_name = base.substr(0, from) + cut + ".pos";
    }
    if (!ends_with_pos(job.out_name)) job.out_name += ".pos";
    const std::string out_base = job.out_name.substr(0, job.out_name.size() - 4);
    job.report_name = out_base + "-pos.txt";
    const std::string out_file = job.out_name.substr(name_start(job.out_name));
    if (job.out_cut)
        job.notes.push_back(format<"il file di uscita \xc3\xa8 %s: il nome del registro accorciato agli 11 caratteri che il "
                                   "convertitore accetta">(out_file));
    else if (out_base.size() - name_start(out_base) > kConverterNameLimit)
        job.notes.push_back(format<"il nome %s supera gli 11 caratteri che il convertitore accetta: rinominarlo prima di convertire">(
            out_file));
}

// The source that the first line of a .pos written by laygps-pos names; "" when the file is not
// there or is not one.
std::string source_of_pos(const std::string& name) {
    int fd = file_open_read(name);
    if (fd == kNoFile) return "";
    char head[4096];
    long got = file_read(fd, head, sizeof head);
    file_close(fd);
    if (got <= 0) return "";
    std::string_view line(head, static_cast<size_t>(got));
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    PosHeader h = pos_header_of(line);
    return h.ours ? h.source : "";
}

// Refuses, before anything is made, the names that would lose a file: an output that is the log
// itself; a log named as a temporary output, which would be taken for a stale one and removed; a
// .pos named by default that laygps-pos made from another log.
void check_names(const PosJob& job) {
    for (const std::string& o : {job.out_name, job.report_name})
        if (file_same(job.log_name, o))
            fail(format<"%s: \xc3\xa8 il registro stesso, che non si sovrascrive: dare un altro nome di uscita\n">(o));
    for (const std::string& o : {job.out_name, job.report_name})
        if (job.log_name == o + ".part" || file_same(job.log_name, o + ".part"))
            fail(format<"%s: il registro ha il nome del file temporaneo di %s, che laygps-pos toglierebbe: rinominarlo, o dare un altro "
                        "nome di uscita\n">(job.log_name, o));
    if (job.out_given) return;
    const std::string log_file = job.log_name.substr(name_start(job.log_name));
    const std::string made_from = source_of_pos(job.out_name);
    PosHeader ours;
    ours.source = log_file;
    if (!made_from.empty() && made_from != pos_header_of(pos_header_text(ours)).source)
        fail(format<"%s: c'\xc3\xa8 gi\xc3\xa0, fatto da laygps-pos dal registro %s, non da %s: dare il nome di uscita "
                    "(laygps-pos %s NUOVO.pos)\n">(job.out_name, made_from, log_file, job.log_name));
}

// Ends the run with nothing left behind when an interrupt has come.
void stop_if_interrupted() {
    if (!terminal_interrupted()) return;
    abandon();
    fail("Interrotto: nessun file scritto\n", kStatusInterrupted);
}

// Writes the .pos and the report into their temporary files and puts them in place, the .pos
// first; on any failure neither is left.
void write_outputs(PosJob& job) {
    OutStream &pos = outs[0], &report = outs[1];
    open_part(0, job.out_name);
    open_part(1, job.report_name);
    char zone[4] = "";
    if (job.project) utm_zone_text(job.zone, zone);
    PosHeader header;
    header.zone = zone;
    header.shift = clock_shift_text(job.shift);
    if (job.date_given && !job.dated_by_log) header.date = date_text(job.date_day);
    if (job.day_given) header.day = date_text(job.day_kept);
    if (job.lead.what == LeadIn::written)
        header.lead_in = clock_text_of(job.lead.from * kMicro) + "-" + clock_text_of(job.lead.to * kMicro);
    header.height = job.height;
    // The least quality kept, so that a reader of the receiver's log keeps the fixes this log kept.
    if (job.least != Quality::gps) header.quality = quality_word(job.least);
    header.source = job.log_name.substr(name_start(job.log_name));
    os_write(pos, pos_header_text(header) + "\n");
    std::string message;
    const bool written = write_records(job, pos, message);
    stop_if_interrupted();
    if (!written) {
        abandon();
        fail(message);
    }
    if (device_window_closes_with_program())
        job.notes.push_back("per ripetere con altre opzioni, da un prompt dei comandi nella cartella del registro: "
                            "laygps-pos [opzioni] REGISTRO [USCITA.pos] (laygps-pos --help le elenca)");
    // The report opens with a byte-order mark, as the map's findings table does, so that a Windows
    // editor reads its accents as UTF-8.
    os_write(report, "\xEF\xBB\xBF");
    for (const std::string& line : report_lines(job, true)) os_write(report, line + "\n");
    bool ok_pos = os_close(pos), ok_report = os_close(report);
    if (!ok_pos || !ok_report) {
        abandon();
        fail(format<"Errore di scrittura del file %s\n">(ok_pos ? job.report_name : job.out_name));
    }
    if (!file_replace(parts[0], job.out_name)) {
        abandon();
        fail(format<"Errore di scrittura del file %s\n">(job.out_name));
    }
    parts[0].clear();
    if (!file_replace(parts[1], job.report_name)) {
        abandon();
        fail(format<"Errore di scrittura del file %s (%s \xc3\xa8 scritto)\n">(job.report_name, job.out_name));
    }
    parts[1].clear();
}

// The console's summary: the report with the outages cut short, ending, as the report does, on
// the GPS step to give.
void show_summary(const PosJob& job) {
    std::vector<std::string> lines = report_lines(job, false);
    lines.insert(lines.end() - 1, format<"Resoconto completo in %s">(job.report_name));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    say_on(1, text);
}

}  // namespace

int main(int argc, char** argv) {
    process_start();
    std::set_new_handler(out_of_memory);
    static PosJob job;
    const std::vector<std::string> names = read_arguments(job, process_arguments(argc, argv));
    terminal_start(true);
    started = true;
    name_outputs(job, names);
    if (!log_open(job.reader, job.log_name))
        fail(format<"Impossibile aprire il file %s: non c'\xc3\xa8, non si pu\xc3\xb2 leggere, o non \xc3\xa8 un file\n">(job.log_name));
    check_names(job);
    if (!job.radar_name.empty()) read_radar(job);
    std::string message;
    const bool surveyed = survey_log(job, message);
    stop_if_interrupted();
    if (!surveyed) fail(message);
    write_outputs(job);
    show_summary(job);
    finish(0);
}
