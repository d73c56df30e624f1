#include "textio/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

constexpr int kMaxPrecision = 64;
// Room for the largest long double in fixed notation (4933 digits) and the decimals.
constexpr size_t kFixedRoom = 5000 + kMaxPrecision;
static_assert(kFixedRoom + 32 <= kFormatWindow, "a real always fits in one window");

// ---- The window ----

// Makes room for n more bytes (at most kFormatWindow).
inline void reserve(FormatSink& out, size_t n) {
    if (static_cast<size_t>(out.end - out.at) < n) out.drain(out);
}

}  // namespace

// Writes n bytes as they are, across windows when they are many.
void format_detail::put_long(FormatSink& out, const char* p, size_t n) {
    while (n > 0) {
        if (out.at == out.end) out.drain(out);
        size_t k = std::min(n, static_cast<size_t>(out.end - out.at));
        std::memcpy(out.at, p, k);
        out.at += k;
        p += k;
        n -= k;
    }
}

namespace {

using format_detail::put_long;

inline void put(FormatSink& out, const char* p, size_t n) {
    if (n <= 16 && out.end - out.at >= 16) {
        format_detail::copy_short(out.at, p, n);
        out.at += n;
        return;
    }
    put_long(out, p, n);
}

// Writes a text argument, each LF as CR LF when the sink asks for it.
void put_text_bytes(FormatSink& out, const char* p, size_t n) {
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

void pad_long(FormatSink& out, size_t count) {
    while (count > 0) {
        if (out.at == out.end) out.drain(out);
        size_t k = std::min(count, static_cast<size_t>(out.end - out.at));
        std::memset(out.at, ' ', k);
        out.at += k;
        count -= k;
    }
}

inline void pad(FormatSink& out, size_t count) {
    if (count <= 16 && out.end - out.at >= 16) {
        std::memcpy(out.at, "                ", 16);  // the bytes past count are written over next
        out.at += count;
        return;
    }
    pad_long(out, count);
}

// Starts a field of len bytes (at most 64) right-aligned in width: writes the padding and leaves
// room for the field and 16 bytes more, which the digit writers may fill with bytes written over
// next.
inline void begin_field(FormatSink& out, size_t width, size_t len) {
    size_t padding = width > len ? width - len : 0;
    if (padding <= 16) {
        reserve(out, 16 + len + 16);
        std::memcpy(out.at, "                ", 16);
        out.at += padding;
    } else {
        pad_long(out, padding);
        reserve(out, len + 16);
    }
}

// ---- Digits ----

constexpr uint64_t kPowers[20] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
    1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
    1000000000000000, 10000000000000000, 100000000000000000, 1000000000000000000,
    10000000000000000000u};

static const char kPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Number of decimal digits of v (1 for 0), without a branch on v.
inline int decimal_length(uint64_t v) {
    int guess = ((64 - __builtin_clzll(v | 1)) * 1233) >> 12;  // about log10 of the highest bit
    return guess + (v >= kPowers[guess]) + (v == 0);
}

// Writes the last count decimal digits of v (leading zeros included) just before end, two at a time.
void put_digits(char* end, uint64_t v, int count) {
    for (; count >= 2; count -= 2, v /= 100) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * (v % 100), 2);
    }
    if (count) *--end = static_cast<char>('0' + v % 10);
}

// The eight decimal digits of v (below 10^8, leading zeros included) as ASCII, the first digit in
// the lowest byte: the halves, then the pairs, then the digits are split in parallel lanes of one
// 64-bit word (the quotients by 100 and by 10 by multiplication, exact for these lane values).
inline uint64_t eight_digits(uint32_t v) {
    uint64_t x = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
    uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;
    x = hundreds | ((x - hundreds * 100) << 16);
    uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Full;
    x = tens | ((x - tens * 10) << 8);
    return x + 0x3030303030303030ull;
}

// Writes the count (1 to 10) last decimal digits of v at p, and up to 8 bytes past them that are
// written over next. The digits are made in a register and stored at once, whatever the count.
inline void put_short_digits(char* p, uint32_t v, int count) {
    if (count > 8) {
        uint32_t head = v / 100000000;
        v -= head * 100000000;
        std::memcpy(p, kPairs + 2 * head + (count == 9), 2);
        p += count - 8;
        count = 8;
    }
    uint64_t digits = eight_digits(v) >> (8 * (8 - count));
    std::memcpy(p, &digits, 8);
}

}  // namespace

constexpr std::array<char, 4004> format_detail::kTriples = [] {
    std::array<char, 4004> t{};
    for (int i = 0; i < 1000; ++i) {
        t[4 * i] = static_cast<char>('0' + i / 100);
        t[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
        t[4 * i + 2] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

namespace {

using format_detail::kTriples;

// Writes the three digits of v (below 1000) at p, and one byte past them that is written over next.
inline void put_triple(char* p, uint32_t v) { std::memcpy(p, kTriples.data() + 4 * v, 4); }

// Writes the count digits of v (count is its decimal length) at p, with 16 bytes of room.
inline void put_whole_digits(char* p, uint64_t v, int count) {
    if (v < 1000) std::memcpy(p, kTriples.data() + 4 * v + (3 - count), 4);
    else if (v <= UINT32_MAX) put_short_digits(p, static_cast<uint32_t>(v), count);
    else put_digits(p + count, v, count);
}

// Writes the P decimals of part (below 10^P) at p, with 16 bytes of room: three at a time from
// the table for the precisions the program prints, in a register for the others.
template <int P>
inline void put_decimals(char* p, uint64_t part) {
    uint32_t v = static_cast<uint32_t>(part);
    if constexpr (P == 3) {
        put_triple(p, v);
    } else if constexpr (P == 6) {
        put_triple(p, v / 1000);
        put_triple(p + 3, v % 1000);
    } else if constexpr (P == 9) {
        put_triple(p, v / 1000000);
        put_triple(p + 3, v / 1000 % 1000);
        put_triple(p + 6, v % 1000);
    } else if constexpr (P <= 9) {
        put_short_digits(p, v, P);
    } else {
        put_digits(p + P, part, P);
    }
}

// The same for a precision known only when the program runs.
inline void put_decimals(char* p, uint64_t part, int precision) {
    if (precision <= 9) put_short_digits(p, static_cast<uint32_t>(part), precision);
    else put_digits(p + precision, part, precision);
}

}  // namespace

void format_detail::put_integer(FormatSink& out, uint32_t width, long long v) {
    bool negative = v < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    int digits = decimal_length(magnitude);
    begin_field(out, width, static_cast<size_t>(digits) + negative);
    *out.at = '-';
    out.at += negative;
    put_whole_digits(out.at, magnitude, digits);
    out.at += digits;
}

namespace {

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
[[gnu::always_inline]] inline bool split_binary(uint64_t m, int e, int precision, FixedParts& f) {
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
        up = (r > half) | ((r == half) & (((precision > 0 ? q : f.whole) & 1) != 0));
    } else {
        unsigned __int128 product = static_cast<unsigned __int128>(frac) * scale;
        q = static_cast<uint64_t>(product >> shift);
        unsigned __int128 r = product - (static_cast<unsigned __int128>(q) << shift);
        unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        up = (r > half) | ((r == half) & (((precision > 0 ? q : f.whole) & 1) != 0));
    }
    q += up;
    bool carry = q == scale;  // the decimals carry into the whole part
    f.whole += carry;
    f.part = carry ? 0 : q;
    return true;
}

// m x 2^e of a finite double, m odd or 0; false for INF and NAN.
inline bool double_binary(double v, uint64_t& m, int& e, bool& negative) {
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
inline bool long_double_binary(long double v, uint64_t& m, int& e, bool& negative) {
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

// Writes a rounded real right-aligned in width; Precision is a constant (a writer's own precision)
// or a run-time int.
template <class Precision>
[[gnu::always_inline]] inline void put_parts(FormatSink& out, uint32_t width, Precision precision, const FixedParts& f) {
    bool minus = f.negative & ((f.whole | f.part) != 0);  // rounds to zero: no minus sign
    int whole_digits = decimal_length(f.whole);
    size_t len = static_cast<size_t>(minus) + static_cast<size_t>(whole_digits) +
                 (precision > 0 ? static_cast<size_t>(precision) + 1 : 0);
    begin_field(out, width, len);
    *out.at = '-';
    out.at += minus;
    put_whole_digits(out.at, f.whole, whole_digits);
    out.at += whole_digits;
    if (precision > 0) {
        *out.at++ = '.';
        if constexpr (std::is_same_v<Precision, int>) put_decimals(out.at, f.part, precision);
        else put_decimals<Precision::value>(out.at, f.part);
        out.at += precision;
    }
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

// A real rounded by integer arithmetic where its value allows, by the general conversion otherwise;
// Precision as for put_parts.
template <class Real, class Precision>
[[gnu::always_inline]] inline void put_real(FormatSink& out, uint32_t width, Precision precision, Real v) {
    uint64_t m;
    int e;
    FixedParts f;
    bool finite;
    if constexpr (std::is_same_v<Real, double>) finite = double_binary(v, m, e, f.negative);
    else finite = long_double_binary(v, m, e, f.negative);
    if (finite && split_binary(m, e, precision, f)) {
        put_parts(out, width, precision, f);
        return;
    }
    put_general(out, width, precision, static_cast<long double>(v));
}

}  // namespace

template <int P>
void format_detail::put_fixed(FormatSink& out, uint32_t width, double v) {
    put_real(out, width, std::integral_constant<int, P>{}, v);
}

template <int P>
void format_detail::put_fixed(FormatSink& out, uint32_t width, long double v) {
    put_real(out, width, std::integral_constant<int, P>{}, v);
}

void format_detail::put_fixed_any(FormatSink& out, uint32_t width, int precision, long double v) {
    put_real(out, width, std::min(precision, kMaxPrecision), v);
}

// The writers of the precisions 0 to kQuickPrecision.
namespace format_detail {
template <int... P>
struct FixedWriters {
    static constexpr void (*for_double[])(FormatSink&, uint32_t, double) = {&put_fixed<P>...};
    static constexpr void (*for_long_double[])(FormatSink&, uint32_t, long double) = {&put_fixed<P>...};
};
template struct FixedWriters<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18>;
static_assert(kQuickPrecision == 18, "a writer for each quick precision");
}  // namespace format_detail

void format_detail::put_text(FormatSink& out, uint32_t width, std::string_view text) {
    if (text.size() < width) pad(out, width - text.size());
    put_text_bytes(out, text.data(), text.size());
}

namespace {

void stack_drain(FormatSink& sink) {
    auto* w = static_cast<StackWindow*>(sink.target);
    if (sink.at > sink.start) w->deliver(w->target, std::string_view(sink.start, static_cast<size_t>(sink.at - sink.start)));
    sink.at = sink.start;
}

}  // namespace

StackWindow::StackWindow(void (*deliver_to)(void*, std::string_view), void* to) : deliver(deliver_to), target(to) {
    sink.start = sink.at = bytes;
    sink.end = bytes + sizeof bytes;
    sink.drain = stack_drain;
    sink.target = this;
}

void StackWindow::finish() { stack_drain(sink); }

void append_to_string(void* target, std::string_view piece) { static_cast<std::string*>(target)->append(piece); }

std::string format_fixed(long double v, int precision) {
    std::string out;
    StackWindow w(append_to_string, &out);
    format_detail::put_fixed_any(w.sink, 0, precision, v);
    w.finish();
    return out;
}
