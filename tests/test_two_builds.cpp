// The converter under test against the one this build made, on generated surveys: byte-identical
// output tables, match logs, console texts, error streams and exit statuses. It compares when
// LAYGPS_CONVERTER names another converter (the Windows executable under Wine) and is skipped
// otherwise.
#include <algorithm>

#include <gtest/gtest.h>

#include "survey_generator.h"
#include "test_support.h"

namespace {

struct Outcome {
    RunResult run;
    std::string out, log;
};

Outcome run_in(const std::string& program, const std::string& dir, const std::string& answers) {
    Outcome r;
    r.run = run_program(program, dir, answers);
    TempDir there(dir);
    r.out = there.read("survey.out");
    r.log = there.read("survey.log");
    return r;
}

class TwoBuilds : public testing::TestWithParam<int> {};

TEST_P(TwoBuilds, SameBytes) {
    if (converter_path() == native_converter_path()) GTEST_SKIP() << "LAYGPS_CONVERTER names no other converter";
    const int shard = GetParam();
    long converted = 0;
    for (int k = 0; k < 30; ++k) {
        uint64_t seed = static_cast<uint64_t>(shard * 1000 + k + 1);
        SurveyPlan plan = varied_plan(seed);
        TempDir a, b;
        write_survey(a.dir, plan);
        write_survey(b.dir, plan);
        std::string answers = survey_answers(plan, plan.step);
        SCOPED_TRACE("seed " + std::to_string(seed));
        Outcome native = run_in(native_converter_path(), a.dir, answers);
        Outcome other = run_in(converter_path(), b.dir, answers);
        EXPECT_EQ(native.run.status, other.run.status)
            << other.run.out.substr(other.run.out.size() > 300 ? other.run.out.size() - 300 : 0);
        EXPECT_TRUE(native.run.out == other.run.out) << "console texts differ";
        EXPECT_EQ(native.run.err, other.run.err);
        EXPECT_TRUE(native.out == other.out) << "output tables differ";
        EXPECT_TRUE(native.log == other.log) << "match logs differ";
        converted += static_cast<long>(std::count(other.log.begin(), other.log.end(), '\n'));
    }
    EXPECT_GT(converted, 30 * 5) << "the surveys must be converted, not only refused";
}

INSTANTIATE_TEST_SUITE_P(Surveys, TwoBuilds, testing::Range(0, 10));

}  // namespace
