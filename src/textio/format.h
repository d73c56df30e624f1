// The one formatter of the converter: every formatted text of the program goes through it.
//
// It interprets the program's format strings: %s, %d, %i, %ld with an optional width, %f with an
// optional width and precision (six decimals by default, 64 at most), and %%. Reals are printed from
// their exact binary value, rounded to the shown decimals with an exact half going to the even
// digit; a value that rounds to zero is printed without a minus sign; infinities and NaNs are
// printed as +INF, -INF, +NAN, -NAN. Every field is right-aligned with spaces in its width and
// never cut.
//
// A format string is a template argument, taken apart by the compiler: a format with an unknown
// conversion, or arguments of the wrong number or kind for its conversions, does not compile, and
// each text is written by straight code with its widths and precisions built in. The text goes
// straight into a window of bytes that its destination lends (a file's output buffer, a block on
// the stack), so it is built once and copied no more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// A format string of the program, as a template argument: format<"%d:%d">(hh, mm).
template <size_t N>
struct FormatText {
    char text[N] = {};
    consteval FormatText(const char (&literal)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
};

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

namespace format_detail {

// One conversion and the literal run before it; the last step of a format has its closing run
// and no conversion.
struct Step {
    uint32_t plain_at = 0, plain_len = 0;  // the run in Layout::plain
    uint32_t crlf_at = 0, crlf_len = 0;    // the run with LF as CR LF, in Layout::crlf
    char conversion = 0;                   // 'd' (also for 'i'), 'f', 's', or 0
    uint32_t width = 0;
    int precision = 6;
};

// A format taken apart: its steps and its literal runs, each array with 16 readable bytes past
// its last run.
template <size_t N>
struct Layout {
    std::array<Step, N> steps{};
    size_t conversions = 0;
    std::array<char, N + 16> plain{};
    std::array<char, 2 * N + 16> crlf{};
};

// Not constexpr: reaching it while a format is taken apart stops the compilation there.
void unknown_conversion_in_format();

template <size_t N>
consteval Layout<N> lay_out(const FormatText<N>& f) {
    Layout<N> l;
    uint32_t plain_n = 0, crlf_n = 0;
    Step step;
    auto literal = [&](char c) {
        l.plain[plain_n++] = c;
        ++step.plain_len;
        if (c == '\n') {
            l.crlf[crlf_n++] = '\r';
            ++step.crlf_len;
        }
        l.crlf[crlf_n++] = c;
        ++step.crlf_len;
    };
    for (size_t i = 0; i + 1 < N; ++i) {
        if (f.text[i] != '%') {
            literal(f.text[i]);
            continue;
        }
        ++i;
        if (f.text[i] == '%') {
            literal('%');
            continue;
        }
        while (f.text[i] >= '0' && f.text[i] <= '9') step.width = step.width * 10 + static_cast<uint32_t>(f.text[i++] - '0');
        if (f.text[i] == '.') {
            step.precision = 0;
            ++i;
            while (f.text[i] >= '0' && f.text[i] <= '9') step.precision = step.precision * 10 + (f.text[i++] - '0');
            if (step.precision > 64) step.precision = 64;
        }
        if (f.text[i] == 'l') ++i;
        char c = f.text[i];
        if (c == 'i') c = 'd';
        if (c != 'd' && c != 'f' && c != 's') unknown_conversion_in_format();
        step.conversion = c;
        l.steps[l.conversions++] = step;
        step = Step{};
        step.plain_at = plain_n;
        step.crlf_at = crlf_n;
    }
    l.steps[l.conversions] = step;  // the closing run
    return l;
}

template <FormatText F>
inline constexpr auto kLayout = lay_out(F);

// Whether an argument of type T suits a conversion.
template <class T>
constexpr bool suits(char conversion) {
    using U = std::remove_cvref_t<T>;
    if (conversion == 'd') return std::is_integral_v<U> && !std::is_same_v<U, bool>;
    if (conversion == 'f') return std::is_floating_point_v<U>;
    return std::is_convertible_v<const U&, std::string_view>;
}

template <FormatText F, class... A, size_t... I>
constexpr bool accepts(std::index_sequence<I...>) {
    return (suits<A>(kLayout<F>.steps[I].conversion) && ...);
}

// The pieces, out of line. A real with up to kQuickPrecision decimals has a writer for its precision.
constexpr int kQuickPrecision = 18;
void put_long(FormatSink& out, const char* p, size_t n);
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

void put_integer(FormatSink& out, uint32_t width, long long v);
template <int P>
void put_fixed(FormatSink& out, uint32_t width, double v);
template <int P>
void put_fixed(FormatSink& out, uint32_t width, long double v);
void put_fixed_any(FormatSink& out, uint32_t width, int precision, long double v);
void put_text(FormatSink& out, uint32_t width, std::string_view text);

// The three digits of every number below 1000, four bytes each (the fourth unused), and four
// bytes more so that any entry can be read four bytes from any of its places.
extern const std::array<char, 4004> kTriples;

// An integer with a width known when compiled: the usual small one written here, any other by
// put_integer.
template <uint32_t Width>
inline void put_integer_in(FormatSink& out, long long v) {
    if (static_cast<unsigned long long>(v) < 1000 && Width <= 16 && out.end - out.at >= 40) {
        uint32_t u = static_cast<uint32_t>(v);
        uint32_t len = 1 + (u >= 10) + (u >= 100);
        std::memcpy(out.at, "                ", 16);  // the bytes past the padding are written over next
        out.at += Width > len ? Width - len : 0;
        std::memcpy(out.at, kTriples.data() + 4 * u + (3 - len), 4);
        out.at += len;
        return;
    }
    put_integer(out, Width, v);
}

// Writes a literal run of L bytes, read 16 bytes at a time when it is short.
template <size_t L>
inline void put_literal(FormatSink& out, const char* p) {
    if constexpr (L == 0) {
        return;
    } else if constexpr (L <= 16) {
        if (out.end - out.at >= 16) {
            std::memcpy(out.at, p, 16);  // the bytes past L are written over next
            out.at += L;
        } else {
            put_long(out, p, L);
        }
    } else {
        put_long(out, p, L);
    }
}

template <FormatText F, size_t I>
inline void put_run(FormatSink& out) {
    constexpr Step s = kLayout<F>.steps[I];
    if constexpr (s.plain_len == s.crlf_len) {
        put_literal<s.plain_len>(out, kLayout<F>.plain.data() + s.plain_at);
    } else {
        if (out.crlf) put_literal<s.crlf_len>(out, kLayout<F>.crlf.data() + s.crlf_at);
        else put_literal<s.plain_len>(out, kLayout<F>.plain.data() + s.plain_at);
    }
}

template <FormatText F, size_t I, class T>
inline void put_step(FormatSink& out, const T& v) {
    put_run<F, I>(out);
    constexpr Step s = kLayout<F>.steps[I];
    using U = std::remove_cvref_t<T>;
    if constexpr (s.conversion == 'd') {
        put_integer_in<s.width>(out, static_cast<long long>(v));
    } else if constexpr (s.conversion == 'f') {
        if constexpr (s.precision > kQuickPrecision) put_fixed_any(out, s.width, s.precision, static_cast<long double>(v));
        else if constexpr (std::is_same_v<U, long double>) put_fixed<s.precision>(out, s.width, v);
        else put_fixed<s.precision>(out, s.width, static_cast<double>(v));  // a float is exact as a double
    } else {
        put_text(out, s.width, std::string_view(v));
    }
}

}  // namespace format_detail

// True when the arguments suit the format's conversions, in number and in kind.
template <FormatText F, class... A>
concept FormatAccepts = format_detail::kLayout<F>.conversions == sizeof...(A) &&
                        format_detail::accepts<F, A...>(std::index_sequence_for<A...>{});

// Formats into the sink's window; what it holds at the end stays there for its owner.
template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
inline void format_to(FormatSink& out, const A&... a) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (format_detail::put_step<F, I>(out, a), ...);
    }(std::index_sequence_for<A...>{});
    format_detail::put_run<F, sizeof...(A)>(out);
}

// A window on the stack whose contents go, whenever it is full and at the end, to a function.
struct StackWindow {
    char bytes[kFormatWindow];
    FormatSink sink;
    void (*deliver)(void* target, std::string_view piece);
    void* target;
    StackWindow(void (*deliver_to)(void*, std::string_view), void* to);
    StackWindow(const StackWindow&) = delete;
    StackWindow& operator=(const StackWindow&) = delete;
    // Hands over what the window holds.
    void finish();
};

void append_to_string(void* target, std::string_view piece);

template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
std::string format(const A&... a) {
    std::string out;
    StackWindow w(append_to_string, &out);
    format_to<F>(w.sink, a...);
    w.finish();
    return out;
}

// One real in fixed notation with the given precision, without width: the digits of %.Nf.
std::string format_fixed(long double v, int precision);
