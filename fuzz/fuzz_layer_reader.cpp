// Fuzz target: the layer header and line reader over a byte buffer. The reading must end, every
// line must advance the position, mes must be mes2 without its line end, and the trace number
// must round to an integer value.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "formats/layer_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ConversionRun run;
    ts_open_memory(run.stream, std::string_view(reinterpret_cast<const char*>(data), size));
    read_layer_header(run);
    if (run.mes3.find('\n') != std::string::npos) __builtin_trap();
    size_t lines = 0;
    for (;;) {
        int64_t before = ts_tell(run.stream);
        read_layer_line(run);
        if (run.stream.eof) break;
        if (ts_tell(run.stream) <= before) __builtin_trap();
        if (run.mes.find('\n') != std::string::npos) __builtin_trap();
        if (run.mes2.compare(0, run.mes.size(), run.mes) != 0) __builtin_trap();
        double n = round_trace_number(run.dist);
        if (std::isfinite(n) && n != std::floor(n)) __builtin_trap();
        if (++lines > size) __builtin_trap();
    }
    return 0;
}
