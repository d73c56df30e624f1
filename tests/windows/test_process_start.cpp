// The start of a run on Windows sets the x87 unit to 64-bit precision itself, whatever precision
// it was left at.
#include <cstdint>

#include <gtest/gtest.h>

#include "os/files.h"

namespace {

void set_precision_control(uint16_t bits) {
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<uint16_t>((control & ~0x0300) | bits);
    __asm__ volatile("fldcw %0" : : "m"(control));
}

// 1 + 2^-60 holds its last bit at 64-bit precision and loses it at 53.
long double one_plus_tiny() {
    volatile long double one = 1.0L, tiny = 0x1p-60L;
    return one + tiny;
}

TEST(ProcessStart, SetsSixtyFourBitPrecision) {
    set_precision_control(0x0200);  // 53 bits, as Windows leaves a thread
    ASSERT_EQ(one_plus_tiny(), 1.0L) << "the test could not set 53 bits";
    process_start();
    EXPECT_NE(one_plus_tiny(), 1.0L);
    EXPECT_EQ(one_plus_tiny() - 1.0L, 0x1p-60L);
}

}  // namespace
