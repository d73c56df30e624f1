// The converter under test against the one this build made, on generated surveys: byte-identical
// output tables, match logs, console texts, error streams and exit statuses. It compares when
// LAYGPS_CONVERTER names another converter (the Windows executable under Wine) and is skipped
// otherwise.
#include <algorithm>

#include <gtest/gtest.h>

#include "compare_runs.h"
#include "survey_generator.h"

namespace {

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
        Outcome native = run_survey(native_converter_path(), a.dir, answers);
        Outcome other = run_survey(converter_path(), b.dir, answers);
        expect_same_outcome(native, other);
        converted += static_cast<long>(std::count(other.log.begin(), other.log.end(), '\n'));
    }
    EXPECT_GT(converted, 30 * 5) << "the surveys must be converted, not only refused";
}

INSTANTIATE_TEST_SUITE_P(Surveys, TwoBuilds, testing::Range(0, 10));

}  // namespace
