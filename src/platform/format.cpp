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

[[noreturn]] void format_misuse(const char* fmt, const char* what) {
    std::fprintf(stderr, "format \"%s\": %s\n", fmt, what);
    std::abort();
}

// Copies n bytes; most pieces are a few characters, copied by two overlapping fixed-size moves
// instead of a call.
inline void copy_short(char* dst, const char* src, size_t n) {
    if (n >= 8 && n <= 16) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 2 && n < 4) {
        std::memcpy(dst, src, 2);
        dst[n - 1] = src[n - 1];
    } else if (n == 1) {
        dst[0] = src[0];
    } else if (n > 16) {
        std::memcpy(dst, src, n);
    }
}

// The small pieces of one formatted text are gathered here and reach the sink together; a long
// piece goes to the sink as it is.
struct Gather {
    FormatSink sink;
    char buf[512];
    size_t n = 0;
    void flush() {
        if (n > 0) sink.put(sink.target, std::string_view(buf, n));
        n = 0;
    }
    void put(std::string_view piece) {
        if (n + piece.size() > sizeof buf) {
            flush();
            if (piece.size() > sizeof buf / 2) { sink.put(sink.target, piece); return; }
        }
        copy_short(buf + n, piece.data(), piece.size());
        n += piece.size();
    }
    void pad(size_t count) {
        while (count > 0) {
            if (n == sizeof buf) flush();
            size_t k = std::min(count, sizeof buf - n);
            std::memset(buf + n, ' ', k);
            n += k;
            count -= k;
        }
    }
};

[[gnu::always_inline]] inline void put_padded(Gather& out, size_t width, std::string_view field) {
    if (field.size() < width) out.pad(width - field.size());
    out.put(field);
}

constexpr uint64_t kPowers[20] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
    1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
    1000000000000000, 10000000000000000, 100000000000000000, 1000000000000000000,
    10000000000000000000u};

// Writes the last count decimal digits of v (leading zeros included) just before end, two at a time.
void put_digits(char* end, uint64_t v, int count) {
    static const char pairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
        "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
    for (; count >= 2; count -= 2, v /= 100) {
        end -= 2;
        std::memcpy(end, pairs + 2 * (v % 100), 2);
    }
    if (count) *--end = static_cast<char>('0' + v % 10);
}

int digit_count(uint64_t v) {
    int n = 1;
    while (n < 20 && v >= kPowers[n]) ++n;
    return n;
}

// The digits of v rounded to precision decimals, by exact integer arithmetic, when v x 10^precision
// fits in 64 bits: the x87 long double is m x 2^-shift with a 64-bit m, so v x 10^p = m x 10^p /
// 2^shift, whose integer part and remainder a 128-bit product gives exactly. False when v lies
// outside that range.
bool exact_fixed_small(long double v, int precision, char* buf, char*& end) {
    if (precision > 18) return false;
    static_assert(sizeof(long double) >= 10, "the x87 80-bit long double");
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof v);
    uint64_t m;
    std::memcpy(&m, bytes, 8);  // the mantissa, its integer bit included
    int biased = (bytes[8] | (bytes[9] & 0x7F) << 8);
    // |v| = m / 2^shift; a subnormal has the exponent of the smallest normal
    int shift = 16383 + 63 - (biased == 0 ? 1 : biased);
    if (shift < 1) return false;  // 2^63 and beyond
    if (shift > 126) {
        m = 0;  // below 2^-62: rounds to zero at any precision here
        shift = 1;
    }
    uint64_t scale = kPowers[precision];
    uint64_t digits;
    // A value from a float has few bits: without its trailing zero bits the product mostly fits
    // in 64 bits, which is cheaper than 128.
    int zeros = m ? __builtin_ctzll(m) : 0;
    if (zeros > shift - 1) zeros = shift - 1;
    uint64_t small = m >> zeros;
    int small_shift = shift - zeros;
    if (small < (uint64_t{1} << 34) && scale < (uint64_t{1} << 30) && small_shift < 64) {
        uint64_t product = small * scale;
        uint64_t q = product >> small_shift;
        uint64_t r = product - (q << small_shift);
        uint64_t half = uint64_t{1} << (small_shift - 1);
        if (r > half || (r == half && (q & 1))) ++q;
        digits = q;
    } else {
        unsigned __int128 product = static_cast<unsigned __int128>(m) * scale;
        unsigned __int128 q = product >> shift;
        unsigned __int128 r = product - (q << shift);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (r > half || (r == half && (q & 1))) ++q;
        if (q > UINT64_MAX) return false;
        digits = static_cast<uint64_t>(q);
    }
    char* p = buf;
    if (std::signbit(v) && digits != 0) *p++ = '-';  // rounds to zero: no minus sign
    uint64_t whole = digits / scale, part = digits % scale;
    int whole_digits = digit_count(whole);
    put_digits(p + whole_digits, whole, whole_digits);
    p += whole_digits;
    if (precision > 0) {
        *p++ = '.';
        put_digits(p + precision, part, precision);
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

namespace {

// A format string taken apart once: its literal runs and its conversions, in order.
struct Step {
    const char* text = nullptr;  // a literal run (conversion 0), or the conversion's place
    uint32_t len = 0;
    char conversion = 0;         // 'd', 'i', 'f', 's', or 0 for a literal run
    uint32_t width = 0;
    int precision = -1;
};

struct CompiledFormat {
    const char* fmt = nullptr;
    std::string text;            // the format as it was compiled, to check a reused address
    std::vector<Step> steps;
    size_t conversions = 0;
};

void compile(CompiledFormat& c, const char* fmt) {
    c.fmt = fmt;
    c.text = fmt;
    c.steps.clear();
    c.conversions = 0;
    for (const char* p = fmt; *p; ++p) {
        Step step;
        if (*p != '%') {
            const char* run_end = std::strchr(p, '%');
            if (!run_end) run_end = p + std::strlen(p);
            step.text = p;
            step.len = static_cast<uint32_t>(run_end - p);
            c.steps.push_back(step);
            p = run_end - 1;
            continue;
        }
        ++p;
        if (*p == '%') {
            step.text = p;
            step.len = 1;
            c.steps.push_back(step);
            continue;
        }
        step.text = p - 1;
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

// The program has a few dozen format strings, each at its own address: each is taken apart once.
const CompiledFormat& compiled(const char* fmt) {
    static CompiledFormat table[128];
    size_t slot = (reinterpret_cast<uintptr_t>(fmt) >> 3) % 128;
    for (size_t probe = 0; probe < 128; ++probe, slot = (slot + 1) % 128) {
        CompiledFormat& c = table[slot];
        if (c.fmt == fmt && c.text == fmt) return c;
        if (c.fmt == nullptr || c.fmt == fmt) {
            compile(c, fmt);
            return c;
        }
    }
    static CompiledFormat overflow;  // more strings than places: taken apart each time
    compile(overflow, fmt);
    return overflow;
}

}  // namespace

void format_into(FormatSink sink, const char* fmt, const FormatArg* args, size_t count) {
    const CompiledFormat& c = compiled(fmt);
    if (c.conversions > count) format_misuse(fmt, "too few arguments");
    if (c.conversions < count) format_misuse(fmt, "too many arguments");
    Gather out;
    out.sink = sink;
    const FormatArg* a = args;
    for (const Step& step : c.steps) {
        switch (step.conversion) {
        case 0:
            out.put(std::string_view(step.text, step.len));
            break;
        case 'd':
        case 'i': {
            if (a->kind != FormatArg::integer) format_misuse(fmt, "integer conversion of a non-integer");
            char digits[32];
            auto res = std::to_chars(digits, digits + sizeof digits, a->i);
            put_padded(out, step.width, std::string_view(digits, static_cast<size_t>(res.ptr - digits)));
            ++a;
            break;
        }
        case 'f': {
            if (a->kind != FormatArg::real) format_misuse(fmt, "%f of a non-real");
            char digits[kFixedRoom];
            char* end = fixed_digits(digits, a->f, step.precision < 0 ? 6 : step.precision);
            put_padded(out, step.width, std::string_view(digits, static_cast<size_t>(end - digits)));
            ++a;
            break;
        }
        case 's':
            if (a->kind != FormatArg::text) format_misuse(fmt, "%s of a non-text");
            put_padded(out, step.width, a->s);
            ++a;
            break;
        }
    }
    out.flush();
}
