// The number input rules: what a number is, how it rounds, what stays unread, what is lost.
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "textio/number_scan.h"

namespace {

struct RealCase {
    const char* input;
    bool read;
    float value;        // when read (NaN compared by sign)
    const char* rest;   // what stays unread
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ScanReal, TableOfInputs) {
    const RealCase cases[] = {
        {"20", true, 20.0f, ""},
        {"16,7", true, 16.0f, ",7"},
        {"16.7 10 1280", true, 16.7f, " 10 1280"},
        {"  \t\n\v\f7", true, 7.0f, ""},
        {"x", false, 0, "x"},
        {"+", false, 0, ""},
        {"+x", false, 0, "x"},
        {".", false, 0, ""},
        {".\n", false, 0, "\n"},
        {"-.x", false, 0, "x"},
        {"1e,", true, 1.0f, ","},
        {"1e+,", true, 1.0f, ","},
        {"1E-2", true, 0.01f, ""},
        {"1.2e3", true, 1200.0f, ""},
        {"-0.5", true, -0.5f, ""},
        {".5", true, 0.5f, ""},
        {"5.", true, 5.0f, ""},
        {"5..", true, 5.0f, "."},
        {"007", true, 7.0f, ""},
        {"-INF", true, -kInf, ""},
        {"+INFINITY", true, kInf, "INITY"},
        {"-NANx", true, -kNaN, "x"},
        {"+NAN", true, kNaN, ""},
        {"inf", false, 0, "inf"},
        {"INF", false, 0, "INF"},
        {"NAN", false, 0, "NAN"},
        {"+inf", false, 0, "inf"},
        {"+IN,", false, 0, ","},
        {"1e99999", true, kInf, ""},
        {"-1e99999999999999999999", true, -kInf, ""},
        {"1e-99999", true, 0.0f, ""},
        {"3.4028236e38", true, kInf, ""},         // beyond the largest float after rounding
        {"3.4028235e38", true, 3.4028235e38f, ""},
        {"1.4e-45", true, 1.4e-45f, ""},          // the smallest subnormal
        {"0.00000000000000000000000000000000000000000000000001", true, 0.0f, ""},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.input);
        StringSource in{c.input, c.input + std::strlen(c.input)};
        float v = 123.0f;
        bool ok = scan_real(in, v);
        EXPECT_EQ(ok, c.read);
        if (!ok) EXPECT_EQ(v, 123.0f) << "target must keep its value";
        else if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(v) && std::signbit(v) == std::signbit(c.value));
        else EXPECT_EQ(v, c.value);
        EXPECT_EQ(std::string(in.p, in.end), c.rest);
    }
}

TEST(ScanReal, RoundsOnceToSinglePrecision) {
    // 1 + 2^-24 is exactly half way between two floats: ties to even gives 1. A digit further on
    // tips it up; a double conversion first would lose that digit's effect.
    const char* halfway = "1.000000059604644775390625";
    const char* above = "1.00000005960464477539062500000000000000000000000000000001";
    StringSource a{halfway, halfway + std::strlen(halfway)};
    StringSource b{above, above + std::strlen(above)};
    float x = 0, y = 0;
    ASSERT_TRUE(scan_real(a, x));
    ASSERT_TRUE(scan_real(b, y));
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, std::nextafter(1.0f, 2.0f));
}

// Short decimals (the common quick case) against the C library's correctly rounded strtof: random
// ones of every size and scale, and the shortest decimals on either side of float midpoints, where
// a double rounded once more to float could go the wrong way.
TEST(ScanReal, ShortDecimalsMatchAnIndependentReference) {
    uint64_t seed = 99;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 11;
    };
    std::vector<std::string> inputs;
    for (int i = 0; i < 100000; ++i) {
        std::string t = std::to_string(next() % 10000000000000000ull);
        t.insert(t.size() - std::min<size_t>(t.size(), next() % 18), ".");
        if (next() % 3 == 0) t += "e" + std::to_string(static_cast<int>(next() % 60) - 30);
        inputs.push_back(t);
        float f = std::ldexp(static_cast<float>(next() % (1u << 24)), static_cast<int>(next() % 80) - 40);
        double midpoint = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1e30f))) / 2;
        char buf[64];
        for (int digits : {15, 16, 17}) {
            std::snprintf(buf, sizeof buf, "%.*g", digits, midpoint);
            inputs.push_back(buf);
        }
    }
    for (const std::string& t : inputs) {
        StringSource in{t.data(), t.data() + t.size()};
        float v = 0;
        ASSERT_TRUE(scan_real(in, v)) << t;
        ASSERT_EQ(v, std::strtof(t.c_str(), nullptr)) << t;
        // the trace field: a double first, then a float
        ASSERT_EQ(text_to_trace_number(t), static_cast<float>(std::strtod(t.c_str(), nullptr))) << t;
    }
}

TEST(ScanReal, VeryLongMantissaKeepsExactRounding) {
    std::string digits = "1.000000059604644775390625" + std::string(5000, '0') + "1";
    StringSource in{digits.data(), digits.data() + digits.size()};
    float v = 0;
    ASSERT_TRUE(scan_real(in, v));
    EXPECT_EQ(v, std::nextafter(1.0f, 2.0f));
    std::string big(400, '9');
    StringSource in2{big.data(), big.data() + big.size()};
    ASSERT_TRUE(scan_real(in2, v));
    EXPECT_EQ(v, kInf);
}

struct IntCase {
    const char* input;
    bool read;
    int16_t value;
    const char* rest;
};

TEST(ScanInt16, TableOfInputs) {
    const IntCase cases[] = {
        {"10", true, 10, ""},
        {"  -5:", true, -5, ":"},
        {"007", true, 7, ""},
        {"32767", true, 32767, ""},
        {"32768", true, -32768, ""},
        {"40000", true, -25536, ""},
        {"65536", true, 0, ""},
        {"65541", true, 5, ""},
        {"-65541", true, -5, ""},
        {"99999999999999999999", true, -1, ""},
        {"1280 /1024", true, 1280, " /1024"},
        {"x", false, 0, "x"},
        {",7", false, 0, ",7"},
        {"+", false, 0, ""},
        {"-x", false, 0, "x"},
        {".5", false, 0, ".5"},
        {"+INF", false, 0, "INF"},
        {"12.5", true, 12, ".5"},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.input);
        StringSource in{c.input, c.input + std::strlen(c.input)};
        int16_t v = 99;
        bool ok = scan_int16(in, v);
        EXPECT_EQ(ok, c.read);
        EXPECT_EQ(v, ok ? c.value : 99);
        EXPECT_EQ(std::string(in.p, in.end), c.rest);
    }
}

// Numbers read in place from a view of a stream's bytes (the quick way, where it applies) give
// the same value, the same answer and leave the same rest as the scan through the stream itself:
// random texts from pieces of numbers and of what can stop one.
TEST(ScanReal, InPlaceLikeThroughTheStream) {
    const char* pieces[] = {"0", "7", "45", "000", ".", "-", "+", "e", "E", " ", "\r", "\n", ",", ":",
                            "INF", "NAN", "\x1a", "12345678901234567890", "3.4028236e38", "1.4e-45"};
    uint64_t seed = 99;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % n;
    };
    auto read_rest = [](TextStream& s) {
        std::string rest;
        for (int c = ts_getc(s); c != END_OF_DATA; c = ts_getc(s)) rest.push_back(static_cast<char>(c));
        return rest;
    };
    int in_place = 0;
    for (int round = 0; round < 40000; ++round) {
        std::string text;
        for (uint64_t n = 1 + next(6); n > 0; --n) text += pieces[next(sizeof pieces / sizeof pieces[0])];
        bool as_int = next(2) == 0, given_back = next(2) == 0;
        TextStream a, b;
        ts_open_memory(a, text);
        ts_open_memory(b, text);
        if (given_back) {
            ts_ungetc(a, ts_getc(a));
            ts_ungetc(b, ts_getc(b));
        }
        StreamSpan span;
        if (!ts_span_open(b, span)) continue;
        StreamSource through{a};
        float fa = 1.0f, fb = 1.0f;
        int16_t ia = 1, ib = 1;
        bool ok_a = as_int ? scan_int16(through, ia) : scan_real(through, fa);
        bool ok_b = as_int ? scan_int16(span, ib) : scan_real(span, fb);
        if (span.failed) continue;  // a reader then starts again through the stream
        ++in_place;
        ts_span_commit(b, span);
        SCOPED_TRACE(text);
        ASSERT_EQ(ok_a, ok_b);
        ASSERT_EQ(ia, ib);
        ASSERT_EQ(std::memcmp(&fa, &fb, sizeof fa), 0) << fa << " " << fb;
        ASSERT_EQ(ts_tell(a), ts_tell(b));
        ASSERT_EQ(read_rest(a), read_rest(b));
    }
    EXPECT_GT(in_place, 10000);
}

// A number that ends with its string is read in place, the quick way, like one that a blank
// follows: not a character is fetched one at a time, and it reads as the scan proper reads it.
TEST(ScanReal, NumberEndingItsStringReadInPlace) {
    struct Counted : StringSource {
        int fetched = 0;
        int get() {
            ++fetched;
            return StringSource::get();
        }
    };
    const char* reals[] = {"12.5", "-0.001", "+345", "7.", "0", "500000.010", "9999999999999999999"};
    for (const char* t : reals) {
        SCOPED_TRACE(t);
        Counted in{{t, t + std::strlen(t)}};
        float v = 0;
        ASSERT_TRUE(scan_real(in, v));
        EXPECT_EQ(in.fetched, 0);
        EXPECT_EQ(in.p, in.end);
        EXPECT_EQ(v, std::strtof(t, nullptr));
    }
    const char* integers[] = {"12", "-7", "+40000", "00"};
    for (const char* t : integers) {
        SCOPED_TRACE(t);
        Counted in{{t, t + std::strlen(t)}};
        int16_t v = 0;
        ASSERT_TRUE(scan_int16(in, v));
        EXPECT_EQ(in.fetched, 0);
        EXPECT_EQ(in.p, in.end);
        EXPECT_EQ(v, static_cast<int16_t>(std::strtol(t, nullptr, 10)));
    }
}

TEST(TraceField, ConvertsLikeTheLayerReader) {
    EXPECT_EQ(text_to_trace_number("345.5,"), 345.5f);
    EXPECT_EQ(text_to_trace_number(" 345\n"), 345.0f);
    EXPECT_EQ(text_to_trace_number("\n"), 0.0f);
    EXPECT_EQ(text_to_trace_number("abc"), 0.0f);
    EXPECT_EQ(text_to_trace_number("-2.5"), -2.5f);
    EXPECT_EQ(text_to_trace_number("+INF"), kInf);
    EXPECT_EQ(text_to_trace_number("INF"), 0.0f);
    EXPECT_TRUE(std::isnan(text_to_trace_number("-NAN")));
    EXPECT_EQ(text_to_trace_number("1e30"), 1e30f);
    EXPECT_EQ(text_to_trace_number("1e300"), kInf);  // a double, then too large for a float
}

}  // namespace
