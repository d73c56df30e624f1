// The one formatter of the converter: every formatted text of the program goes through it.
//
// It interprets the program's format strings: %s, %d, %i, %ld with an optional width, %f with an
// optional width and precision (six decimals by default, 64 at most), and %%. Reals are printed from the exact
// binary value of a long double, rounded to the shown decimals with an exact half going to the
// even digit; a value that rounds to zero is printed without a minus sign; infinities and NaNs are
// printed as +INF, -INF, +NAN, -NAN. Every field is right-aligned with spaces in its width and
// never cut. An argument of the wrong kind for its conversion is a programming error and aborts.
//
// The text goes to a sink piece by piece (the literal runs of the format, the padding, each
// field), so a long %s argument is never copied into a text of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

struct FormatArg {
    enum Kind { integer, real, text } kind;
    long long i = 0;
    long double f = 0;
    std::string_view s;
};

template <class T>
FormatArg format_arg(const T& v) {
    if constexpr (std::is_integral_v<T>) {
        return FormatArg{FormatArg::integer, static_cast<long long>(v), 0, {}};
    } else if constexpr (std::is_floating_point_v<T>) {
        return FormatArg{FormatArg::real, 0, static_cast<long double>(v), {}};
    } else {
        return FormatArg{FormatArg::text, 0, 0, std::string_view(v)};
    }
}

// Where formatted text goes: put(target, piece) for each piece, in order.
struct FormatSink {
    void (*put)(void* target, std::string_view piece);
    void* target;
};

void format_into(FormatSink sink, const char* fmt, const FormatArg* args, size_t count);
// Appends the formatted text to out.
void format_append(std::string& out, const char* fmt, const FormatArg* args, size_t count);

template <class... A>
std::string format(const char* fmt, const A&... a) {
    const FormatArg args[] = {format_arg(a)..., FormatArg{FormatArg::integer, 0, 0, {}}};
    std::string out;
    format_append(out, fmt, args, sizeof...(A));
    return out;
}

// One real in fixed notation with the given precision, without width: the digits of %.Nf.
std::string format_fixed(long double v, int precision);
