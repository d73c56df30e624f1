#include "platform/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxPrecision = 64;
// Room for the largest long double in fixed notation (4933 digits) and the decimals.
constexpr size_t kFixedRoom = 5000 + kMaxPrecision;

[[noreturn]] void format_misuse(const char* fmt, const char* what) {
    std::fprintf(stderr, "format \"%s\": %s\n", fmt, what);
    std::abort();
}

void put_padded(FormatSink sink, size_t width, std::string_view field) {
    static const char spaces[] = "                                ";
    for (size_t pad = field.size() < width ? width - field.size() : 0; pad > 0;) {
        size_t n = pad < sizeof spaces - 1 ? pad : sizeof spaces - 1;
        sink.put(sink.target, std::string_view(spaces, n));
        pad -= n;
    }
    sink.put(sink.target, field);
}

// The digits of v rounded to precision decimals, by exact integer arithmetic, when v x 10^precision
// fits in 64 bits: v = m x 2^e with a 64-bit m, so v x 10^p = m x 10^p x 2^e, whose integer part
// and remainder a 128-bit product gives exactly. False when v lies outside that range.
bool exact_fixed_small(long double v, int precision, char* buf, char*& end) {
    if (precision > 18) return false;
    int e;
    long double fraction = std::frexp(std::fabs(v), &e);  // |v| = fraction x 2^e, fraction in [0.5, 1)
    if (fraction == 0) e = 0;
    uint64_t m = static_cast<uint64_t>(std::ldexp(fraction, 64));  // exact: 64 bits of mantissa
    int shift = 64 - e;  // |v| = m / 2^shift
    if (shift < 1 || shift > 126) {
        if (shift <= 126 || fraction == 0) return false;
        m = 0;  // below 2^-62: rounds to zero at any precision here
        shift = 1;
    }
    uint64_t scale = 1;
    for (int i = 0; i < precision; ++i) scale *= 10;
    unsigned __int128 product = static_cast<unsigned __int128>(m) * scale;
    unsigned __int128 q = product >> shift;
    unsigned __int128 r = product - (q << shift);
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (r > half || (r == half && (q & 1))) ++q;
    if (q > UINT64_MAX) return false;
    uint64_t digits = static_cast<uint64_t>(q);
    char* p = buf;
    if (std::signbit(v) && digits != 0) *p++ = '-';  // rounds to zero: no minus sign
    uint64_t whole = digits / scale, part = digits % scale;
    p = std::to_chars(p, p + 24, whole).ptr;
    if (precision > 0) {
        *p++ = '.';
        for (int i = precision - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + part % 10);
            part /= 10;
        }
        p += precision;
    }
    end = p;
    return true;
}

// Writes the digits of %.Nf into buf (kFixedRoom bytes); returns their end.
char* fixed_digits(char* buf, long double v, int precision) {
    if (std::isnan(v)) return std::copy_n(std::signbit(v) ? "-NAN" : "+NAN", 4, buf);
    if (std::isinf(v)) return std::copy_n(v < 0 ? "-INF" : "+INF", 4, buf);
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    char* end;
    if (exact_fixed_small(v, precision, buf, end)) return end;
    // A value that a double holds exactly has the same digits through the faster double conversion.
    double narrow = static_cast<double>(v);
    auto res = static_cast<long double>(narrow) == v
                   ? std::to_chars(buf, buf + kFixedRoom, narrow, std::chars_format::fixed, precision)
                   : std::to_chars(buf, buf + kFixedRoom, v, std::chars_format::fixed, precision);
    char* p = res.ptr;
    if (buf[0] == '-' && std::all_of(buf + 1, p, [](char c) { return c == '0' || c == '.'; })) {
        std::memmove(buf, buf + 1, static_cast<size_t>(p - buf - 1));  // rounds to zero: no minus sign
        --p;
    }
    return p;
}

void append_to_string(void* target, std::string_view piece) { static_cast<std::string*>(target)->append(piece); }

}  // namespace

std::string format_fixed(long double v, int precision) {
    char buf[kFixedRoom];
    return std::string(buf, fixed_digits(buf, v, precision));
}

void format_append(std::string& out, const char* fmt, const FormatArg* args, size_t count) {
    format_into(FormatSink{append_to_string, &out}, fmt, args, count);
}

void format_into(FormatSink sink, const char* fmt, const FormatArg* args, size_t count) {
    size_t next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            const char* run = p;
            while (p[1] && p[1] != '%') ++p;
            sink.put(sink.target, std::string_view(run, static_cast<size_t>(p - run + 1)));
            continue;
        }
        ++p;
        if (*p == '%') { sink.put(sink.target, "%"); continue; }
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
        switch (*p) {
        case 'd':
        case 'i': {
            if (a.kind != FormatArg::integer) format_misuse(fmt, "integer conversion of a non-integer");
            char digits[32];
            auto res = std::to_chars(digits, digits + sizeof digits, a.i);
            put_padded(sink, width, std::string_view(digits, static_cast<size_t>(res.ptr - digits)));
            break;
        }
        case 'f': {
            if (a.kind != FormatArg::real) format_misuse(fmt, "%f of a non-real");
            char digits[kFixedRoom];
            char* end = fixed_digits(digits, a.f, precision < 0 ? 6 : precision);
            put_padded(sink, width, std::string_view(digits, static_cast<size_t>(end - digits)));
            break;
        }
        case 's':
            if (a.kind != FormatArg::text) format_misuse(fmt, "%s of a non-text");
            put_padded(sink, width, a.s);
            break;
        default:
            format_misuse(fmt, "unknown conversion");
        }
    }
    if (next != count) format_misuse(fmt, "too many arguments");
}
