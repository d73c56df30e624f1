// The printing rules: widths, exact rounding with ties to even, no "-0", signed INF and NAN.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <limits>

#include <gtest/gtest.h>

#include "textio/format.h"

namespace {

TEST(Format, RealsWithWidthAndPrecision) {
    const long double kInf = std::numeric_limits<long double>::infinity();
    const long double kNaN = std::numeric_limits<long double>::quiet_NaN();
    EXPECT_EQ(format<"%13.9f">(45.5L), " 45.500000000");
    EXPECT_EQ(format<"%13.9f">(static_cast<float>(45.00035)), " 45.000350952");
    EXPECT_EQ(format<"%.3f">(-0.0004L), "0.000");
    EXPECT_EQ(format<"%10.3f">(-0.0004L), "     0.000");
    EXPECT_EQ(format<"%.3f">(-0.0L), "0.000");
    EXPECT_EQ(format<"%.3f">(-0.0006L), "-0.001");
    EXPECT_EQ(format<"%.0f">(0.5L), "0");  // exact halves go to the even digit
    EXPECT_EQ(format<"%.0f">(1.5L), "2");
    EXPECT_EQ(format<"%.0f">(2.5L), "2");
    EXPECT_EQ(format<"%.0f">(-0.5L), "0");
    EXPECT_EQ(format<"%.3f">(0.0625L), "0.062");
    EXPECT_EQ(format<"%.3f">(0.1875L), "0.188");
    EXPECT_EQ(format<"%.2f">(0.125L), "0.12");
    EXPECT_EQ(format<"%.1f">(0.15L), "0.2");  // 0.15 as a long double lies above the half
    EXPECT_EQ(format<"%.1f">(static_cast<double>(0.15)), "0.1");  // as a double below
    EXPECT_EQ(format<"%.1f">(static_cast<float>(0.15)), "0.2");  // as a float above it again
    EXPECT_EQ(format<"%4.2f">(16.7f), "16.70");
    EXPECT_EQ(format<"%5.3f">(345.5L / 16.7L), "20.689");
    EXPECT_EQ(format<"%f">(1.0L), "1.000000");
    EXPECT_EQ(format<"%10.3f">(kInf), "      +INF");
    EXPECT_EQ(format<"%10.3f">(-kInf), "      -INF");
    EXPECT_EQ(format<"%10.3f">(kNaN), "      +NAN");
    EXPECT_EQ(format<"%10.3f">(-kNaN), "      -NAN");
    EXPECT_EQ(format<"%2.1f">(-kInf), "-INF");
    EXPECT_EQ(format<"%8.3f">(123456789.0L), "123456789.000");
    EXPECT_EQ(format<"%.9f">(static_cast<float>(3.4e38)), "339999995214436424907732413799364296704.000000000");
}

// The digits of every kind of long double (small and large magnitudes, exact ties, values just
// beside the halves, subnormals) against the C library's correctly rounded %.*Lf as a reference.
TEST(Format, LongDoubleDigitsMatchAnIndependentReference) {
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed;
    };
    std::vector<long double> values = {0.0005L, 0.0015L, 0.0025L, -0.0005L, 1e-4930L, -1e-4940L, 0.5L, 2.5L,
                                       9.2233720368547758e18L, 1.8446744073709552e19L, 1e30L, -123.4565L};
    for (int i = 0; i < 20000; ++i) {
        long double mantissa = static_cast<long double>(next()) / 18446744073709551616.0L;
        int exponent = static_cast<int>(next() % 160) - 100;
        long double v = std::ldexp(mantissa, exponent);
        values.push_back(next() % 2 ? -v : v);
        // a multiple of 2^-k with few bits: exact ties at many precisions
        values.push_back(std::ldexp(static_cast<long double>(next() % 4096), -static_cast<int>(next() % 14)));
        values.push_back(std::nextafter(values.back(), 1e9L));
    }
    for (long double v : values) {
        for (int precision : {0, 1, 3, 6, 9, 13, 18, 19}) {
            char ref[6000];
            std::snprintf(ref, sizeof ref, "%.*Lf", precision, v);
            std::string expected = ref;
            if (expected[0] == '-' && expected.find_first_not_of("-0.") == std::string::npos) expected.erase(0, 1);
            ASSERT_EQ(format_fixed(v, precision), expected) << "precision " << precision;
        }
    }
}

// Floats and doubles take their own way to the digits: the same comparison with the C library's
// %.*f, through the conversions of the program's kind.
TEST(Format, DoubleAndFloatDigitsMatchAnIndependentReference) {
    uint64_t seed = 987654321;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed;
    };
    std::vector<double> values = {0.0, -0.0, 0.0005, -0.0005, 0.5, 1.5, 2.5, -2.5, 9.5, 99.5, 0.125,
                                  4.9e-324, -2.2250738585072014e-308, 1e-20, 9.2233720368547758e18,
                                  1.8446744073709552e19, 1.8446744073709550e19, 3.4e38, 1e300, -1.7976931348623157e308};
    for (int i = 0; i < 20000; ++i) {
        double mantissa = static_cast<double>(next() >> 11) / 9007199254740992.0;
        double v = std::ldexp(mantissa, static_cast<int>(next() % 150) - 90);
        values.push_back(next() % 2 ? -v : v);
        values.push_back(static_cast<float>(values.back()));
        values.push_back(std::ldexp(static_cast<double>(next() % 4096), -static_cast<int>(next() % 14)));
        values.push_back(std::nextafter(values.back(), 1e9));
        values.push_back(static_cast<float>(std::nextafter(static_cast<float>(values.back()), -1e9f)));
    }
    auto check = [&values]<FormatText F>(int precision) {
        for (double v : values) {
            char ref[400];
            std::snprintf(ref, sizeof ref, "%.*f", precision, v);
            std::string expected = ref;
            if (expected[0] == '-' && expected.find_first_not_of("-0.") == std::string::npos) expected.erase(0, 1);
            ASSERT_EQ(format<F>(v), expected) << F.text;
            if (static_cast<double>(static_cast<float>(v)) == v) {
                ASSERT_EQ(format<F>(static_cast<float>(v)), expected);
            }
            ASSERT_EQ(format<F>(static_cast<long double>(v)), expected) << F.text;
        }
    };
    check.operator()<"%.0f">(0);
    check.operator()<"%.1f">(1);
    check.operator()<"%.3f">(3);
    check.operator()<"%.6f">(6);
    check.operator()<"%.9f">(9);
    check.operator()<"%.13f">(13);
    check.operator()<"%.18f">(18);
    check.operator()<"%.19f">(19);
}

TEST(Format, IntegersAndTexts) {
    EXPECT_EQ(format<"%2d ">(5), " 5 ");
    EXPECT_EQ(format<"%2d ">(-5), "-5 ");
    EXPECT_EQ(format<"%2d ">(-15), "-15 ");
    EXPECT_EQ(format<"%2i">(static_cast<int8_t>(-1)), "-1");
    EXPECT_EQ(format<"%2i">(static_cast<int8_t>(7)), " 7");
    EXPECT_EQ(format<"%d:%d">(static_cast<int8_t>(9), static_cast<int8_t>(59)), "9:59");
    EXPECT_EQ(format<"%ld Bytes">(static_cast<int64_t>(5000000000LL)), "5000000000 Bytes");
    EXPECT_EQ(format<" %d %% \n">(50), " 50 % \n");
    EXPECT_EQ(format<"%s|">(std::string("ab\0c", 4)), std::string("ab\0c|", 5));
    EXPECT_EQ(format<"nome file log : %s\n">("L1.log"), "nome file log : L1.log\n");
    EXPECT_EQ(format<"%d">(static_cast<long long>(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(format<"%3d|%3d">(0, -1234), "  0|-1234");
    // every small value and the edges, in every kind of width, against the C library
    std::vector<long long> values = {INT64_MIN, INT64_MAX, 99999, 100000, 4294967295, 4294967296};
    for (long long v = -1100; v <= 1100; ++v) values.push_back(v);
    auto check = [&values]<FormatText F>() {
        std::string reference = F.text;
        reference.insert(reference.size() - 1, "ll");
        for (long long v : values) {
            char expected[64];
            std::snprintf(expected, sizeof expected, reference.c_str(), v);
            ASSERT_EQ(format<F>(v), expected) << F.text;
        }
    };
    check.operator()<"%d">();
    check.operator()<"%2d">();
    check.operator()<"%3d">();
    check.operator()<"%5d">();
    check.operator()<"%17d">();
}

// Texts and padding longer than the formatter's window go out whole and in order.
TEST(Format, PiecesLongerThanTheWindow) {
    std::string text(3 * kFormatWindow + 5, 'x');
    text[kFormatWindow] = 'y';
    EXPECT_EQ(format<"<%s>">(text), "<" + text + ">");
    EXPECT_EQ(format<"%20000s|">("ab"), std::string(19998, ' ') + "ab|");
    EXPECT_EQ(format<"%9000d|%9000.3f">(7, 2.5), std::string(8999, ' ') + "7|" + std::string(8995, ' ') + "2.500");
}

// Arguments of the wrong kind or number for a format do not compile.
static_assert(FormatAccepts<"%d %f %s", int8_t, float, std::string>);
static_assert(FormatAccepts<"%ld %f", int64_t, long double>);
static_assert(!FormatAccepts<"%d", double>, "an integer conversion of a real");
static_assert(!FormatAccepts<"%f", int>, "a real conversion of an integer");
static_assert(!FormatAccepts<"%s", int>, "a text conversion of an integer");
static_assert(!FormatAccepts<"%d %d", int>, "too few arguments");
static_assert(!FormatAccepts<"%d", int, int>, "too many arguments");

}  // namespace
