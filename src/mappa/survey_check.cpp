// The order of the survey check: each pick's own doubts, its trace time and position against the
// log, the plan's scale, then the findings in the order the page and the files give them.
#include "mappa/check_picks.h"
#include "mappa/finding_words.h"
#include "mappa/plan_geometry.h"
#include "mappa/search_replay.h"
#include "mappa/survey_check.h"

void check_survey(SurveyMap& map) {
    choose_plan_coordinates(map);
    check_table_alone(map);
    std::vector<size_t> bad_times;
    mark_bad_times(map, bad_times);
    const bool full = map.log.size() >= 2;
    Days days;
    LeadInSpan lead_in;
    if (full) days = check_against_gps_log(map, lead_in);
    else if (map.truth_in_place) days = check_against_truth_alone(map);
    else check_by_match_log(map);
    add_partial(map);
    add_days(map, days);
    find_span(map);
    stop_if_interrupted();
    place_on_plan(map);
    add_foreign_log(map);
    stop_if_interrupted();
    const EarlyEnd end = early_end_of(map);
    map.stopped_early = end.cause != EndCause::none && end.converted > 0;
    add_early_end(map, end);
    add_lead_in(map, lead_in, lead_in_lines(map, lead_in));
    if (full || map.truth_in_place) add_bridged(map, bridged_spans(map));
    if (full) {
        add_outages(map, log_outages(map));
        stop_if_interrupted();
        add_typed_step(map, typed_step_of(map));
        add_unaligned(map, unaligned_of(map));
    }
    add_log_faults(map, log_faults_of(map));
    stop_if_interrupted();
    add_doubts(map, bad_times, in_place_shift(map, days));
}
