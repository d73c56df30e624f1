// laygps-mappa: a survey the converter has joined, checked pick by pick and put on a map:
// LAYER.geojson and LAYER-traccia.geojson for a GIS, LAYER.kml for Google Earth, and LAYER.html, a
// page to look at, beside the output table.
// Usage: laygps-mappa [--] LAYER [POS [BIN]]   LAYER the output table (LAYER.out, its match log
// LAYER.log, its layer table LAYER.lay and the radar data file LAYER.bin beside it), POS the GPS log
// (without it, LAYER.pos or the one .pos beside the table that fits the survey), BIN the radar data
// file when it is not LAYER.bin; base names or paths, with or without their extensions, which
// place them in any order (files dropped together). Started without arguments it asks for the
// first two, in the converter's manner.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "mappa/geojson.h"
#include "mappa/kml.h"
#include "mappa/page.h"
#include "mappa/pick_places.h"
#include "mappa/pick_table.h"
#include "mappa/read_gps_log.h"
#include "mappa/read_survey.h"
#include "mappa/read_table.h"
#include "mappa/survey_check.h"
#include "mappa/survey_map.h"
#include "os/console_device.h"
#include "os/files.h"
#include "terminal/screen_model.h"
#include "terminal/terminal.h"
#include "textio/format.h"
#include "textio/text_stream.h"

namespace {

constexpr int kStatusInterrupted = 255;
const char* const kLayerExtensions[] = {".out", ".log", ".lay", nullptr};
const char* const kPosExtensions[] = {".pos", nullptr};
const char* const kBinExtensions[] = {".bin", nullptr};

bool asked = false;  // the names were asked for at the console, not given as arguments
TextStream console_in;

// Ends the program: in the dialogue as the converter ends (the cursor below the screen, the
// window kept open where it would close with the program, the terminal restored).
[[noreturn]] void finish(int status) {
    if (asked) {
        terminal_end();
    } else {
        // A file dropped on the program: its window waits for a key too.
        device_finish();
        device_restore();
    }
    process_exit(status);
}

void say(std::string_view text) {
    if (asked) terminal_out(text);
    else device_write(1, text.data(), text.size());
}

void complain(std::string_view text) {
    if (asked) terminal_err(text);
    else device_write(2, text.data(), text.size());
}

// A name as the user's stream may show it: its control bytes as "?" wherever it goes (a line end in
// a name would split the console's line), and on a terminal through the screen's "?" rule too
// (bytes that are not text); elsewhere its other bytes as they are.
std::string shown(const std::string& name, int stream) {
    std::string plain = name;
    for (char& c : plain)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    if (asked || !terminal_stream_is_terminal(stream)) return plain;
    std::string safe;
    screen_safe_text(plain, safe);
    return safe;
}

// The outputs being written, so that an end out of memory leaves none of their temporary files.
std::vector<Output>* writing = nullptr;

// Out of memory anywhere: one message, no file half-replaced, the terminal restored, status 1.
void out_of_memory() {
    static bool ending = false;
    if (!ending) {
        ending = true;
        if (writing) outputs_abandon(*writing);
        static const char message[] = "Memoria insufficiente\n";
        device_write(2, message, sizeof message - 1);
    }
    terminal_give_back();
    process_exit(1);
}

constexpr std::string_view kUsage =
    "uso: laygps-mappa [OPZIONI] [--] STRATI [POS [BIN]]\n"
    "  STRATI  la tabella convertita STRATI.out (con STRATI.log, STRATI.lay e STRATI.bin accanto)\n"
    "  POS     il registro GPS POS.pos, per il controllo di ogni riga; o il registro del ricevitore\n"
    "          (NMEA, GPX, RTK, IGC) con il suo nome intero; senza, STRATI.pos o l'unico .pos\n"
    "          accanto alla tabella che copre le ore delle tracce\n"
    "  BIN     il file dati radar BIN.bin, quando non \xc3\xa8 STRATI.bin\n"
    "I nomi con l'estensione (.out, .lay o .log della tabella, .pos, .bin) vanno in qualunque ordine.\n"
    "Opzioni, il valore dopo uno spazio o dopo =:\n"
    "  --velocita V  la velocit\xc3\xa0 dell'onda in m/ns (pi\xc3\xb9 di 0, al pi\xc3\xb9 0.3): la profondit\xc3\xa0 di ogni\n"
    "                punto, V per il tempo di andata e ritorno diviso 2\n"
    "  --twt NOME    il campo dei tempi di andata e ritorno in ns (senza: il primo che comincia con twt)\n"
    "  --antenna H   l'altezza dell'antenna GPS sul terreno in m (senza: 0), per le quote del suolo e\n"
    "                dello strato\n"
    "  --offset D    l'antenna GPS sta D m davanti a quella radar (negativa: dietro): ogni punto va\n"
    "                dove la traccia GPS era D m prima\n"
    "Scrive STRATI.geojson, STRATI-traccia.geojson, STRATI.kml, STRATI-controlli.csv,\n"
    "STRATI-punti.csv (con i tipi delle colonne nei loro .csvt) e STRATI.html.\n";

// A typed or dropped name without the blanks and the quotes around it (what Windows types when a
// file is dropped on the window).
std::string bare(std::string name) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!name.empty() && blank(name.back())) name.pop_back();
    size_t from = 0;
    while (from < name.size() && blank(name[from])) ++from;
    name.erase(0, from);
    if (name.size() >= 2 && ((name.front() == '"' && name.back() == '"') || (name.front() == '\'' && name.back() == '\'')))
        name = name.substr(1, name.size() - 2);
    return name;
}

template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
void say(const A&... a) {
    say(format<F>(a...));
}

template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
void complain(const A&... a) {
    complain(format<F>(a...));
}

// One typed line, without its line end.
std::string read_answer() {
    std::string line;
    for (;;) {
        int c = ts_getc(console_in);
        if (console_in.interrupted || terminal_interrupted()) finish(kStatusInterrupted);
        if (c == END_OF_DATA || c == '\n') return line;
        line.push_back(static_cast<char>(c));
    }
}

[[noreturn]] void table_missing(const std::string& name) {
    if (file_name_taken(name)) complain<"%s non \xc3\xa8 un file che si possa leggere\n">(shown(name, 2));
    else complain<"Impossibile aprire il file %s\n">(shown(name, 2));
    finish(1);
}

std::string velocity_fault(const std::string& text, double& v);
std::string antenna_fault(const std::string& text, double& h);

// A number asked for, again until it is good; Enter (or the end of the input) gives none.
void ask_number(std::string_view question, std::string (*fault_of)(const std::string&, double&), double& value,
                bool& given) {
    for (;;) {
        say(question);
        const std::string answer = bare(read_answer());
        if (answer.empty()) return;
        const std::string fault = fault_of(answer, value);
        if (fault.empty()) {
            given = true;
            return;
        }
        complain<"%s\n">(shown(fault, 2));
    }
}

void ask(std::string& layer, std::string& pos, PickOptions& options) {
    ts_set_console_fill(terminal_fill);
    ts_open_fd(console_in, SourceKind::console, 0);
    terminal_clear();
    say("        Mappa di un profilo convertito\n\n");
    say("nome file *.out (senza estensione): ");
    layer = read_answer();
    // The table first: no second question for a name that leads nowhere.
    const std::string out = without_extension(bare(layer), kLayerExtensions) + ".out";
    if (int fd = file_open_read(out); fd != kNoFile) file_close(fd);
    else table_missing(out);
    say("nome file *.pos (senza estensione, Invio per nessuno): ");
    pos = read_answer();
    ask_number("velocit\xc3\xa0 dell'onda in m/ns (Invio per nessuna): ", velocity_fault, options.velocity,
               options.velocity_given);
    ask_number("altezza dell'antenna GPS sul terreno in m (Invio per nessuna): ", antenna_fault, options.antenna,
               options.antenna_given);
}

// What a name given as an argument names by its extension, in any case: the table (.out, .lay, and
// .log where the .out of its name is there: else it may be a receiver's log), the GPS log (.pos),
// the radar data file (.bin); or, with any other, what its place says.
enum class Role { table, pos, bin, place };

bool ends_in(const std::string& name, std::string_view extension) {
    if (name.size() <= extension.size()) return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        char c = name[name.size() - extension.size() + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != extension[i]) return false;
    }
    return true;
}

Role role_of(const std::string& name) {
    if (ends_in(name, ".out") || ends_in(name, ".lay")) return Role::table;
    if (ends_in(name, ".log") && file_name_taken(name.substr(0, name.size() - 4) + ".out")) return Role::table;
    if (ends_in(name, ".pos")) return Role::pos;
    if (ends_in(name, ".bin")) return Role::bin;
    return Role::place;
}

// The names given as arguments in their places, LAYER, POS and BIN: each name with one of the
// extensions of role_of in its own, whatever the order (a drop on the program brings them in any),
// the table's files naming one table; the others in the places left, in that order. False when
// they cannot be placed, with why ("" for too many names).
bool place_names(const std::vector<std::string>& args, std::string& layer, std::string& pos, std::string& bin,
                 std::string& why) {
    std::string* place[3] = {&layer, &pos, &bin};
    std::string given[3];  // the name that took each place
    bool taken[3] = {};
    static const char* const kTwo[3] = {"due tabelle", "due registri GPS", "due file radar"};
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        const std::string name = bare(a);
        const Role role = role_of(name);
        if (role == Role::place) {
            rest.push_back(name);
            continue;
        }
        const int k = role == Role::table ? 0 : role == Role::pos ? 1 : 2;
        // The GPS log's name stays whole: POS.pos first, then the name itself, is looked for.
        const std::string value = k == 1 ? name : name.substr(0, name.size() - 4);
        if (taken[k] && *place[k] != value) {
            why = format<"%s: %s e %s">(kTwo[k], shown(given[k], 2), shown(name, 2));
            return false;
        }
        taken[k] = true;
        given[k] = name;
        *place[k] = value;
    }
    int k = 0;
    for (const std::string& name : rest) {
        while (k < 3 && taken[k]) ++k;
        if (k == 3) return false;
        *place[k] = k == 0 ? without_extension(name, kLayerExtensions) : k == 2 ? without_extension(name, kBinExtensions) : name;
        taken[k++] = true;
    }
    if (!taken[0]) {
        why = "manca la tabella STRATI.out";
        return false;
    }
    return true;
}

std::vector<std::string> written;  // the files put in place, in their order

// A count with its noun: "1 riga", "2 righe".
std::string counted(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The kinds of the findings, each once, in their order: " (lacuna, scarti)", or nothing.
std::string finding_words(const SurveyMap& map) {
    std::vector<std::string_view> kinds;
    for (const Finding& f : map.findings)
        if (std::find(kinds.begin(), kinds.end(), f.tipo) == kinds.end()) kinds.push_back(f.tipo);
    std::string text;
    for (std::string_view k : kinds) text += std::string(text.empty() ? " (" : ", ") + std::string(k);
    return text.empty() ? text : text + ")";
}

// An interrupt (Ctrl-C, a termination request, a closed window) ends the run at once, wherever it
// is: no temporary file left, the terminal restored, the converter's status for an interruption.
void end_if_interrupted() {
    if (!terminal_interrupted()) return;
    if (writing) outputs_abandon(*writing);
    finish(kStatusInterrupted);
}

// Writes the files of the survey: the GeoJSON and the KML a line at a time, in a second pass over
// the table and its match log, straight into their temporary files; the track and the page from
// what is held; then all renamed into place, the page last. False, with the message given, when a
// file could not be written.
// The outputs' temporary files, in their order; false, with the name in failed, when one cannot be
// made.
bool open_outputs(std::vector<Output>& outputs, const std::vector<std::string>& paths, std::string& failed) {
    for (const std::string& path : paths) {
        outputs.emplace_back();
        if (!output_open(outputs.back(), path)) {
            failed = path;
            return false;
        }
    }
    return true;
}

// The GeoJSON's features and the KML's placemarks, a line of the table at a time, in the second
// pass, which takes the texts alone (the first took all that the match log says).
bool write_lines(const SurveyMap& map, Output& geojson, Output& kml, Output& points) {
    TableReader r;
    TableLine t;
    PropertyNames names;
    if (!table_open(r, map, false)) return false;
    const std::vector<std::string> layers = pick_table_layers(map);
    // Straight into the files' buffers.
    FormatSink feature = output_window(geojson), placemark = output_window(kml), row = output_window(points);
    auto writing = [&] { return !geojson.stream.error && !kml.stream.error && !points.stream.error; };
    for (size_t i = 0; writing() && i < map.picks.size() && table_texts(r, t, map.picks[i]); ++i) {
        const Pick& p = map.picks[i];
        const PickValues v = values_of(map, p, twt_of(map, t));
        geojson_feature(feature, map, t, p, v, i == 0, names);
        kml_placemark(placemark, map, t, p, v);
        pick_table_row(row, map, layers, p, v, {});
    }
    table_close(r);
    const bool geojson_ok = output_window_done(geojson, feature), kml_ok = output_window_done(kml, placemark);
    return output_window_done(points, row) && geojson_ok && kml_ok;
}

// Says why the files were not written, and which were replaced all the same.
void complain_of_outputs(const std::vector<Output>& outputs, const std::string& failed,
                         const std::vector<std::string>& replaced) {
    if (!outputs.empty() && outputs.back().in_the_way)
        complain<"Al posto del file temporaneo %s c'\xc3\xa8 una cartella, un collegamento o un dispositivo: lasciato "
                 "com'\xc3\xa8\n">(shown(outputs.back().part, 2));
    else
        complain<"Errore di scrittura del file %s\n">(shown(failed, 2));
    for (const std::string& f : replaced) complain<"gi\xc3\xa0 sostituito: %s\n">(shown(f, 2));
    if (replaced.empty()) complain("nessun file sostituito\n");
}

bool write_files(const SurveyMap& map, const std::string& layer, const std::string& title) {
    static std::vector<Output> outputs;
    outputs.clear();
    outputs.reserve(8);
    writing = &outputs;
    const std::string track = track_geojson_text(map);
    std::vector<std::string> paths = {layer + ".geojson",      layer + "-traccia.geojson", layer + ".kml",
                                      layer + "-controlli.csv", layer + "-controlli.csvt",  layer + "-punti.csv",
                                      layer + "-punti.csvt",    layer + ".html"};
    if (track.empty()) paths.erase(paths.begin() + 1);
    std::string failed;
    std::vector<std::string> replaced;
    bool ok = open_outputs(outputs, paths, failed);
    if (ok) {
        const size_t n = paths.size();
        Output &geojson = outputs.front(), &kml = outputs[n - 6], &csv = outputs[n - 5], &csvt = outputs[n - 4];
        Output &points = outputs[n - 3], &points_types = outputs[n - 2];
        ok = output_write(geojson, geojson_begin(map)) && output_write(kml, kml_begin(map, title)) &&
             output_write(points, pick_table_header(false)) && write_lines(map, geojson, kml, points) &&
             output_write(geojson, geojson_end()) && output_write(kml, kml_end(map)) &&
             (track.empty() || output_write(outputs[1], track)) && output_write(csv, findings_csv_text(map)) &&
             output_write(csvt, findings_csvt_text(map)) && output_write(points_types, pick_table_types(false)) &&
             output_write(outputs.back(), page_text(map, title));
        if (!ok) failed = geojson.path;
        ok = ok && outputs_finish(outputs, failed, replaced);
    }
    if (!ok) {
        outputs_abandon(outputs);
        complain_of_outputs(outputs, failed, replaced);
    }
    writing = nullptr;
    if (ok) written = replaced;
    return ok;
}


// The options that take a value, as laygps-pos's do: --NAME VALUE or --NAME=VALUE.
bool is_option(const std::string& name) {
    return name == "--velocita" || name == "--twt" || name == "--antenna" || name == "--offset";
}

// A wrong option or value: what is wrong, then the usage, status 2.
[[noreturn]] void usage_error(const std::string& why) {
    const std::string text = "laygps-mappa: " + shown(why, 2) + "\n";
    device_write(2, text.data(), text.size());
    device_write(2, kUsage.data(), kUsage.size());
    process_exit(2);
}

// A number of metres or metres per nanosecond as typed: a plain decimal, its point a dot or a comma.
bool typed_number(std::string text, double& value) {
    if (std::count(text.begin(), text.end(), ',') == 1 && text.find('.') == std::string::npos)
        text[text.find(',')] = '.';
    return plain_decimal(text, value);
}

// The checks of the values, shared by the options and the dialogue: "" when good, else why not.
std::string velocity_fault(const std::string& text, double& v) {
    if (typed_number(text, v) && v > 0 && v <= 0.3) return "";
    return "velocit\xc3\xa0 non valida: " + text + " (in m/ns, pi\xc3\xb9 di 0 e al pi\xc3\xb9 0.3, per esempio 0.1)";
}
std::string antenna_fault(const std::string& text, double& h) {
    if (typed_number(text, h) && h >= 0 && h <= 100) return "";
    return "altezza dell'antenna non valida: " + text + " (in m sul terreno, da 0 a 100, per esempio 1.5)";
}

void take_option(PickOptions& o, const std::string& name, const std::string& value) {
    std::string fault;
    if (name == "--velocita") {
        fault = velocity_fault(value, o.velocity);
        o.velocity_given = true;
    } else if (name == "--twt") {
        if (value.empty()) fault = "manca il nome del campo di --twt";
        o.twt_name = value;
    } else if (name == "--antenna") {
        fault = antenna_fault(value, o.antenna);
        o.antenna_given = true;
    } else if (name == "--offset") {
        if (!typed_number(value, o.offset) || !(std::fabs(o.offset) <= 1000))
            fault = "distanza non valida per --offset: " + value + " (in m, da -1000 a 1000: positiva se l'antenna GPS "
                    "sta davanti a quella radar)";
        o.offset_given = true;
    } else {
        fault = "opzione sconosciuta: " + name;
    }
    if (!fault.empty()) usage_error(fault);
}


// A velocity without the two-way times to multiply: the header's fields named, status 2.
[[noreturn]] void no_twt_field(const SurveyMap& map) {
    std::string fields;
    for (const std::string& f : every_field(map.header)) fields += (fields.empty() ? "" : ", ") + f;
    if (map.options.twt_name.empty())
        complain<"laygps-mappa: --velocita senza i tempi di andata e ritorno: nessun campo dell'intestazione di %s "
                 "comincia con twt (--twt NOME per dirlo); i campi sono: %s\n">(shown(map.out_name, 2), shown(fields, 2));
    else
        complain<"laygps-mappa: --twt %s: nessun campo dell'intestazione di %s si chiama cos\xc3\xac; i campi sono: %s\n">(
            shown(map.options.twt_name, 2), shown(map.out_name, 2), shown(fields, 2));
    finish(2);
}

}  // namespace

int main(int argc, char** argv) {
    process_start();
    std::set_new_handler(out_of_memory);
    std::vector<std::string> all = process_arguments(argc, argv), args;
    PickOptions chosen;
    bool options = true;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& a = all[i];
        if (options && a == "--") { options = false; continue; }
        if (options && (a == "--help" || a == "-h" || argument_asks_for_help(a))) {
            device_write(1, kUsage.data(), kUsage.size());
            process_exit(0);
        }
        if (options && a.size() > 1 && a[0] == '-') {
            std::string name = a, value;
            const size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            } else if (i + 1 < all.size() && is_option(name)) {
                value = all[++i];
            } else if (is_option(name)) {
                usage_error("manca il valore di " + name);
            }
            take_option(chosen, name, value);
            continue;
        }
        args.push_back(a);
    }
    asked = all.empty();
    terminal_start(true);
    stop_if_interrupted = end_if_interrupted;
    std::string layer, pos, bin, why;
    if (args.empty() && !asked) {
        complain(kUsage);
        finish(2);
    }
    if (asked) {
        ask(layer, pos, chosen);
        layer = without_extension(bare(layer), kLayerExtensions);
    } else if (!place_names(args, layer, pos, bin, why)) {
        if (!why.empty()) complain<"laygps-mappa: %s\n">(why);
        complain(kUsage);
        finish(2);
    }
    pos = bare(pos);
    if (!pos.empty()) pos = without_extension(pos, kPosExtensions);

    SurveyMap map;
    map.options = chosen;
    std::string missing;
    if (!read_survey(layer, pos, bin, map, missing)) table_missing(missing);
    if (map.options.velocity_given && map.twt_field < 0) no_twt_field(map);
    // No GPS log named on the command line (at the question, Enter means none): the one beside the
    // table, read as if named.
    if (pos.empty() && !asked) {
        pos = without_extension(find_gps_log(layer, map), kPosExtensions);
        if (!pos.empty()) read_named_log(pos, map);
    }
    if (!map.foreign_log.empty())
        complain<"Il registro delle corrispondenze %s non corrisponde alla tabella dalla sua riga %ld: non usato\n">(
            shown(map.foreign_log, 2), map.foreign_line);
    check_survey(map);
    choose_zone(map);
    build_track(map);
    move_picks(map);
    const std::string title = base_name(layer);
    if (!write_files(map, layer, title)) finish(1);
    say(asked ? "\nscritti" : "scritti");
    for (size_t i = 0; i < written.size(); ++i)
        say<"%s %s">(i == 0 ? "" : i + 1 == written.size() ? " e" : ",", shown(written[i], 1));
    say("\n");
    int64_t placed = 0, doubtful = 0;
    for (const Pick& p : map.picks) {
        placed += p.placed;
        doubtful += p.doubt != Doubt::none;
    }
    say<"%s sulla mappa, %ld %s, %ld senza una posizione valida\n">(
        counted(placed, "riga", "righe"), map.unreadable, map.unreadable == 1 ? "illeggibile" : "illeggibili",
        map.without_position);
    if (!map.radar.name.empty()) say<"file dati radar: %s\n">(shown(map.radar.name, 1));
    if (!map.pos_taken.empty()) say<"registro GPS non indicato: %s\n">(shown(map.pos_taken, 1));
    if (!map.pos_none.empty()) say<"registro GPS non indicato: %s\n">(shown(map.pos_none, 1));
    // The GPS log named, unless a receiver's log stood in its place (named below).
    if (!pos.empty() && !map.truth_in_place) {
        if (!map.pos_name.empty())
            say<"registro GPS: %ld record da %s\n">(static_cast<int64_t>(map.log.size()), shown(map.pos_name, 1));
        else if (map.truth_kind != LogKind::unknown && file_name_taken(pos + ".pos"))  // a receiver's log as POS.pos
            say<"%s.pos: n\xc3\xa9 un registro GPS n\xc3\xa9 un registro del ricevitore che si possa leggere\n">(shown(pos, 1));
        else if (file_name_taken(pos + ".pos"))
            say<"registro GPS %s.pos: non \xc3\xa8 un file che si possa leggere\n">(shown(pos, 1));
        else if (file_name_taken(pos))
            say<"%s: n\xc3\xa9 un registro GPS n\xc3\xa9 un registro del ricevitore che si possa leggere\n">(shown(pos, 1));
        else
            say<"registro GPS %s.pos non trovato\n">(shown(pos, 1));
    }
    if (!map.truth_name.empty())
        say<"registro del ricevitore: %s da %s\n">(
            counted(static_cast<int64_t>(map.truth_times.size()), "posizione", "posizioni"), shown(map.truth_name, 1));
    if (!map.have_log && map.foreign_log.empty()) say<"nessun registro delle corrispondenze %s.log\n">(shown(layer, 1));
    say<"controllo%s: %s, %s%s\n">(map.log.size() >= 2 ? "" : " parziale",
                                  counted(doubtful, "riga dubbia", "righe dubbie"),
                                  counted(static_cast<int64_t>(map.findings.size()), "osservazione", "osservazioni"),
                                  finding_words(map));
    say<"Aprire %s nel browser.\n">(shown(written.back(), 1));
    finish(0);
}
