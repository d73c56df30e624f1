// The printing rules: widths, exact rounding with ties to even, no "-0", signed INF and NAN.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/format.h"

namespace {

TEST(Format, RealsWithWidthAndPrecision) {
    struct Case { const char* fmt; long double v; const char* out; };
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const Case cases[] = {
        {"%13.9f", 45.5L, " 45.500000000"},
        {"%13.9f", static_cast<float>(45.00035), " 45.000350952"},
        {"%.3f", -0.0004L, "0.000"},
        {"%10.3f", -0.0004L, "     0.000"},
        {"%.3f", -0.0L, "0.000"},
        {"%.3f", -0.0006L, "-0.001"},
        {"%.0f", 0.5L, "0"},          // exact halves go to the even digit
        {"%.0f", 1.5L, "2"},
        {"%.0f", 2.5L, "2"},
        {"%.0f", -0.5L, "0"},
        {"%.3f", 0.0625L, "0.062"},
        {"%.3f", 0.1875L, "0.188"},
        {"%.2f", 0.125L, "0.12"},
        {"%.1f", 0.15L, "0.2"},       // 0.15 as a long double lies above the half
        {"%.1f", static_cast<double>(0.15), "0.1"},   // as a double below
        {"%.1f", static_cast<float>(0.15), "0.2"},  // as a float above it again
        {"%4.2f", 16.7f, "16.70"},
        {"%5.3f", 345.5L / 16.7L, "20.689"},
        {"%f", 1.0L, "1.000000"},
        {"%10.3f", inf, "      +INF"},
        {"%10.3f", -inf, "      -INF"},
        {"%10.3f", nan, "      +NAN"},
        {"%10.3f", -nan, "      -NAN"},
        {"%2.1f", -inf, "-INF"},
        {"%8.3f", 123456789.0L, "123456789.000"},
        {"%.9f", static_cast<float>(3.4e38), "339999995214436424907732413799364296704.000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(format(c.fmt, c.v), c.out);
    }
}

TEST(Format, IntegersAndTexts) {
    EXPECT_EQ(format("%2d ", 5), " 5 ");
    EXPECT_EQ(format("%2d ", -5), "-5 ");
    EXPECT_EQ(format("%2d ", -15), "-15 ");
    EXPECT_EQ(format("%2i", static_cast<int8_t>(-1)), "-1");
    EXPECT_EQ(format("%2i", static_cast<int8_t>(7)), " 7");
    EXPECT_EQ(format("%d:%d", static_cast<int8_t>(9), static_cast<int8_t>(59)), "9:59");
    EXPECT_EQ(format("%ld Bytes", static_cast<int64_t>(5000000000LL)), "5000000000 Bytes");
    EXPECT_EQ(format(" %d %% \n", 50), " 50 % \n");
    EXPECT_EQ(format("%s|", std::string("ab\0c", 4)), std::string("ab\0c|", 5));
    EXPECT_EQ(format("nome file log : %s\n", "L1.log"), "nome file log : L1.log\n");
}

TEST(FormatDeathTest, WrongArgumentKindAborts) {
    EXPECT_DEATH(format("%d", 1.5), "integer conversion");
    EXPECT_DEATH(format("%f", 1), "non-real");
    EXPECT_DEATH(format("%d %d", 1), "too few");
}

}  // namespace
