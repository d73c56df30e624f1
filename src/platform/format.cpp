#include "platform/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxPrecision = 64;

[[noreturn]] void format_misuse(const char* fmt, const char* what) {
    std::fprintf(stderr, "format \"%s\": %s\n", fmt, what);
    std::abort();
}

void pad_to(std::string& out, size_t width, std::string_view field) {
    if (field.size() < width) out.append(width - field.size(), ' ');
    out.append(field);
}

}  // namespace

std::string format_fixed(long double v, int precision) {
    if (std::isnan(v)) return std::signbit(v) ? "-NAN" : "+NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "+INF";
    // Room for the largest long double in fixed notation (4933 digits) and the decimals.
    char buf[5000 + kMaxPrecision];
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    // A value that a double holds exactly has the same digits through the faster double conversion.
    double narrow = static_cast<double>(v);
    auto res = static_cast<long double>(narrow) == v
                   ? std::to_chars(buf, buf + sizeof buf, narrow, std::chars_format::fixed, precision)
                   : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    std::string text(buf, res.ptr);
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);  // rounds to zero: no minus sign
    return text;
}

std::string format_args(const char* fmt, const FormatArg* args, size_t count) {
    std::string out;
    size_t next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') { out.push_back(*p); continue; }
        ++p;
        if (*p == '%') { out.push_back('%'); continue; }
        size_t width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + static_cast<size_t>(*p++ - '0');
        int precision = -1;
        if (*p == '.') {
            precision = 0;
            ++p;
            while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
        }
        if (*p == 'l') ++p;
        if (next >= count) format_misuse(fmt, "too few arguments");
        const FormatArg& a = args[next++];
        char digits[32];
        switch (*p) {
        case 'd':
        case 'i': {
            if (a.kind != FormatArg::integer) format_misuse(fmt, "integer conversion of a non-integer");
            auto res = std::to_chars(digits, digits + sizeof digits, a.i);
            pad_to(out, width, std::string_view(digits, static_cast<size_t>(res.ptr - digits)));
            break;
        }
        case 'f':
            if (a.kind != FormatArg::real) format_misuse(fmt, "%f of a non-real");
            pad_to(out, width, format_fixed(a.f, precision < 0 ? 6 : precision));
            break;
        case 's':
            if (a.kind != FormatArg::text) format_misuse(fmt, "%s of a non-text");
            pad_to(out, width, a.s);
            break;
        default:
            format_misuse(fmt, "unknown conversion");
        }
    }
    if (next != count) format_misuse(fmt, "too many arguments");
    return out;
}
