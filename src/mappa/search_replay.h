// The converter's search replayed over the GPS log as the converter reads it (its clocks in the
// file's order, seconds only): the step answered at its prompt, the log's alignment on the
// multiples of its step, the start search's minute, and where and why a run ended before the
// layer table did. That is the converter's method written again, on purpose: the check never calls
// the converter's code for the matching it checks. Each answer is a value; the findings' words
// make the sentences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mappa/survey_map.h"

// A trace's stamp (hour, minute, second, hundredths) as seconds of the day.
double stamp_clock(const int s[4]);
// The hour and minute the start search looks for, from trace 0's stamp, by the converter's own
// rule: two minutes before it, or 58 or 59 of the hour before for minutes 0 and 1.
void start_minute_of(const int first[4], int& hour, int& minute);

// The step answered at the conversion, told from the fixes the match log says each trace was
// matched to: the traces the log's own step would have matched elsewhere, and the steps that
// match every trace tried as the conversion did. Told only from a log the converter reads as the
// check does, with a whole step, and with the match log.
struct TypedStep {
    bool found = false;          // some traces are matched elsewhere, and some step explains them all
    int log_step = 0;            // the log's own step, in seconds
    std::vector<size_t> differ;  // the picks matched elsewhere than the log's own step would
    std::vector<int> steps;      // the steps from 1 to 60 that match every trace tried
};
TypedStep typed_step_of(const SurveyMap& map);

// A log whose records are not at the multiples of its step: at the end of every minute the
// converter, which counts seconds within the minute, matches traces to the wrong records.
struct Unaligned {
    bool found = false;
    int step = 0;                     // the log's step, whole seconds above 1
    std::vector<int> seconds;         // the seconds of the minute the records are at, in order
    int64_t off = 0;                  // records off the multiples of the step
    std::vector<size_t> near_minute;  // the picks away from the log near a change of minute
};
Unaligned unaligned_of(const SurveyMap& map);

// Why a conversion ended before the layer table did: one cause each, decided in the order the
// converter meets them. At the match log's cut-short line: the radar read, the second fix, then,
// for a fix search that ran to the log's end, an impossible trace time, the log ending before the
// trace, or a gap reaching the minute's end. With empty outputs, the start search: midnight, the
// minute missing, the log ending before it.
enum class EndCause : uint8_t {
    none,             // the run converted the whole layer table
    radar,            // the radar data file could not be read at the trace it stopped at
    second_fix,       // the GPS log ended reading the record after the one the trace was matched to
    impossible_time,  // the trace's time cannot be the radar's after the traces converted before it
    search,           // the fix search for the trace ran to the end of the log
    log_ended,        // the GPS log ends before the trace (at_start: before the start search's minute)
    start_search,     // the start search did not find its minute in the log
    midnight,         // ... the minute of the day before, trace 0 being just after midnight
    no_data_lines,    // the layer file has no data lines to convert
    interrupted,      // the lines written are whole: the run was interrupted
};

struct EarlyEnd {
    EndCause cause = EndCause::none;
    int64_t converted = 0;      // the lines converted
    bool at_start = false;      // nothing converted, the table empty: the run stopped in its start search
    bool without_log = false;   // no GPS log to tell by (fewer than two records, or none at the start)
    // impossible_time: the converted trace before it with the latest time.
    int64_t before_trace = 0;
    double before_clock = 0;
    // search: the two records around the trace's time, when it lies between two.
    bool between = false;
    double gap_from = 0, gap_to = 0;
    // At the start: trace 0's stamp unknown (no radar data file), and the minute searched.
    bool no_first_stamp = false;
    int hour = 0, minute = 0;
    bool has_minute = false;    // the log has that minute: the conversion used another log or .bin
    // A clock shift of whole hours, added to the one the GPS log's header names, that gives the log
    // the minute searched (shifted when there is one, and it is not the header's own).
    bool shifted = false;
    int64_t shift = 0;
};
// Where the run ended early and why, from the match log's last line, the GPS log and the trace
// times; cause none when it converted the whole layer table.
EarlyEnd early_end_of(const SurveyMap& map);
