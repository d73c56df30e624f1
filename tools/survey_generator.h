// Deterministic survey generator: a layer file of N lines, a radar data file whose stamps advance
// evenly across the whole GPS log, and a GPS log of M fixes, all from one seed. The messy variant
// damages the files the way field data gets damaged: partial records, junk lines, gaps, unaligned
// steps, traces back in time, a log that ends early, odd line ends; runs of lines that set no
// time field where asked for.
#pragma once

#include <cstdint>
#include <string>

struct SurveyPlan {
    long lines = 1000;   // layer data lines
    long fixes = 1000;   // GPS records
    int step = 1;        // GPS step in seconds
    int lungbin = 16;    // bytes of samples per trace record
    long start = 10 * 3600;  // time of the first GPS record, seconds after midnight
    uint64_t seed = 1;
    bool messy = false;
    bool timeless_runs = false;  // runs of lines that set no time field (lone numbers, records cut
                                 // after the date), as a damaged log holds; half of such logs unaligned
};

// Writes survey.bin, survey.lay and survey.pos into dir (which must exist); false when a file
// could not be written.
bool write_survey(const std::string& dir, const SurveyPlan& plan);
// The typed answers for a run on that survey, with the GPS step given.
std::string survey_answers(const SurveyPlan& plan, int passo_gps);

// One of a family of surveys that vary with the seed: sizes, GPS step, start time, mostly messy.
SurveyPlan varied_plan(uint64_t seed);
