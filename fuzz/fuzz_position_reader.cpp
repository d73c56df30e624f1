// Fuzz target: the position record reader over a byte buffer. Every read must consume something
// or reach the end of the data (no loop), and a restore to a saved position must give back
// exactly the reads that followed it.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "formats/position_file.h"

namespace {

struct Step {
    FixRead read;
    int64_t after;
    bool eof;
};

bool same(const Step& a, const Step& b) {
    return std::memcmp(&a.read.values, &b.read.values, sizeof a.read.values) == 0 && a.read.set == b.read.set &&
           a.after == b.after && a.eof == b.eof;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    unsigned pick = data[0];
    TextStream s;
    ts_open_memory(s, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    int c;
    do c = ts_getc(s);
    while (c != '\n' && c != END_OF_DATA);
    std::vector<int64_t> starts;
    std::vector<Step> steps;
    while (!s.eof) {
        int64_t before = ts_tell(s);
        starts.push_back(before);
        Step st;
        st.read = parse_fix(s);
        st.after = ts_tell(s);
        st.eof = s.eof;
        steps.push_back(st);
        if (!s.eof && st.after <= before) __builtin_trap();  // a read that consumed nothing
        if (steps.size() > size + 1) __builtin_trap();
    }
    if (s.error) __builtin_trap();
    if (steps.empty()) return 0;  // the header line took the whole input
    size_t from = pick % steps.size();
    if (!ts_seek(s, starts[from])) __builtin_trap();
    for (size_t i = from; i < steps.size(); ++i) {
        Step again;
        again.read = parse_fix(s);
        again.after = ts_tell(s);
        again.eof = s.eof;
        if (!same(again, steps[i])) __builtin_trap();
    }
    return 0;
}
