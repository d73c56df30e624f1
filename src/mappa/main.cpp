// laygps-mappa: a survey the converter has joined, on a map: LAYER.geojson for a GIS, and
// LAYER.html, a page to look at, beside the output table.
// Usage: laygps-mappa LAYER [POS]   LAYER the output table (LAYER.out, its match log LAYER.log
// beside it), POS the GPS log; base names or paths, with or without their extensions. Started
// without arguments it asks for both, in the converter's manner.
#include <string>
#include <string_view>
#include <vector>

#include "mappa/survey_map.h"
#include "os/console_device.h"
#include "os/files.h"
#include "terminal/terminal.h"
#include "textio/format.h"
#include "textio/text_stream.h"

namespace {

constexpr int kStatusInterrupted = 255;
const char* const kLayerExtensions[] = {".out", ".log", ".lay", nullptr};
const char* const kPosExtensions[] = {".pos", nullptr};

bool asked = false;  // the names were asked for at the console, not given as arguments
TextStream console_in;

// Ends the program: in the dialogue as the converter ends (the cursor below the screen, the
// window kept open where it would close with the program, the terminal restored).
[[noreturn]] void finish(int status) {
    if (asked) terminal_end();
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

void ask(std::string& layer, std::string& pos) {
    ts_set_console_fill(terminal_fill);
    ts_open_fd(console_in, SourceKind::console, 0);
    terminal_clear();
    say("        Mappa di un profilo convertito\n\n");
    say("nome file *.out (senza estensione): ");
    layer = read_answer();
    say("nome file *.pos (senza estensione, Invio per nessuno): ");
    pos = read_answer();
}

}  // namespace

int main(int argc, char** argv) {
    process_start();
    std::vector<std::string> args = process_arguments(argc, argv);
    asked = args.empty();
    terminal_start(asked);
    if (args.size() > 2) {
        complain("uso: laygps-mappa STRATI [POS]\n");
        finish(2);
    }
    std::string layer, pos;
    if (asked) {
        ask(layer, pos);
    } else {
        layer = args[0];
        if (args.size() > 1) pos = args[1];
    }
    layer = without_extension(layer, kLayerExtensions);
    if (!pos.empty()) pos = without_extension(pos, kPosExtensions);

    SurveyMap map;
    std::string missing;
    if (!read_survey(layer, pos, map, missing)) {
        complain<"Impossibile aprire il file %s\n">(missing);
        finish(1);
    }
    check_survey(map);
    std::string geojson = layer + ".geojson";
    if (!write_geojson(map, geojson)) {
        complain<"Errore di scrittura del file %s\n">(geojson);
        finish(1);
    }
    std::string page = layer + ".html";
    if (!write_page(map, layer.substr(layer.find_last_of("/\\") + 1), page)) {
        complain<"Errore di scrittura del file %s\n">(page);
        finish(1);
    }
    say<"\nscritti %s e %s\n">(geojson, page);
    int64_t placed = 0, doubtful = 0;
    for (const Pick& p : map.picks) {
        placed += p.placed;
        doubtful += p.doubt != Doubt::none;
    }
    say<"%ld righe sulla mappa, %ld illeggibili, %ld senza una posizione valida\n">(
        placed, map.unreadable, map.without_position);
    if (!pos.empty() && map.pos_name.empty()) say<"registro GPS %s.pos non trovato\n">(pos);
    else if (!pos.empty()) say<"registro GPS: %ld record da %s\n">(static_cast<int64_t>(map.log.size()), map.pos_name);
    if (!map.have_log) say<"nessun registro delle corrispondenze %s.log\n">(layer);
    say<"controllo%s: %ld righe dubbie, %ld osservazioni\n">(map.log.size() >= 2 ? "" : " parziale", doubtful,
                                                          static_cast<int64_t>(map.findings.size()));
    finish(0);
}
