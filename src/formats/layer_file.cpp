#include "formats/layer_file.h"

#include <cmath>

#include "textio/number_scan.h"
#include "run/end_run.h"

namespace {

void end_if_read_error(const ConversionRun& run) {
    if (run.stream.error) end_on_read_error(run.nom_file2);
}

// Gives back the memory of a long line; a short one keeps its room for the next line.
void release(std::string& text) {
    if (text.capacity() > (1u << 20)) std::string().swap(text);
}

}  // namespace

std::string header_text(std::string line) {
    // A line of 9 to 12 characters is extended so that the whole word fits.
    if (line.size() >= 9) {
        if (line.size() < 13) line.resize(13);
        line.replace(9, 4, "scan");
    }
    return line;
}

bool third_field(std::string_view line, std::string_view& field) {
    size_t p = 0;
    for (int n = 1;; ++n) {
        p = line.find_first_not_of(',', p);
        if (p == std::string::npos) return false;
        size_t end = line.find(',', p);
        if (n == 3) {
            field = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
            return true;
        }
        if (end == std::string::npos) return false;
        p = end;
    }
}

void read_layer_header(ConversionRun& run) {
    FileInHand reading(run.nom_file2);
    // Each line replaces the previous one; a file of fewer lines leaves the last one read.
    std::string line;
    for (int i = 0; i < kLayerHeaderLines; ++i) {
        if (ts_read_line(run.stream, line)) run.mes.swap(line);
        end_if_read_error(run);
    }
    size_t end = run.mes.find('\n');
    if (end != std::string::npos) run.mes.resize(end);
    run.mes3 = header_text(run.mes);
}

void read_layer_line(ConversionRun& run) {
    FileInHand reading(run.nom_file2);
    int c = ts_getc(run.stream);
    end_if_read_error(run);
    if (c == END_OF_DATA) return;  // nothing read: the buffers keep the previous line
    ts_ungetc(run.stream, c);
    // The previous line goes before the next one is read, so that a long line is held once as it
    // is read and twice at most after (with and without its line end).
    release(run.mes);
    release(run.mes2);
    ts_read_line(run.stream, run.mes2);
    end_if_read_error(run);
    run.mes.assign(run.mes2, 0, run.mes2.find('\n'));
    std::string_view field;
    if (third_field(run.mes2, field)) run.dist = text_to_trace_number(field);
}

double round_trace_number(float dist) {
    double d = dist;
    double f = d - std::floor(d);
    return f < 0.5 ? std::floor(d) : std::ceil(d);
}
