// The findings' words: what the check found as a whole, made into findings (a kind, its figures,
// a sentence for the page and what the surveyor can do), each from the values that the check of
// the picks, the replay of the converter's search and the plan found. Every text of a finding is
// written here, once; each adds its findings to map.findings, in the order check_survey calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mappa/check_picks.h"
#include "mappa/search_replay.h"
#include "mappa/survey_map.h"

// Without a GPS log of two records: a partial check, against the receiver's log given in place,
// or the table and the match log alone (naming the candidates beside the table, when several).
void add_partial(SurveyMap& map);
// The picks whose trace time the log measured on more than one day: the converter takes the first
// day that has the minute it searches, and the check follows it, so a survey of another day is
// placed a day off without a doubt showing. Never where the header names the survey's day.
void add_days(SurveyMap& map, const Days& days);
// The match log left out, being another conversion's.
void add_foreign_log(SurveyMap& map);
// A conversion that ended before the layer table did, with its one cause.
void add_early_end(SurveyMap& map, const EarlyEnd& end);
// The lead-in of the GPS log that laygps-pos wrote, with the lines inside it.
void add_lead_in(SurveyMap& map, const LeadInSpan& lead_in, int64_t inside);
// The spans of the receiver's log without fixes, that the GPS log bridged.
void add_bridged(SurveyMap& map, const std::vector<LogGap>& gaps);
// The GPS log's own outages.
void add_outages(SurveyMap& map, const std::vector<LogGap>& gaps);
// The step answered at the conversion, when it was not the log's.
void add_typed_step(SurveyMap& map, const TypedStep& step);
// A log whose records are not at the multiples of its step.
void add_unaligned(SurveyMap& map, const Unaligned& unaligned);
// Positions that are not numbers, and the GPS log's records with decimals or repeated times.
void add_log_faults(SurveyMap& map, const LogFaults& faults);
// The doubtful picks by their reason: impossible trace times (bad_times), outside the log, away
// from it (with the shift of whole hours that puts a receiver's log given in place on them, when
// not 0), impossible positions, far from every other pick.
void add_doubts(SurveyMap& map, const std::vector<size_t>& bad_times, int64_t shift);
