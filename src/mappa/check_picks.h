// The check of each pick against the GPS log or the receiver's own log: its trace time placed on
// a day of the log as the converter's search places it, its position against the one the log
// gives it in full time, the reasons it is doubtful in their order; and what the log's times show
// around the picks (the picks' span, the lead-in, the outages, the spans the GPS log bridged, the
// records' faults), as values for the findings. The rules of time the rest of the check counts by
// are here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mappa/survey_map.h"

constexpr double kDay = 86400;
// A pick within this of a fix is on that fix (the table's hundredths, and the log's decimals).
constexpr double kOnFix = 0.005;

// A span of seconds in microseconds, as the rules of gnss/ count them.
int64_t micros_of(double seconds);
// The outage rule (gnss/log_times.h) of an interval and a step in seconds.
bool outage_of(double interval, double step);
// The first record of the log after a time (the log's size when none is).
size_t first_after(const std::vector<LogRecord>& log, double time);
// The first and last time of the log the picks are checked against: the GPS log, or the
// receiver's log given in its place; false without one.
bool log_bounds(const SurveyMap& map, double& first, double& last);
// Whether the GPS log is one that laygps-pos made (its header says so): the advice then names the
// option of laygps-pos that mends a fault, never laygps-pos itself.
bool made_by_laygps_pos(const SurveyMap& map);
// The clock shift the GPS log's header says laygps-pos added (0 when it says none).
int64_t header_shift(const SurveyMap& map);
// Whether a trace's stamp is 00:00:00.00.
bool zero_stamp(const int16_t s[4]);
// Whether a time of the day lies within two minutes after midnight: where 00:00:00.00 is a time
// like any other.
bool just_after_midnight(double clock);
// A trace time against the latest good one before it (in trace order): a time, unwrapped across
// midnight (the trace times' rule) onto the latest's day, or -1 when it cannot be the radar's: back
// in time, a jump by more than the log's span, or 00:00:00.00 after a trace of the day.
double radar_time(double latest, double clock, bool zero, double span);

// The days of the log that a trace's time of the day can fall on, and where the log measured.
struct Days {
    std::vector<double> starts;  // midnight of every day the log touches, as log times
    std::vector<size_t> begins;  // the first of each day's times, and the end of the last day's
    size_t last = 0;             // the day of the pick placed before
    size_t first = 0;            // the first day a pick goes on: the header's giorno's, else the log's first
    bool named = false;          // the header names the survey's day (--giorno): no day is in doubt
    double t0 = 0, t1 = 0;       // the log's first and last times
    // The log's times: the GPS log's records, or else the receiver's fixes, with their step.
    const std::vector<LogRecord>* log = nullptr;
    const std::vector<int64_t>* fixes = nullptr;
    double step = 0;
    // The picks whose time fits more than one day where the log measured, and those days (all the
    // days of the first kMostListed such picks: a survey's picks fit the same days).
    int64_t doubtful = 0;
    std::vector<bool> in_doubt;
    std::vector<size_t> fitting;  // the days a pick fits, reused from pick to pick
    bool fitting_known = false;
    double fitting_clock = 0;     // the time of the day they are of
    // Each day's reach: the times of the day where the log can have measured it, from its first
    // record to its last (from midnight, or to the next, where the log runs on across it).
    std::vector<double> reach_from, reach_to;
    // For a log of many days: the days the log measured in each minute of the day, in order, so that
    // a pick tries those alone.
    std::vector<std::vector<uint32_t>> by_minute;
};

// The lead-in that laygps-pos wrote before the log's first fix, as the header's avvio names it
// (HH:MM:SS-HH:MM:SS, its first second and its last): from its first second up to the first time
// the log measured after it, the first record after its last second, or the receiver's first fix.
struct LeadInSpan {
    bool known = false;
    double from = 0, end = 0, to = 0;  // log times: its first second, its last, the first measured after
};

// The check's steps, in the order check_survey takes them.

// The doubts that the table alone shows, for every pick.
void check_table_alone(SurveyMap& map);
// Marks the trace times that cannot be the radar's (bad_time), and lists them in bad, in the
// table's order. In the order of the trace numbers the radar's stamps never go back, so the times
// kept are the longest run that never does (00:00:00.00 after a trace of the day left out first, a
// clock falling by more than 20 hours taken as midnight); the others are marked, and so is a time
// further from the middle of those kept than the log's span. A trace length answered wrong makes
// the converter read such stamps from the traces' samples.
void mark_bad_times(SurveyMap& map, std::vector<size_t>& bad);
// With a GPS log of two records or more: its step (map.step), every readable pick's time placed in
// its days and its position checked against it, then against the receiver's fixes where the GPS
// log was made from them. The days, with the picks in doubt among them; the lead-in in lead_in.
Days check_against_gps_log(SurveyMap& map, LeadInSpan& lead_in);
// Checks the picks against the receiver's log given in place of the GPS log: each pick's time
// placed in the log's days, and its position against the fixes around it. The days, with the
// picks in doubt among them.
Days check_against_truth_alone(SurveyMap& map);
// Without the GPS log: a trace more than twice the step from the fix it was matched to, the step
// being the median spacing of the matched fixes, by the rule of the log's step.
void check_by_match_log(SurveyMap& map);
// The picks' span in the log (span_first, span_last): the times of those placed in it, the
// impossible ones left out.
void find_span(SurveyMap& map);
// The lines whose trace time falls inside the lead-in, whatever their position.
int64_t lead_in_lines(const SurveyMap& map, const LeadInSpan& l);

// A span without a measured position, over the picks' span, with the lines whose trace time falls
// inside it (a line on a fix not counted).
struct LogGap {
    double from, to;   // the records (or fixes) around it, as log times
    int64_t length;    // to less from, in microseconds
    int64_t inside;
};
// The spans the GPS log bridged: the receiver's own log has no fix there (more than twice its step
// apart, and more than 2 s), so a pick there has no measured position (outage), however well it
// agrees with the GPS log's straight line. Listed over the picks' span, as the log's own outages
// are, when the picks have one.
std::vector<LogGap> bridged_spans(SurveyMap& map);
// The GPS log's outages from the first pick on, to the last pick or, when the run stopped early,
// to the end of the log (what is left to convert lies there too).
std::vector<LogGap> log_outages(const SurveyMap& map);

// Why picks have a position that is not a number: the GPS log's records repeat a time (the
// interpolation then divides by zero), or have decimals in their seconds, or neither is seen.
enum class NanCause : uint8_t { repetitions, decimals, unknown };
// The GPS log's records with decimals in their seconds, and those that repeat the time of the one
// before; the picks whose position is not a number, and why.
struct LogFaults {
    int64_t fractional = 0, repeated = 0, not_a_number = 0;
    NanCause cause = NanCause::unknown;
};
LogFaults log_faults_of(const SurveyMap& map);

// For a receiver's log given in place, whose every pick checked is away from it or outside it: the
// one shift of whole hours (within the world's clocks) that puts every pick tried on its track,
// its fixes' times moved by so much (the radar's clock and the receiver's differ, and the
// conversion's GPS log was shifted); 0 when none or several do.
int64_t in_place_shift(const SurveyMap& map, const Days& base);
