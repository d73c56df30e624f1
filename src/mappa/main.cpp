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
#include "mappa/layer_surfaces.h"
#include "mappa/page.h"
#include "mappa/pick_places.h"
#include "mappa/pick_table.h"
#include "mappa/read_gps_log.h"
#include "mappa/read_survey.h"
#include "mappa/read_table.h"
#include "mappa/site_page.h"
#include "mappa/surface/esri_grid.h"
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
bool started = false;  // the console is the program's (terminal_start): every end goes through finish
TextStream console_in;

// The outputs being written, so that an end out of memory leaves none of their temporary files.
std::vector<Output>* writing = nullptr;
std::vector<Output>* site_writing = nullptr;  // a site's, open for the whole run

// Ends the program: in the dialogue as the converter ends (the cursor below the screen, the
// window kept open where it would close with the program, the terminal restored). Whatever is
// still being written is left out: no temporary file stays.
[[noreturn]] void finish(int status) {
    if (writing) outputs_abandon(*writing);
    if (site_writing) outputs_abandon(*site_writing);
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


// Out of memory anywhere: one message, no file half-replaced, the terminal restored, status 1.
void out_of_memory() {
    static bool ending = false;
    if (!ending) {
        ending = true;
        if (writing) outputs_abandon(*writing);
        if (site_writing) outputs_abandon(*site_writing);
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
    "  --lato L      con --velocita, le superfici degli strati: triangoli con i lati al pi\xc3\xb9 di L m\n"
    "                (senza: 10)\n"
    "  --cella C     il lato delle celle delle loro griglie STRATI-STRATO-profondita.asc e -quota.asc,\n"
    "                in m (senza: 0.5)\n"
    "  --gps LOG     il registro GPS, come POS; per un sito, lo stesso per tutte le tabelle\n"
    "  --sito NOME   un sito: laygps-mappa [OPZIONI] --sito NOME TABELLA... (o una cartella, tutte le\n"
    "                sue tabelle): ogni tabella come da sola, e NOME.geojson, NOME-traccia.geojson,\n"
    "                NOME.kml, NOME-controlli.csv, NOME-punti.csv e NOME.html di tutte insieme\n"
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
    if (site_writing) outputs_abandon(*site_writing);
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
// A site's files, open for the whole run, and what the run gathers for them from each profile.
struct Site {
    std::string name;                  // NOME, with its folder
    std::vector<Output> outputs;       // NOME.geojson, -traccia.geojson, .kml, -controlli.csv(t), -punti.csv(t), .html
    bool first_feature = true, first_track = true;
    std::vector<Finding> findings;     // every profile's, in their order
    std::vector<std::string> finding_profiles;
    std::vector<SiteProfile> profiles;
    bool zone_known = false;           // the first profile's GPS log's header names its zone
    UtmZone zone;
    std::string profile_json, profile_csv;  // the name of the profile being written, as JSON and as CSV
    SurfaceGather surfaces;            // every profile's picks, layer by layer
};
enum SiteFile { kSiteGeojson, kSiteTrack, kSiteKml, kSiteFindings, kSiteFindingTypes, kSitePoints, kSitePointTypes, kSitePage };

// One piece of text written into a scratch string, so that the profile's file and the site's take
// the same bytes.
template <class Write>
const std::string& scratch_of(std::string& scratch, Write write) {
    scratch.clear();
    StackWindow w(append_to_string, &scratch);
    write(w.sink);
    w.finish();
    return scratch;
}

bool write_lines(const SurveyMap& map, Output& geojson, Output& kml, Output& points, Site* site, SurfaceGather& surfaces) {
    TableReader r;
    TableLine t;
    PropertyNames names;
    if (!table_open(r, map, false)) return false;
    const std::vector<std::string> layers = pick_table_layers(map);
    // Straight into the files' buffers.
    FormatSink feature = output_window(geojson), placemark = output_window(kml), row = output_window(points);
    FormatSink site_feature, site_placemark, site_row;
    if (site) {
        site_feature = output_window(site->outputs[kSiteGeojson]);
        site_placemark = output_window(site->outputs[kSiteKml]);
        site_row = output_window(site->outputs[kSitePoints]);
    }
    auto writing = [&] {
        return !geojson.stream.error && !kml.stream.error && !points.stream.error &&
               (!site || (!site->outputs[kSiteGeojson].stream.error && !site->outputs[kSiteKml].stream.error &&
                          !site->outputs[kSitePoints].stream.error));
    };
    std::string scratch;
    for (size_t i = 0; writing() && i < map.picks.size() && table_texts(r, t, map.picks[i]); ++i) {
        const Pick& p = map.picks[i];
        const PickValues v = values_of(map, p, twt_of(map, t));
        if (p.layer < map.layers.size()) {
            gather_pick(surfaces, map.layers[p.layer], v, map.zone);
            if (site) gather_pick(site->surfaces, map.layers[p.layer], v, map.zone);
        }
        if (!site) {
            geojson_feature(feature, map, t, p, v, i == 0, names);
            kml_placemark(placemark, map, t, p, v);
            pick_table_row(row, map, layers, t, p, v, {});
            continue;
        }
        // The site's feature is the profile's with a last property, its profile's name.
        const std::string& f = scratch_of(scratch, [&](FormatSink& out) { geojson_feature(out, map, t, p, v, true, names); });
        format_to<"%s%s">(feature, std::string_view(i == 0 ? "" : ",\n"), f);
        format_to<"%s%s,\"profilo\":%s}}">(site_feature, std::string_view(site->first_feature ? "" : ",\n"),
                                            std::string_view(f).substr(0, f.size() - 2), site->profile_json);
        site->first_feature = false;
        const std::string& k = scratch_of(scratch, [&](FormatSink& out) { kml_placemark(out, map, t, p, v); });
        format_to<"%s">(placemark, k);
        format_to<"%s">(site_placemark, k);
        const std::string& c = scratch_of(scratch, [&](FormatSink& out) { pick_table_row(out, map, layers, t, p, v, {}); });
        format_to<"%s">(row, c);
        format_to<"%s,%s">(site_row, site->profile_csv, c);
    }
    table_close(r);
    bool ok = output_window_done(geojson, feature);
    ok = output_window_done(kml, placemark) && ok;
    ok = output_window_done(points, row) && ok;
    if (site) {
        ok = output_window_done(site->outputs[kSiteGeojson], site_feature) && ok;
        ok = output_window_done(site->outputs[kSiteKml], site_placemark) && ok;
        ok = output_window_done(site->outputs[kSitePoints], site_row) && ok;
    }
    return ok;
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

// A path taken apart lexically: its root ("/", "C:", "C:/", or "" for a relative path) and its
// parts, "." left out and ".." taking back the part before it where there is one.
struct PathParts {
    std::string root;
    std::vector<std::string> parts;
};

PathParts path_parts(const std::string& path) {
    PathParts p;
    size_t at = 0;
    if (path.size() >= 2 && path[1] == ':') at = 2;  // a drive
    if (at < path.size() && (path[at] == '/' || path[at] == '\\')) ++at;
    p.root = path.substr(0, at);
    for (char& c : p.root)
        if (c == '\\') c = '/';
    std::string part;
    for (size_t i = at; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') {
            part += path[i];
            continue;
        }
        if (part == "..") {
            if (!p.parts.empty() && p.parts.back() != "..") p.parts.pop_back();
            else if (p.root.empty()) p.parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            p.parts.push_back(part);
        }
        part.clear();
    }
    return p;
}

// Two paths that name the same file as far as their words tell (the case of ASCII letters aside,
// as Windows and macOS take it).
bool same_path(const std::string& a, const std::string& b) {
    auto folded = [](const std::string& path) {
        const PathParts p = path_parts(path);
        std::string t = p.root;
        for (const std::string& part : p.parts) t += "/" + part;
        for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return t;
    };
    return folded(a) == folded(b);
}

std::vector<std::string> grids_named;  // every grid file of the run: a site's and its profiles'

// A surface's grid and .prj written into two more outputs of a run; false when one cannot be.
bool write_grid(std::vector<Output>& outputs, const SurfaceGrid& grid, SurfaceMade& m, const UtmZone& zone,
                std::string& failed) {
    // A name another grid of the run took (a profile "a" with a layer "b-X", a profile "a-b" with
    // a layer "X"; or the site's and a profile's) gets the first free -2, -3 after its layer's part.
    auto taken = [&](const std::string& path) {
        for (const std::string& t : grids_named)
            if (same_path(t, path)) return true;
        return false;
    };
    for (int k = 2; taken(m.asc) || taken(m.prj); ++k) {
        const std::string name = surface_file(m.base, m.part + "-" + std::to_string(k), m.elevation);
        m.asc = name + ".asc";
        m.prj = name + ".prj";
    }
    grids_named.push_back(m.asc);
    grids_named.push_back(m.prj);
    for (const std::string& path : {m.asc, m.prj}) {
        outputs.emplace_back();
        if (!output_open(outputs.back(), path)) {
            failed = path;
            return false;
        }
    }
    Output &asc = outputs[outputs.size() - 2], &prj = outputs.back();
    FormatSink window = output_window(asc);
    esri_grid_to(window, grid);
    const bool asc_ok = output_window_done(asc, window);
    if (!asc_ok || !output_write(prj, esri_utm_prj(zone.number, zone.north))) {
        failed = asc_ok ? m.prj : m.asc;
        return false;
    }
    return true;
}

std::vector<SurfaceMade> surfaces_made;  // the surfaces of the files put in place

bool write_files(const SurveyMap& map, const std::string& layer, const std::string& title, Site* site = nullptr) {
    static std::vector<Output> outputs;
    outputs.clear();
    // Room for every surface's two files beside the eight: the outputs stay where they are.
    outputs.reserve(8 + 4 * map.layers.size());
    SurfaceGather surfaces;
    surfaces.on = depths_asked(map);
    std::vector<SurfaceMade> made;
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
             output_write(points, pick_table_header(false)) && write_lines(map, geojson, kml, points, site, surfaces) &&
             output_write(geojson, geojson_end()) && output_write(kml, kml_end(map)) &&
             (track.empty() || output_write(outputs[1], track)) && output_write(csv, findings_csv_text(map)) &&
             output_write(csvt, findings_csvt_text(map)) && output_write(points_types, pick_table_types(false));
        if (!ok) failed = geojson.path;
        ok = ok && make_surfaces(surfaces, map.zone, map.options.lato, map.options.cella, layer, made,
                                 [&](const SurfaceGrid& grid, SurfaceMade& m) {
                                     return write_grid(outputs, grid, m, map.zone, failed);
                                 });
        if (ok && !output_write(outputs[n - 1], page_text(map, title, surfaces_html(made, map.options.lato)))) {
            ok = false;
            failed = outputs[n - 1].path;
        }
        // The page is put in place last, after the grids.
        if (ok)
            std::rotate(outputs.begin() + static_cast<std::ptrdiff_t>(n - 1),
                        outputs.begin() + static_cast<std::ptrdiff_t>(n), outputs.end());
        ok = ok && outputs_finish(outputs, failed, replaced);
    }
    if (!ok) {
        outputs_abandon(outputs);
        complain_of_outputs(outputs, failed, replaced);
    }
    writing = nullptr;
    if (ok) {
        written = replaced;
        surfaces_made = std::move(made);
    }
    return ok;
}


// The options that take a value, as laygps-pos's do: --NAME VALUE or --NAME=VALUE.
bool is_option(const std::string& name) {
    return name == "--velocita" || name == "--twt" || name == "--antenna" || name == "--offset" || name == "--sito" ||
           name == "--gps" || name == "--lato" || name == "--cella";
}

// A wrong option or value: what is wrong, then the usage, status 2.
[[noreturn]] void usage_error(const std::string& why) {
    const std::string text = "laygps-mappa: " + shown(why, 2) + "\n";
    device_write(2, text.data(), text.size());
    device_write(2, kUsage.data(), kUsage.size());
    if (started) finish(2);  // a drop's window waits for a key, as after any other end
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
    } else if (name == "--lato") {
        if (!typed_number(value, o.lato) || !(o.lato > 0 && o.lato <= 100000))
            fault = "lato non valido: " + value + " (in m, pi\xc3\xb9 di 0 e al pi\xc3\xb9 100000: il lato pi\xc3\xb9 lungo di un "
                    "triangolo della superficie)";
    } else if (name == "--cella") {
        if (!typed_number(value, o.cella) || !(o.cella >= 0.001 && o.cella <= 10000))
            fault = "cella non valida: " + value + " (in m, da 0.001 a 10000: il lato di una cella delle griglie)";
        // To the micrometre, as the grids' header writes it: the cells stand where a GIS reads them.
        o.cella = static_cast<double>(std::llround(o.cella * 1e6)) / 1e6;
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

// Reads a profile and checks it, as alone: its table, its GPS log (POS, as read_log read it when
// given, else the one beside it when find_log), each pick's place on the track, moved by the offset.
void map_profile(SurveyMap& map, const PickOptions& chosen, const std::string& layer, std::string& pos,
                 const std::string& bin, bool find_log, const SurveyMap* read_log = nullptr) {
    map.options = chosen;
    std::string missing;
    if (!read_survey(layer, read_log ? std::string() : pos, bin, map, missing)) table_missing(missing);
    if (read_log) copy_gps_log(*read_log, map);  // the log POS, already read
    if (map.options.velocity_given && map.twt_field < 0) no_twt_field(map);
    // No GPS log named on the command line (at the question, Enter means none): the one beside the
    // table, read as if named.
    if (pos.empty() && find_log) {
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
}

// The surfaces whose cell had to double, and those without a grid, as the console says them.
void say_surfaces(const std::vector<SurfaceMade>& made, double lato) {
    for (const SurfaceMade& m : made) {
        const char* what = m.elevation ? "quota" : "profondit\xc3\xa0";
        if (m.cells_with_value == 0 && m.triangles_kept == 0)
            say<"superficie dello strato %s (%s): nessun triangolo con i lati al pi\xc3\xb9 di %s m, nessuna griglia\n">(
                shown(m.layer, 1), what, short_decimal(lato));
        else if (m.cells_with_value == 0)
            say<"superficie dello strato %s (%s): nessun centro di cella nei suoi triangoli (celle di %s m), nessuna "
                "griglia\n">(shown(m.layer, 1), what, short_decimal(m.cell));
        else if (m.doublings > 0)
            say<"superficie dello strato %s (%s): celle di %s m, non %s: raddoppiate per stare entro 16 milioni di celle\n">(
                shown(m.layer, 1), what, short_decimal(m.cell), short_decimal(m.cell_asked));
    }
}

// What the run says of a profile it mapped alone.
void say_profile(const SurveyMap& map, const std::string& layer, const std::string& pos) {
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
}


// The most picks of a site that its page draws, shared among its profiles.
constexpr size_t kSitePicksDrawn = 40000;

// The tables of a site as given: names of tables (with or without an extension of the table's),
// or one folder, whose every NAME.out is a table, in the order of their names.
std::vector<std::string> site_tables(const std::vector<std::string>& args) {
    std::vector<std::string> tables;
    if (args.size() == 1) {
        const std::string folder = bare(args[0]);
        std::vector<std::string> names = folder_names_ending(folder, ".out");
        const bool is_folder = file_name_taken(folder) && !file_name_taken(folder + ".out") && role_of(folder) != Role::table;
        if (is_folder) {
            std::sort(names.begin(), names.end());
            const std::string at = folder.empty() || folder.back() == '/' || folder.back() == '\\' ? folder : folder + "/";
            for (const std::string& n : names) tables.push_back(at + n.substr(0, n.size() - 4));
            return tables;
        }
    }
    for (const std::string& a : args) tables.push_back(without_extension(bare(a), kLayerExtensions));
    return tables;
}

// The link from the site's page to a profile's: the way from the site's folder to it, each byte
// that is not plain in a URL written %XX (a "#" or a ":" in a name is no fragment and no scheme).
std::string page_link(const std::string& site, const std::string& layer) {
    const PathParts from = path_parts(site), to = path_parts(layer + ".html");
    std::vector<std::string> way;
    size_t common = 0;
    const size_t folders = from.parts.empty() ? 0 : from.parts.size() - 1;
    while (common < folders && common + 1 < to.parts.size() && from.parts[common] == to.parts[common]) ++common;
    bool known = from.root == to.root;
    for (size_t i = common; i < folders; ++i) {
        if (from.parts[i] == "..") known = false;  // a folder above the current one: its name is not known
        way.push_back("..");
    }
    for (size_t i = common; i < to.parts.size(); ++i) way.push_back(to.parts[i]);
    std::string plain;
    if (known) {
        for (const std::string& w : way) plain += (plain.empty() ? "" : "/") + w;
    } else {
        plain = to.root;
        for (size_t i = 0; i < to.parts.size(); ++i) plain += (i ? "/" : "") + to.parts[i];
    }
    std::string link = known && (way.empty() || way[0] != "..") ? "./" : (known ? "" : to.root.empty() ? "" : "file:///");
    if (!known && !to.root.empty()) plain = plain.substr(plain[0] == '/' ? 1 : 0);
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : plain) {
        const bool as_is = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/' || (c == ':' && link == "file:///");
        if (as_is) link += static_cast<char>(c);
        else link += {'%', hex[c >> 4], hex[c & 15]};
    }
    return link;
}

// What the site keeps of a profile for its page and its findings' table.
void gather_profile(Site& site, const SurveyMap& map, const std::string& layer, size_t profiles) {
    SiteProfile f;
    f.name = base_name(layer);
    f.page = page_link(site.name, layer);
    f.gps = map.pos_name.empty() ? (map.truth_in_place ? base_name(map.truth_name) : "") : base_name(map.pos_name);
    f.partial = map.log.size() < 2 && !map.truth_in_place;
    f.lines = static_cast<int64_t>(map.picks.size());
    f.findings = static_cast<int64_t>(map.findings.size());
    std::string kinds = finding_words(map);
    if (kinds.size() > 3) f.kinds = kinds.substr(2, kinds.size() - 3);
    const size_t share = std::max<size_t>(200, kSitePicksDrawn / std::max<size_t>(profiles, 1));
    size_t placed = 0;
    for (const Pick& p : map.picks) {
        placed += p.placed;
        f.placed += p.placed;
        f.doubtful += p.doubt != Doubt::none;
    }
    const size_t every = std::max<size_t>(1, (placed + share - 1) / share);
    size_t n = 0;
    for (const Pick& p : map.picks) {
        if (!p.placed) continue;
        if (n++ % every != 0 && p.doubt == Doubt::none) continue;
        const PickPlace at = place_of(map, p);
        f.lat.push_back(at.known ? at.lat : p.lat);
        f.lon.push_back(at.known ? at.lon : p.lon);
        f.doubt.push_back(p.doubt != Doubt::none);
    }
    if (site.profiles.empty() && map.zone_from_header) {
        site.zone = map.zone;
        site.zone_known = true;
    }
    for (const Finding& finding : map.findings) {
        site.findings.push_back(finding);
        site.finding_profiles.push_back(f.name);
    }
    site.profiles.push_back(std::move(f));
}

// The site's zone: the first profile's GPS log's header's, else the middle pick's of those kept.
UtmZone site_zone(const Site& site) {
    if (site.zone_known) return site.zone;
    size_t all = 0;
    for (const SiteProfile& f : site.profiles) all += f.lat.size();
    size_t middle = all / 2;
    for (const SiteProfile& f : site.profiles) {
        if (middle < f.lat.size()) return utm_zone(f.lat[middle], f.lon[middle]);
        middle -= f.lat.size();
    }
    return UtmZone{32, true};
}

// A site: each table mapped as alone, its files written as laygps-mappa TABLE [LOG] writes them,
// and, in the same pass, the site's own files, put in place at the end, all of them or none.
[[noreturn]] void run_site(const std::string& name, const std::vector<std::string>& tables, const std::string& gps,
                           const PickOptions& chosen) {
    if (tables.empty()) {
        complain<"laygps-mappa: il sito %s non ha tabelle (nessun file .out)\n">(shown(name, 2));
        finish(2);
    }
    for (const std::string& t : tables) {
        if (same_path(t, name))
            usage_error("il sito " + name + " ha il nome di una sua tabella: i loro file sarebbero gli stessi");
        const std::string out = t + ".out";
        if (int fd = file_open_read(out); fd != kNoFile) file_close(fd);
        else table_missing(out);
    }
    static Site site;
    site.name = name;
    site.outputs.reserve(8);
    site.surfaces.on = chosen.velocity_given;
    site_writing = &site.outputs;
    const std::vector<std::string> paths = {name + ".geojson",      name + "-traccia.geojson", name + ".kml",
                                            name + "-controlli.csv", name + "-controlli.csvt",  name + "-punti.csv",
                                            name + "-punti.csvt",    name + ".html"};
    std::string failed;
    std::vector<std::string> replaced;
    std::vector<Output>& out = site.outputs;
    auto fail = [&] {
        outputs_abandon(out);
        complain_of_outputs(out, failed, replaced);
        finish(1);
    };
    if (!open_outputs(out, paths, failed)) fail();
    std::string header = "{\"type\":\"FeatureCollection\",\"properties\":{\"sito\":";
    append_json_text(header += '"', base_name(name));
    if (!output_write(out[kSiteGeojson], header + "\"},\n\"features\":[\n") ||
        !output_write(out[kSiteTrack], "{\"type\":\"FeatureCollection\",\"features\":[\n") ||
        !output_write(out[kSiteKml], site_kml_begin(base_name(name))) ||
        !output_write(out[kSitePoints], pick_table_header(true)))
        fail();
    // One GPS log for all: read once, as each profile alone would read it.
    const std::string pos_all = gps.empty() ? gps : without_extension(gps, kPosExtensions);
    static SurveyMap gps_read;
    if (!pos_all.empty()) read_named_log(pos_all, gps_read);
    for (const std::string& layer : tables) {
        SurveyMap map;
        std::string pos = pos_all;
        map_profile(map, chosen, layer, pos, "", gps.empty(), pos_all.empty() ? nullptr : &gps_read);
        const std::string profile = base_name(layer);
        site.profile_json.clear();
        append_json_text(site.profile_json += '"', profile);
        site.profile_json += '"';
        site.profile_csv.clear();
        append_csv_field(site.profile_csv, profile);
        if (!output_write(out[kSiteKml], site_kml_folder(profile))) fail();
        if (!write_files(map, layer, profile, &site)) finish(1);
        const std::string track = site_track_feature(map, profile);
        if (!output_write(out[kSiteKml], kml_track(map) + "</Folder>\n") ||
            (!track.empty() && !output_write(out[kSiteTrack], (site.first_track ? "" : ",\n") + track)))
            fail();
        site.first_track = site.first_track && track.empty();
        gather_profile(site, map, layer, tables.size());
        int64_t doubtful = 0;
        for (const Pick& p : map.picks) doubtful += p.doubt != Doubt::none;
        say<"%s: %s, %s; controllo%s: %s, %s%s\n">(
            shown(profile, 1), counted(static_cast<int64_t>(map.picks.size()), "riga", "righe"),
            map.pos_name.empty() ? std::string("senza registro GPS") : "registro GPS " + shown(base_name(map.pos_name), 1),
            map.log.size() >= 2 ? "" : " parziale", counted(doubtful, "riga dubbia", "righe dubbie"),
            counted(static_cast<int64_t>(map.findings.size()), "osservazione", "osservazioni"), finding_words(map));
    }
    if (!output_write(out[kSiteGeojson], geojson_end()) || !output_write(out[kSiteTrack], "\n]}\n") ||
        !output_write(out[kSiteKml], "</Document>\n</kml>\n") ||
        !output_write(out[kSiteFindings], site_findings_csv_text(site.findings, site.finding_profiles)) ||
        !output_write(out[kSiteFindingTypes], site_findings_csvt_text(site.findings)) ||
        !output_write(out[kSitePointTypes], pick_table_types(true)))
        fail();
    // The layers' surfaces over every profile's picks, in the site's zone.
    const UtmZone zone = site_zone(site);
    std::vector<SurfaceMade> made;
    if (!make_surfaces(site.surfaces, zone, chosen.lato, chosen.cella, name, made,
                       [&](const SurfaceGrid& grid, SurfaceMade& m) { return write_grid(out, grid, m, zone, failed); }))
        fail();
    if (!output_write(out[kSitePage], site_page_text(base_name(name), site.profiles, zone, surfaces_html(made, chosen.lato))))
        fail();
    std::rotate(out.begin() + kSitePage, out.begin() + kSitePage + 1, out.end());  // the page last
    if (!outputs_finish(out, failed, replaced)) fail();
    site_writing = nullptr;
    say<"sito %s: %s profili; scritti">(shown(base_name(name), 1), std::to_string(tables.size()));
    for (size_t i = 0; i < replaced.size(); ++i)
        say<"%s %s">(i == 0 ? "" : i + 1 == replaced.size() ? " e" : ",", shown(replaced[i], 1));
    say("\n");
    say_surfaces(made, chosen.lato);
    say<"Aprire %s nel browser.\n">(shown(paths.back(), 1));
    finish(0);
}

}  // namespace

int main(int argc, char** argv) {
    process_start();
    std::set_new_handler(out_of_memory);
    std::vector<std::string> all = process_arguments(argc, argv), args;
    PickOptions chosen;
    std::string site_name, gps_name;  // --sito, --gps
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
            if (name == "--sito" || name == "--gps") {
                std::string& place = name == "--sito" ? site_name : gps_name;
                if (bare(value).empty()) usage_error("manca il valore di " + name);
                if (!place.empty()) usage_error("due volte " + name + ": " + place + " e " + value);
                place = bare(value);
            } else {
                take_option(chosen, name, value);
            }
            continue;
        }
        args.push_back(a);
    }
    asked = all.empty();
    terminal_start(true);
    started = true;
    stop_if_interrupted = end_if_interrupted;
    std::string layer, pos, bin, why;
    if (args.empty() && !asked) {
        complain(kUsage);
        finish(2);
    }
    // Several tables dropped together on the program, in a window that closes with it: a site named
    // after their folder, with the one GPS log dropped beside them for all.
    if (site_name.empty() && !asked && device_window_closes_with_program()) {
        std::vector<std::string> tables, logs;
        size_t named = 0;  // the names that are a table's file or a GPS log
        for (const std::string& a : args) {
            const std::string n = bare(a);
            const std::string table = without_extension(n, kLayerExtensions);
            if (role_of(n) == Role::table) {
                ++named;
                if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
            } else if (role_of(n) == Role::pos) {
                ++named;
                logs.push_back(n);
            }
        }
        // A table's own files (its .out and its .lay) are one table.
        if (tables.size() >= 2 && named == args.size() && logs.size() <= 1) {
            std::sort(tables.begin(), tables.end());  // a drop brings them in any order
            const std::string folder = tables[0].substr(0, tables[0].size() - base_name(tables[0]).size());
            std::string folder_name = folder.size() > 1 ? base_name(folder.substr(0, folder.size() - 1)) : "";
            if (folder_name.empty() || folder_name.find(':') != std::string::npos) folder_name = "sito";
            // Never a table's own name: the site's files would be that table's.
            if (std::find(tables.begin(), tables.end(), folder + folder_name) != tables.end()) folder_name += "-sito";
            run_site(folder + folder_name, site_tables(tables), logs.empty() ? gps_name : logs[0], chosen);
        }
    }
    if (!site_name.empty()) {
        if (args.empty()) usage_error("--sito " + site_name + " senza tabelle");
        run_site(site_name, site_tables(args), gps_name, chosen);
    }
    if (asked) {
        ask(layer, pos, chosen);
        layer = without_extension(bare(layer), kLayerExtensions);
    } else if (!place_names(args, layer, pos, bin, why)) {
        if (!why.empty()) complain<"laygps-mappa: %s\n">(why);
        complain(kUsage);
        finish(2);
    }
    if (!gps_name.empty()) {
        if (!pos.empty()) usage_error("due registri GPS: --gps " + gps_name + " e " + pos);
        pos = gps_name;
    }
    pos = bare(pos);
    if (!pos.empty()) pos = without_extension(pos, kPosExtensions);

    SurveyMap map;
    map_profile(map, chosen, layer, pos, bin, !asked);
    if (!write_files(map, layer, base_name(layer))) finish(1);
    say_profile(map, layer, pos);
    say_surfaces(surfaces_made, map.options.lato);
    say<"Aprire %s nel browser.\n">(shown(written.back(), 1));
    finish(0);
}
