// The one formatter of the converter: every formatted text of the program goes through it.
//
// It interprets the program's format strings: %s, %d, %i, %ld with an optional width, %f with an
// optional width and precision (six decimals by default, 64 at most), and %%. Reals are printed from
// their exact binary value, rounded to the shown decimals with an exact half going to the even
// digit; a value that rounds to zero is printed without a minus sign; infinities and NaNs are
// printed as +INF, -INF, +NAN, -NAN. Every field is right-aligned with spaces in its width and
// never cut. An argument of the wrong kind for its conversion is a programming error and aborts.
//
// The text is written straight into a window of bytes that its destination lends (a file's
// output buffer, a block on the stack), so a text is built once and copied no more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// A format string of the program: always a string literal, so the text at its address never
// changes and the formatter can take it apart once and find it again by its address alone.
struct FormatString {
    const char* text;
    template <size_t N>
    consteval FormatString(const char (&literal)[N]) : text(literal) {}
};

struct FormatArg {
    enum Kind : unsigned char { integer, real, long_real, text } kind;
    union {
        long long i;
        double d;         // a float or a double: both are exact as a double
        long double f;
        struct { const char* p; size_t n; } s;
    };
};

template <class T>
FormatArg format_arg(const T& v) {
    FormatArg a;
    if constexpr (std::is_integral_v<T>) {
        a.kind = FormatArg::integer;
        a.i = static_cast<long long>(v);
    } else if constexpr (std::is_same_v<T, long double>) {
        a.kind = FormatArg::long_real;
        a.f = v;
    } else if constexpr (std::is_floating_point_v<T>) {
        a.kind = FormatArg::real;
        a.d = static_cast<double>(v);
    } else {
        std::string_view text(v);
        a.kind = FormatArg::text;
        a.s = {text.data(), text.size()};
    }
    return a;
}

// Stands after the arguments, so that a text without any still has an array.
inline FormatArg format_end() {
    FormatArg a;
    a.kind = FormatArg::integer;
    a.i = 0;
    return a;
}

// The window the formatter writes into: bytes go at `at`, up to `end`. When a piece does not fit,
// drain hands over the bytes from `start` to `at` and makes a new window of at least kFormatWindow
// bytes. With crlf set, every LF of the text is written as CR LF.
struct FormatSink {
    char* start = nullptr;
    char* at = nullptr;
    char* end = nullptr;
    bool crlf = false;
    void (*drain)(FormatSink& sink) = nullptr;
    void* target = nullptr;
};

constexpr size_t kFormatWindow = 8192;

// Formats into the sink's window; what it holds at the end stays there for its owner.
void format_into(FormatSink& sink, FormatString fmt, const FormatArg* args, size_t count);
// Appends the formatted text to out.
void format_append(std::string& out, FormatString fmt, const FormatArg* args, size_t count);

template <class... A>
std::string format(FormatString fmt, const A&... a) {
    const FormatArg args[] = {format_arg(a)..., format_end()};
    std::string out;
    format_append(out, fmt, args, sizeof...(A));
    return out;
}

// One real in fixed notation with the given precision, without width: the digits of %.Nf.
std::string format_fixed(long double v, int precision);
