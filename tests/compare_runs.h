// Two runs of a converter on the same survey, compared byte for byte: the comparison of the two
// search paths and the comparison of two builds.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

// What a run gives: its status and console texts, and the two files it wrote.
struct Outcome {
    RunResult run;
    std::string out, log;
};

// Runs program on the survey in dir (survey.bin, survey.lay, survey.pos).
inline Outcome run_survey(const std::string& program, const std::string& dir, const std::string& answers,
                          const RunOptions& options = {}) {
    Outcome r;
    r.run = run_program(program, dir, answers, options);
    TempDir there(dir);
    r.out = there.read("survey.out");
    r.log = there.read("survey.log");
    return r;
}

// The same status, console texts, error stream, output table and match log.
inline void expect_same_outcome(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.run.status, b.run.status) << b.run.out.substr(b.run.out.size() > 300 ? b.run.out.size() - 300 : 0);
    EXPECT_TRUE(a.run.out == b.run.out) << "console texts differ";
    EXPECT_EQ(a.run.err, b.run.err);
    EXPECT_TRUE(a.out == b.out) << "output tables differ";
    EXPECT_TRUE(a.log == b.log) << "match logs differ";
}
