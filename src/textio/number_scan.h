// The one number scanner of the converter, shared by the console answers, the position records and
// the trace field of the layer lines.
//
// Rules: white space before a number is skipped; a real is an optional sign, decimal digits with at
// most one "." and an optional exponent; "." is the decimal point whatever the locale; an "e" (and
// its sign) with no digit after it is consumed and the number is taken without exponent; a sign
// followed directly by the capital letters INF or NAN gives an infinity or a NaN of that sign, and
// no other spelling of them is a number. Reals are rounded once to the target precision,
// magnitudes beyond its range becoming infinite (or zero). An integer is an optional sign and
// decimal digits, kept modulo 65536 as a 16-bit signed value. A number ends at the first
// character that cannot continue it, which stays unread. When no number can be read, the character
// that stopped the scan stays unread, whatever was consumed before it is lost, and the target
// keeps its value.
//
// The scanner reads through any source with get() (a byte, or -1 at the end) and unget(c).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/text_stream.h"

struct StringSource {
    const char* p;
    const char* end;
    int get() { return p < end ? static_cast<unsigned char>(*p++) : -1; }
    void unget(int c) { if (c >= 0) --p; }
    // Its bytes, for the quick way of the scanner (see LendsBytes): all that is left of the text, so
    // that a number may end where they end.
    static constexpr bool lends_to_the_end = true;
    bool lend(const unsigned char*& from, const unsigned char*& to) const {
        from = reinterpret_cast<const unsigned char*>(p);
        to = reinterpret_cast<const unsigned char*>(end);
        return true;
    }
    void took_until(const unsigned char* t) { p = reinterpret_cast<const char*>(t); }
};

struct StreamSource {
    TextStream& s;
    int get() { return ts_getc(s); }
    void unget(int c) { ts_ungetc(s, c); }
};

inline bool is_scan_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Significant digits kept; a longer mantissa is cut and a sticky 1 stands for the nonzero rest,
// which keeps the rounding of float and double exact.
constexpr size_t kMaxSignificantDigits = 1000;
constexpr long long kExponentLimit = 1000000000;

// The significant digits of a scanned number, in place (no allocation per number).
struct ScanDigits {
    char text[kMaxSignificantDigits + 1];  // and the sticky digit
    size_t n = 0;
    uint64_t head = 0;                     // the value of the first 19 digits
    bool empty() const { return n == 0; }
    size_t size() const { return n; }
    void push_back(char c) {
        if (n < 19) head = head * 10 + static_cast<uint64_t>(c - '0');
        text[n++] = c;
    }
    const char* begin() const { return text; }
    const char* end() const { return text + n; }
};

// What a real-number scan found, before rounding to a precision.
struct DecimalText {
    enum Kind { none, finite, infinite, not_a_number } kind = none;
    bool negative = false;
    ScanDigits digits;      // significant digits, no leading zeros; empty for a zero
    long long exponent = 0; // value = digits x 10^exponent
};

template <class Src>
int skip_scan_space(Src& in) {
    int c = in.get();
    while (is_scan_space(c)) c = in.get();
    return c;
}

// Matches the letters after INF/NAN's first one; on a mismatch the letters read are lost and the
// character that does not fit stays unread.
template <class Src>
bool match_letters(Src& in, const char* rest) {
    for (; *rest; ++rest) {
        int c = in.get();
        if (c != *rest) { in.unget(c); return false; }
    }
    return true;
}

// A source that can lend its next bytes in place (a string, a view of a stream's buffer) has a
// quick way for the usual number: digits with at most one point, followed in the same bytes by a
// character that cannot continue it, or ending with them when they are all the text there is (a
// string's). Anything else (no digit, an exponent, INF or NAN, many digits, a CR or 0x1A inside,
// the end of a stream's bytes in memory) is left to the scan proper, which then starts from the
// beginning.
template <class Src>
concept LendsBytes = requires(Src& in, const unsigned char*& p, const unsigned char*& end) {
    { in.lend(p, end) } -> std::same_as<bool>;
    in.took_until(p);
};

// Whether the bytes a source lends run to the end of its text: a number may then end where they do.
template <class Src>
constexpr bool lends_to_the_end = requires { requires Src::lends_to_the_end; };

// Whether a quick way that stopped at p may take the number as it stands: the byte there cannot
// continue it (an exponent would, for a real) and is itself, or there is none and the text ends.
template <class Src>
bool quick_stop(const unsigned char* p, const unsigned char* end, bool e_continues) {
    if (p == end) return lends_to_the_end<Src>;
    return !(e_continues && (*p == 'e' || *p == 'E')) && text_plain(*p);
}

template <class Src>
bool quick_decimal_in(Src& in, DecimalText& out) {
    const unsigned char *p, *end;
    if (!in.lend(p, end)) return false;
    while (p < end && is_scan_space(*p)) ++p;
    if (p < end && (*p == '+' || *p == '-')) out.negative = *p++ == '-';
    bool any_digit = false;
    long long scale = 0;
    while (p < end && *p == '0') { any_digit = true; ++p; }
    for (; p < end && is_digit(*p); ++p) {
        if (out.digits.size() == 19) return false;
        any_digit = true;
        out.digits.push_back(static_cast<char>(*p));
    }
    if (p < end && *p == '.') {
        ++p;
        if (out.digits.empty())
            for (; p < end && *p == '0'; ++p) { any_digit = true; --scale; }
        for (; p < end && is_digit(*p); ++p) {
            if (out.digits.size() == 19) return false;
            any_digit = true;
            out.digits.push_back(static_cast<char>(*p));
            --scale;
        }
    }
    if (!any_digit || !quick_stop<Src>(p, end, true)) return false;
    out.kind = DecimalText::finite;
    out.exponent = scale;
    in.took_until(p);
    return true;
}

// The quick way into out; when it does not apply, out is left as it was made, empty.
template <class Src>
bool quick_decimal(Src& in, DecimalText& out) {
    if (quick_decimal_in(in, out)) return true;
    out.negative = false;
    out.digits.n = 0;
    out.digits.head = 0;
    return false;
}

template <class Src>
DecimalText scan_decimal(Src& in) {
    DecimalText out;  // one object for both ways, returned in place
    if constexpr (LendsBytes<Src>) {
        if (quick_decimal(in, out)) return out;
    }
    int c = skip_scan_space(in);
    if (c == '+' || c == '-') {
        out.negative = c == '-';
        c = in.get();
        if (c == 'I' || c == 'N') {
            bool inf = c == 'I';
            if (!match_letters(in, inf ? "NF" : "AN")) return out;
            out.kind = inf ? DecimalText::infinite : DecimalText::not_a_number;
            return out;
        }
    }
    bool any_digit = false, point = false, sticky = false;
    long long scale = 0;
    for (;; c = in.get()) {
        if (is_digit(c)) {
            any_digit = true;
            if (out.digits.empty() && c == '0') {
                if (point) --scale;
            } else if (out.digits.size() < kMaxSignificantDigits) {
                out.digits.push_back(static_cast<char>(c));
                if (point) --scale;
            } else {
                sticky |= c != '0';
                if (!point) ++scale;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) { in.unget(c); return out; }
    out.kind = DecimalText::finite;
    if (c == 'e' || c == 'E') {
        c = in.get();
        bool exp_negative = false;
        if (c == '+' || c == '-') { exp_negative = c == '-'; c = in.get(); }
        long long e = 0;
        for (; is_digit(c); c = in.get())
            if (e < kExponentLimit) e = e * 10 + (c - '0');
        scale += exp_negative ? -e : e;
    }
    in.unget(c);
    if (sticky) { out.digits.push_back('1'); --scale; }
    out.exponent = scale;
    return out;
}

// Rounds a scanned number to float or double; false when it was not a number.
bool decimal_to_float(const DecimalText& d, float& out);
bool decimal_to_double(const DecimalText& d, double& out);

// Reads a real into target, rounded once to single precision; false (target unchanged) when no
// number could be read.
template <class Src>
bool scan_real(Src& in, float& target) {
    return decimal_to_float(scan_decimal(in), target);
}

// The quick way for the usual integer, as for reals.
template <class Src>
bool quick_int16(Src& in, int16_t& target) {
    const unsigned char *p, *end;
    if (!in.lend(p, end)) return false;
    while (p < end && is_scan_space(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || !is_digit(*p)) return false;
    uint32_t v = 0;
    for (; p < end && is_digit(*p); ++p) v = (v * 10 + static_cast<uint32_t>(*p - '0')) & 0xFFFFu;
    if (!quick_stop<Src>(p, end, false)) return false;
    in.took_until(p);
    if (negative) v = (0x10000u - v) & 0xFFFFu;
    target = static_cast<int16_t>(v >= 0x8000u ? static_cast<int32_t>(v) - 0x10000 : static_cast<int32_t>(v));
    return true;
}

// Reads a 16-bit integer into target; false (target unchanged) when no number could be read.
template <class Src>
bool scan_int16(Src& in, int16_t& target) {
    if constexpr (LendsBytes<Src>) {
        if (quick_int16(in, target)) return true;
    }
    int c = skip_scan_space(in);
    bool negative = false;
    if (c == '+' || c == '-') { negative = c == '-'; c = in.get(); }
    if (!is_digit(c)) { in.unget(c); return false; }
    uint32_t v = 0;
    for (; is_digit(c); c = in.get()) v = (v * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFFu;
    in.unget(c);
    if (negative) v = (0x10000u - v) & 0xFFFFu;
    target = static_cast<int16_t>(v >= 0x8000u ? static_cast<int32_t>(v) - 0x10000 : static_cast<int32_t>(v));
    return true;
}

// Converts a text the way the layer file's trace field is read: as a double, 0 when there is no
// number, then narrowed to single precision.
float text_to_trace_number(std::string_view text);
