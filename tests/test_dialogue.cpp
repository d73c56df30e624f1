// The parameter answers: one shared character stream read by the number input rules.
#include <gtest/gtest.h>

#include "terminal/terminal.h"
#include "run/console.h"
#include "run/dialogue.h"

namespace {

struct AnswerCase {
    const char* typed;
    float scan_m;
    int16_t passo_gps;
    int16_t lungbin;
};

TEST(Parameters, AnswersReadAsOneStream) {
    const AnswerCase cases[] = {
        {"20\n10\n1024\n", 20.0f, 10, 1024},
        {"x\n5\n512\n", 16.7f, 10, 1024},           // nothing after the x is ever read
        {"16,7\n5\n512\n", 16.0f, 10, 1024},        // the comma stops both integers
        {"16.7 10 1280\n", 16.7f, 10, 1280},
        {"+\n5\n512\n", 16.7f, 5, 512},             // the sign is lost, the next answer is on the next line
        {".\n5\n512\n", 16.7f, 5, 512},
        {"1e,\n", 1.0f, 10, 1024},
        {"-INF\n5\n", -std::numeric_limits<float>::infinity(), 5, 1024},
        {"inf\n5\n512\n", 16.7f, 10, 1024},
        {"12\n40000\n007\n", 12.0f, -25536, 7},
        {"12\n65541\n-4\n", 12.0f, 5, -4},
        {"\n\n20\n\n5\n512\n", 20.0f, 5, 512},      // an empty Enter waits for the next line
        {"12\n", 12.0f, 10, 1024},                  // the end of the input keeps the rest
        {"", 16.7f, 10, 1024},
        {"12\n5\x1a" "512\n", 12.0f, 5, 1024},      // 0x1A ends the typed input
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.typed);
        ConversionRun run;
        console_set_input(c.typed);
        ask_parameters(run);
        terminal_flush();
        EXPECT_EQ(run.scan_m, c.scan_m);
        EXPECT_EQ(run.passo_gps, c.passo_gps);
        EXPECT_EQ(run.lungbin, c.lungbin);
    }
}

TEST(Parameters, NumberReadsContinueWhereThePreviousStopped) {
    ConversionRun run;
    console_set_input("7.5x\n");
    ask_parameters(run);
    EXPECT_EQ(run.scan_m, 7.5f);
    std::string rest;
    read_line(rest);
    EXPECT_EQ(rest, "x");
}

}  // namespace
