#include "platform/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxPrecision = 64;
// Room for the largest long double in fixed notation (4933 digits) and the decimals.
constexpr size_t kFixedRoom = 5000 + kMaxPrecision;
static_assert(kFixedRoom + 32 <= kFormatWindow, "a real always fits in one window");

[[noreturn]] void format_misuse(const char* fmt, const char* what) {
    std::fprintf(stderr, "format \"%s\": %s\n", fmt, what);
    std::abort();
}

// ---- The window ----

// Makes room for n more bytes (at most kFormatWindow).
inline void reserve(FormatSink& out, size_t n) {
    if (static_cast<size_t>(out.end - out.at) < n) out.drain(out);
}

// Copies n bytes, n at most 16, by two overlapping fixed-size moves instead of a call.
inline void copy_short(char* dst, const char* src, size_t n) {
    if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(dst, src, 2);
        dst[n - 1] = src[n - 1];
    } else if (n == 1) {
        dst[0] = src[0];
    }
}

// Writes n bytes as they are, across windows when they are many.
void put_long(FormatSink& out, const char* p, size_t n) {
    while (n > 0) {
        if (out.at == out.end) out.drain(out);
        size_t k = std::min(n, static_cast<size_t>(out.end - out.at));
        std::memcpy(out.at, p, k);
        out.at += k;
        p += k;
        n -= k;
    }
}

inline void put(FormatSink& out, const char* p, size_t n) {
    if (n <= 16 && out.end - out.at >= 16) {
        copy_short(out.at, p, n);
        out.at += n;
        return;
    }
    put_long(out, p, n);
}

// Writes a text argument, each LF as CR LF when the sink asks for it.
void put_text(FormatSink& out, const char* p, size_t n) {
    if (!out.crlf) {
        put(out, p, n);
        return;
    }
    while (n > 0) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
        size_t k = lf ? static_cast<size_t>(lf - p) : n;
        put(out, p, k);
        if (!lf) return;
        reserve(out, 2);
        std::memcpy(out.at, "\r\n", 2);
        out.at += 2;
        p += k + 1;
        n -= k + 1;
    }
}

void pad(FormatSink& out, size_t count) {
    static const char spaces[] = "                ";
    if (count <= 16 && out.end - out.at >= 16) {
        std::memcpy(out.at, spaces, 16);  // the bytes past count are written over next
        out.at += count;
        return;
    }
    while (count > 0) {
        if (out.at == out.end) out.drain(out);
        size_t k = std::min(count, static_cast<size_t>(out.end - out.at));
        std::memset(out.at, ' ', k);
        out.at += k;
        count -= k;
    }
}

// ---- Digits ----

constexpr uint64_t kPowers[20] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
    1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
    1000000000000000, 10000000000000000, 100000000000000000, 1000000000000000000,
    10000000000000000000u};

// Number of decimal digits of v (1 for 0).
inline int decimal_length(uint64_t v) {
    if (v < 10) return 1;
    int guess = ((64 - __builtin_clzll(v)) * 1233) >> 12;  // about log10 of the highest bit
    return guess + (v >= kPowers[guess]);
}

// Writes the last count decimal digits of v (leading zeros included) just before end, two at a time.
inline void put_digits(char* end, uint64_t v, int count) {
    static const char pairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
        "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
    for (; count >= 2; count -= 2, v /= 100) {
        end -= 2;
        std::memcpy(end, pairs + 2 * (v % 100), 2);
    }
    if (count) *--end = static_cast<char>('0' + v % 10);
}

void put_integer(FormatSink& out, uint32_t width, long long v) {
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    int digits = decimal_length(magnitude);
    size_t len = static_cast<size_t>(digits) + (v < 0);
    if (len < width) pad(out, width - len);
    reserve(out, len);
    if (v < 0) *out.at = '-';
    put_digits(out.at + len, magnitude, digits);
    out.at += len;
}

// ---- Reals ----

// A real rounded to `precision` decimals: the whole part and the decimals as an integer.
struct FixedParts {
    bool negative;
    uint64_t whole;
    uint64_t part;  // the precision decimals, leading zeros implied
};

// Rounds the binary value m x 2^e (m odd, or 0) to precision decimals by exact integer arithmetic:
// the fraction bits times 10^precision fit in 128 bits, and their quotient by 2^-e and its
// remainder give the decimals and the rounding exactly. False when the value's whole part needs
// more than 64 bits or the precision is beyond 18.
bool split_binary(uint64_t m, int e, int precision, FixedParts& f) {
    if (precision > 18) return false;
    f.whole = f.part = 0;
    if (m == 0) return true;
    if (e >= 0) {
        if (e > __builtin_clzll(m)) return false;  // m x 2^e takes more than 64 bits
        f.whole = m << e;
        return true;
    }
    unsigned shift = static_cast<unsigned>(-e);
    if (shift >= 128) return true;  // below 2^-64: rounds to zero at any precision here
    uint64_t scale = kPowers[precision];
    uint64_t frac = m;
    if (shift < 64) {
        f.whole = m >> shift;
        frac = m & ((uint64_t{1} << shift) - 1);
    }
    uint64_t q;
    bool up;
    if (shift < 64 && frac < (uint64_t{1} << 32) && scale < (uint64_t{1} << 32)) {
        // the usual case, a value from a float: the product fits in 64 bits
        uint64_t product = frac * scale;
        q = product >> shift;
        uint64_t r = product & ((uint64_t{1} << shift) - 1);
        uint64_t half = uint64_t{1} << (shift - 1);
        up = r > half || (r == half && ((precision > 0 ? q : f.whole) & 1));
    } else {
        unsigned __int128 product = static_cast<unsigned __int128>(frac) * scale;
        q = static_cast<uint64_t>(product >> shift);
        unsigned __int128 r = product - (static_cast<unsigned __int128>(q) << shift);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        up = r > half || (r == half && ((precision > 0 ? q : f.whole) & 1));
    }
    if (up && ++q == scale) {  // the decimals carry into the whole part
        q = 0;
        ++f.whole;
    }
    f.part = q;
    return true;
}

// m x 2^e of a finite double, m odd or 0; false for INF and NAN.
bool double_binary(double v, uint64_t& m, int& e, bool& negative) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    negative = bits >> 63;
    int biased = static_cast<int>(bits >> 52 & 0x7FF);
    if (biased == 0x7FF) return false;
    m = bits & ((uint64_t{1} << 52) - 1);
    if (biased != 0) m |= uint64_t{1} << 52;
    else biased = 1;
    e = biased - 1075;
    if (m != 0) {
        int zeros = __builtin_ctzll(m);
        m >>= zeros;
        e += zeros;
    }
    return true;
}

// The same for the x87 long double: a 64-bit m with its integer bit, a 15-bit exponent.
bool long_double_binary(long double v, uint64_t& m, int& e, bool& negative) {
    static_assert(sizeof(long double) >= 10, "the x87 80-bit long double");
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof v);
    std::memcpy(&m, bytes, 8);
    negative = bytes[9] & 0x80;
    int biased = bytes[8] | (bytes[9] & 0x7F) << 8;
    if (biased == 0x7FFF) return false;
    if (biased == 0) biased = 1;  // a subnormal has the exponent of the smallest normal
    e = biased - 16383 - 63;
    if (m != 0) {
        int zeros = __builtin_ctzll(m);
        m >>= zeros;
        e += zeros;
    }
    return true;
}

// Writes the digits of %.Nf of any long double into buf (kFixedRoom bytes), through the standard
// library's exact conversion; returns their end.
char* general_fixed_digits(char* buf, long double v, int precision) {
    if (std::isnan(v)) return std::copy_n(std::signbit(v) ? "-NAN" : "+NAN", 4, buf);
    if (std::isinf(v)) return std::copy_n(v < 0 ? "-INF" : "+INF", 4, buf);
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

void put_parts(FormatSink& out, uint32_t width, int precision, const FixedParts& f) {
    bool minus = f.negative && (f.whole != 0 || f.part != 0);  // rounds to zero: no minus sign
    int whole_digits = decimal_length(f.whole);
    size_t len = static_cast<size_t>(minus) + static_cast<size_t>(whole_digits) +
                 (precision > 0 ? static_cast<size_t>(precision) + 1 : 0);
    if (len < width) pad(out, width - len);
    reserve(out, len);
    char* p = out.at;
    if (minus) *p++ = '-';
    p += whole_digits;
    put_digits(p, f.whole, whole_digits);
    if (precision > 0) {
        *p++ = '.';
        p += precision;
        put_digits(p, f.part, precision);
    }
    out.at = p;
}

void put_general(FormatSink& out, uint32_t width, int precision, long double v) {
    char digits[kFixedRoom];
    char* end = general_fixed_digits(digits, v, precision);
    size_t len = static_cast<size_t>(end - digits);
    if (len < width) pad(out, width - len);
    reserve(out, len);
    std::memcpy(out.at, digits, len);
    out.at += len;
}

void put_real(FormatSink& out, uint32_t width, int precision, const FormatArg& a) {
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    uint64_t m;
    int e;
    FixedParts f;
    bool finite = a.kind == FormatArg::real ? double_binary(a.d, m, e, f.negative)
                                            : long_double_binary(a.f, m, e, f.negative);
    if (finite && split_binary(m, e, precision, f)) {
        put_parts(out, width, precision, f);
        return;
    }
    put_general(out, width, precision, a.kind == FormatArg::real ? static_cast<long double>(a.d) : a.f);
}

// ---- Sinks lent by this module ----

// A window on the stack whose full contents go to a callback.
struct StackWindow {
    char bytes[kFormatWindow];
    void (*deliver)(void* target, std::string_view piece);
    void* target;
};

void stack_drain(FormatSink& sink) {
    auto* w = static_cast<StackWindow*>(sink.target);
    if (sink.at > sink.start) w->deliver(w->target, std::string_view(sink.start, static_cast<size_t>(sink.at - sink.start)));
    sink.at = sink.start;
}

FormatSink stack_sink(StackWindow& w) {
    FormatSink sink;
    sink.start = sink.at = w.bytes;
    sink.end = w.bytes + sizeof w.bytes;
    sink.drain = stack_drain;
    sink.target = &w;
    return sink;
}

void append_to_string(void* target, std::string_view piece) { static_cast<std::string*>(target)->append(piece); }

// ---- Format strings ----

// A format string taken apart once: its literal runs and its conversions, in order.
struct Step {
    char conversion = 0;  // 'd', 'i', 'f', 's', or 0 for a literal run
    uint32_t width = 0;
    int precision = -1;
    const char* text = nullptr;  // a literal run, in the format itself
    uint32_t len = 0;
    uint32_t crlf_at = 0;        // the run with LF as CR LF, in CompiledFormat::crlf_text
    uint32_t crlf_len = 0;
};

struct CompiledFormat {
    const char* fmt = nullptr;
    std::vector<Step> steps;
    std::string crlf_text;
    size_t conversions = 0;
};

void add_literal(CompiledFormat& c, const char* p, size_t n) {
    Step step;
    step.text = p;
    step.len = static_cast<uint32_t>(n);
    step.crlf_at = static_cast<uint32_t>(c.crlf_text.size());
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == '\n') c.crlf_text += '\r';
        c.crlf_text += p[i];
    }
    step.crlf_len = static_cast<uint32_t>(c.crlf_text.size() - step.crlf_at);
    c.steps.push_back(step);
}

void compile(CompiledFormat& c, const char* fmt) {
    c.fmt = fmt;
    c.steps.clear();
    c.crlf_text.clear();
    c.conversions = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            const char* run_end = std::strchr(p, '%');
            if (!run_end) run_end = p + std::strlen(p);
            add_literal(c, p, static_cast<size_t>(run_end - p));
            p = run_end - 1;
            continue;
        }
        ++p;
        if (*p == '%') {
            add_literal(c, p, 1);
            continue;
        }
        Step step;
        while (*p >= '0' && *p <= '9') step.width = step.width * 10 + static_cast<uint32_t>(*p++ - '0');
        if (*p == '.') {
            step.precision = 0;
            ++p;
            while (*p >= '0' && *p <= '9') step.precision = step.precision * 10 + (*p++ - '0');
        }
        if (*p == 'l') ++p;
        if (*p != 'd' && *p != 'i' && *p != 'f' && *p != 's') format_misuse(fmt, "unknown conversion");
        step.conversion = *p;
        c.steps.push_back(step);
        ++c.conversions;
    }
}

// The program has a few dozen format strings, each a literal at its own address: each is taken
// apart once and found again by its address.
const CompiledFormat& compiled(const char* fmt) {
    static CompiledFormat table[128];
    size_t slot = (reinterpret_cast<uintptr_t>(fmt) >> 3) % 128;
    for (size_t probe = 0; probe < 128; ++probe, slot = (slot + 1) % 128) {
        CompiledFormat& c = table[slot];
        if (c.fmt == fmt) return c;
        if (c.fmt == nullptr) {
            compile(c, fmt);
            return c;
        }
    }
    static CompiledFormat overflow;  // more strings than places: taken apart each time
    compile(overflow, fmt);
    return overflow;
}

}  // namespace

void format_into(FormatSink& out, FormatString format_string, const FormatArg* args, size_t count) {
    const char* fmt = format_string.text;
    const CompiledFormat& c = compiled(fmt);
    if (c.conversions > count) format_misuse(fmt, "too few arguments");
    if (c.conversions < count) format_misuse(fmt, "too many arguments");
    const char* crlf_text = c.crlf_text.data();
    const FormatArg* a = args;
    for (const Step& step : c.steps) {
        switch (step.conversion) {
        case 0:
            if (out.crlf) put(out, crlf_text + step.crlf_at, step.crlf_len);
            else put(out, step.text, step.len);
            break;
        case 'd':
        case 'i':
            if (a->kind != FormatArg::integer) format_misuse(fmt, "integer conversion of a non-integer");
            put_integer(out, step.width, a->i);
            ++a;
            break;
        case 'f':
            if (a->kind != FormatArg::real && a->kind != FormatArg::long_real) format_misuse(fmt, "%f of a non-real");
            put_real(out, step.width, step.precision < 0 ? 6 : step.precision, *a);
            ++a;
            break;
        case 's':
            if (a->kind != FormatArg::text) format_misuse(fmt, "%s of a non-text");
            if (a->s.n < step.width) pad(out, step.width - a->s.n);
            put_text(out, a->s.p, a->s.n);
            ++a;
            break;
        }
    }
}

void format_append(std::string& out, FormatString fmt, const FormatArg* args, size_t count) {
    StackWindow w;
    w.deliver = append_to_string;
    w.target = &out;
    FormatSink sink = stack_sink(w);
    format_into(sink, fmt, args, count);
    stack_drain(sink);
}

std::string format_fixed(long double v, int precision) {
    std::string out;
    StackWindow w;
    w.deliver = append_to_string;
    w.target = &out;
    FormatSink sink = stack_sink(w);
    FormatArg a;
    a.kind = FormatArg::long_real;
    a.f = v;
    put_real(sink, 0, precision, a);
    stack_drain(sink);
    return out;
}
