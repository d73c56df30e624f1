// survey_gen: writes a generated survey (survey.bin, survey.lay, survey.pos) into a folder.
// Usage: survey_gen DIR [--lines N] [--fixes M] [--step S] [--seed X] [--lungbin L]
//                       [--start HH:MM:SS] [--messy]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "survey_generator.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: survey_gen DIR [--lines N] [--fixes M] [--step S] [--seed X] [--lungbin L] "
                             "[--start HH:MM:SS] [--messy]\n");
        return 2;
    }
    SurveyPlan plan;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // An option that comes last without its value reads an empty string, which the number
        // conversions turn into 0.
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        // Takes no value, so it must leave the loop body before the extra step at its end.
        if (a == "--messy") { plan.messy = true; continue; }
        if (a == "--lines") plan.lines = std::atol(v);
        else if (a == "--fixes") plan.fixes = std::atol(v);
        else if (a == "--step") plan.step = std::atoi(v);
        else if (a == "--seed") plan.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--lungbin") plan.lungbin = std::atoi(v);
        else if (a == "--start") {
            int h = 0, m = 0, s = 0;
            if (std::sscanf(v, "%d:%d:%d", &h, &m, &s) != 3) { std::fprintf(stderr, "--start HH:MM:SS\n"); return 2; }
            // 10:30:15 becomes 36000 + 1800 + 15 = 37815. The parts are not range-checked; hours
            // past 23 wrap when the files are written.
            plan.start = h * 3600L + m * 60L + s;
        } else { std::fprintf(stderr, "unknown option %s\n", a.c_str()); return 2; }
        // Steps over the value just used, so that it is not read as an option.
        ++i;
    }
    if (!write_survey(argv[1], plan)) {
        std::fprintf(stderr, "survey_gen: cannot write the survey into %s (a folder that exists and is writable)\n", argv[1]);
        return 1;
    }
    return 0;
}
