// Fuzz target: the number scanner. Reals and 16-bit integers are scanned in turn over the input;
// a failed scan must leave its target unchanged, and a real read from plain decimal text must be
// the correctly rounded float that the C library's strtof gives for the same characters.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textio/number_scan.h"

namespace {

bool plain_decimal(const char* p, const char* end) {
    for (; p < end; ++p)
        if (!(is_digit(*p) || *p == '.' || *p == '+' || *p == '-' || *p == 'e' || *p == 'E' || is_scan_space(*p)))
            return false;
    return true;
}

void check_real(StringSource& in) {
    const char* start = in.p;
    float v = 42.5f;
    bool ok = scan_real(in, v);
    if (in.p < start || in.p > in.end) __builtin_trap();
    if (!ok) {
        if (v != 42.5f) __builtin_trap();
        return;
    }
    if (plain_decimal(start, in.p)) {
        std::string text(start, in.p);
        float ref = std::strtof(text.c_str(), nullptr);
        if (std::memcmp(&ref, &v, sizeof v) != 0 && !(std::isnan(ref) && std::isnan(v))) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    StringSource in{text, text + size};
    bool real = true;
    while (in.p < in.end) {
        const char* before = in.p;
        if (real) {
            check_real(in);
        } else {
            int16_t v = 7;
            if (!scan_int16(in, v) && v != 7) __builtin_trap();
        }
        real = !real;
        if (in.p == before) ++in.p;  // a character that begins no number: step over it
    }
    (void)text_to_trace_number(std::string_view(text, size));
    return 0;
}
