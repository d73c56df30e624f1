// The indexed fix search against the literal re-read of the GPS log for every trace: byte-identical
// output tables, match logs, console texts and exit statuses on generated surveys, messy ones
// included (partial records, junk lines, runs of lines without a time, gaps, unaligned steps, traces
// back in time, logs that end early, read errors), and with an index that passes its budget part way
// through its build and leaves the search to the re-read; with standard output on a pipe, a file,
// the null device and a terminal.
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "compare_runs.h"
#include "matching/position_index.h"
#include "survey_generator.h"

namespace {

Outcome run_path(const TempDir& dir, const std::string& answers, const char* path, long fail_at, long budget = -1) {
    RunOptions o;
    o.args = {path};
    if (fail_at >= 0) o.args.insert(o.args.end(), {"--fail-pos-at", std::to_string(fail_at)});
    if (budget >= 0) o.args.insert(o.args.end(), {"--index-budget", std::to_string(budget)});
    return run_survey(LAYGPS_PATHS_BIN, dir.dir, answers, o);
}

class SearchPaths : public testing::TestWithParam<int> {};

TEST_P(SearchPaths, IdenticalResults) {
    const int shard = GetParam();
    int ended_early = 0, converted = 0;
    for (int k = 0; k < 30; ++k) {
        uint64_t seed = static_cast<uint64_t>(shard * 1000 + k + 1);
        SurveyPlan plan = varied_plan(seed);
        const int passo[] = {10, 5, plan.step};
        int passo_gps = passo[seed / 3 % 3];
        TempDir dir;
        write_survey(dir.dir, plan);
        struct stat st;
        ::stat(dir.path("survey.pos").c_str(), &st);
        long fail_at = seed % 9 == 4 ? static_cast<long>(seed * 101 % (st.st_size + 1)) : -1;
        std::string answers = survey_answers(plan, passo_gps);
        SCOPED_TRACE("seed " + std::to_string(seed) + " passo " + std::to_string(passo_gps) + " fail_at " +
                     std::to_string(fail_at));
        Outcome a = run_path(dir, answers, "--rescan", fail_at);
        std::vector<Outcome> others{run_path(dir, answers, "--indexed", fail_at)};
        // An index given room for about a third of the log's records, in whole blocks: it passes its
        // budget part way through its build, at a block or at the entries.
        const long block = static_cast<long>(kIndexChunk * sizeof(IndexedRead));
        if (seed % 3 == 0)
            others.push_back(run_path(dir, answers, "--indexed", fail_at, block * std::max(1L, plan.fixes / 3 / 4096) + 256));
        for (const Outcome& b : others) expect_same_outcome(a, b);
        // Standard output on a file gets every byte the pipe gets; on the null device and on a
        // terminal the console text differs, the outputs and the status do not.
        RunOptions file, null, terminal;
        file.args = null.args = terminal.args = {"--indexed"};
        if (fail_at >= 0)
            for (RunOptions* o : {&file, &null, &terminal}) o->args.insert(o->args.end(), {"--fail-pos-at", std::to_string(fail_at)});
        file.stdout_path = dir.path("console.txt");
        null.stdout_path = "/dev/null";
        terminal.stdout_terminal = true;
        expect_same_outcome(a, run_survey(LAYGPS_PATHS_BIN, dir.dir, answers, file));
        for (const RunOptions* o : {&null, &terminal}) {
            Outcome c = run_survey(LAYGPS_PATHS_BIN, dir.dir, answers, *o);
            EXPECT_EQ(a.run.status, c.run.status);
            EXPECT_EQ(a.run.err, c.run.err);
            EXPECT_TRUE(a.out == c.out) << "output tables differ";
            EXPECT_TRUE(a.log == c.log) << "match logs differ";
            EXPECT_EQ(c.run.out.empty(), o == &null) << "the null device gets nothing, a terminal its screen";
        }
        ASSERT_TRUE(a.run.status == 0 || a.run.status == 1);
        converted += static_cast<int>(std::count(a.out.begin(), a.out.end(), '\n'));
        if (a.run.out.find("Terminato il file survey.bin") == std::string::npos) ++ended_early;
    }
    // The sample must exercise both whole conversions and the early ends.
    EXPECT_GT(converted, 30 * 5);
    EXPECT_GT(ended_early, 0);
    EXPECT_LT(ended_early, 30);
}

INSTANTIATE_TEST_SUITE_P(Surveys, SearchPaths, testing::Range(0, 10));

// The index never holds more than its budget: its blocks, their table and its entries counted as
// they are taken. A budget smaller than one block builds no index at all.
TEST(PositionIndexBudget, NeverHoldsMoreThanItsBudget) {
    std::string log = "header\n";
    for (int i = 0; i < 20000; ++i)
        log += "45.0,9.0,500000,5000000,100,1/1/2024," + std::to_string(10 + i / 3600) + ":" +
               std::to_string(i / 60 % 60) + ":" + std::to_string(i % 60) + "\n";
    const size_t block = kIndexChunk * sizeof(IndexedRead);
    int built = 0, refused = 0;
    for (size_t budget : {size_t{5000}, block, block + 128, 3 * block, 5 * block + 128, 5 * block + 300000, size_t{1} << 24}) {
        SCOPED_TRACE(budget);
        TextStream s;
        ts_open_memory(s, log);
        skip_header_line(s);
        PositionIndex index;
        if (build_position_index(s, 10, budget, index)) {
            ++built;
            size_t real = index.chunk_count * block + index.chunk_room * sizeof(IndexedRead*) +
                          std::max<size_t>(index.entry_count, 1) * sizeof(IndexEntry);
            EXPECT_EQ(index.held, real);
            EXPECT_LE(index.held, budget);
            free_position_index(index);
        } else {
            ++refused;
            EXPECT_EQ(index.held, 0u);
        }
    }
    EXPECT_EQ(built, 2);
    EXPECT_EQ(refused, 5);
}

}  // namespace
