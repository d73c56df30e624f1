// The wait before the console window closes: only for a program alone on its console, reading
// it key by key and showing its screen there, and not interrupted.
#include <gtest/gtest.h>

#include "os/win/console_pause.h"

namespace {

TEST(ConsolePause, OnlyAloneOnItsOwnConsole) {
    struct Case { const char* what; bool key_mode, console_output, interrupted; unsigned long processes; bool pause; };
    const Case cases[] = {
        {"started by a double click", true, true, false, 1, true},
        {"in a command prompt, which shares the console", true, true, false, 2, false},
        {"beside a test driver on its console", true, true, false, 2, false},
        {"interrupted", true, true, true, 1, false},
        {"answers on a pipe", false, true, false, 1, false},
        {"screen to a file", true, false, false, 1, false},
        {"no console process count", true, true, false, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pause_before_closing(c.key_mode, c.console_output, c.interrupted, c.processes), c.pause) << c.what;
}

}  // namespace
