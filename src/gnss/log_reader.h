// Reading a receiver's log: NMEA 0183, a .pos, the solution text of RTK post-processing or an IGC
// recorder's log, told apart by their content, as one sequence of
// fixes in time order. Every reader trusts no byte: a line it cannot use is skipped and counted
// under its cause, never guessed at, and a line of any length costs no more memory than a short
// one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gnss/gnss_fix.h"
#include "gnss/utm.h"

enum class LogKind : uint8_t { unknown, nmea, pos, rtk, igc, gpx };

// The GPX point being read: its element's fields as they come.
struct GpxPoint {
    bool open = false;
    bool has_lat = false, has_lon = false;
    double lat = 0, lon = 0;
    std::string ele, time, fix, sat;
    int field = 0;                 // the child whose text is gathered: 0 none, 1 ele, 2 time, 3 fix, 4 sat
    int depth = 0;                 // elements open inside the point
    std::string skip;              // the end looked for of a comment, CDATA section or declaration
    bool skip_gathers = false;     // a CDATA section's text counts as the field's
};

// The time system of an RTK solution's times: GPS time, UTC, Japan's time (UTC + 9 h), or one
// named otherwise (the log is refused).
enum class RtkTime : uint8_t { gpst, utc, jst, unknown };
// What the heights of an RTK solution are, as its comment line "(lat/lon/height=WGS84/ellipsoidal,
// ..." says: above the WGS84 ellipsoid, above the geoid ("geodetic", the processing's name for it),
// not said, or said otherwise (above another datum's ellipsoid, or lines that disagree).
enum class RtkHeight : uint8_t { unsaid, ellipsoidal, geodetic, other };
// What the header of an RTK solution says of its data lines: the column line (the '%' line naming
// the columns), and the comment line that names the heights' datum.
struct RtkHeader {
    bool column_line = false;      // a column line was read; without one the times are taken as GPST
    RtkTime time = RtkTime::gpst;
    std::string time_name;         // the times' column's name when it is none of GPST, UTC and JST
    bool dms = false;              // latitude and longitude as degrees, minutes and seconds
    RtkHeight height = RtkHeight::unsaid;
};

// What the first line of a .pos written by laygps-pos says of it.
struct PosHeader {
    bool ours = false;
    std::string zone;         // "32N", or ""
    std::string shift;        // "+01:00:00", or ""
    std::string date;         // the log's first day given with --data ("12/05/2024"), or ""
    std::string day;          // the one day kept with --giorno, on the radar's clock, or ""
    std::string lead_in;      // the seconds written before the first fix ("09:58:00-09:59:30"), or ""
    std::string height;       // what the altitudes are above: "geoide" or "ellissoide", or "" (not known)
    std::string quality;      // the least quality kept with --qualita ("rtk", "float", "dgps"), or "" (any fix)
    std::string source;       // the log it was made from, or ""
};

// The epoch being gathered: NMEA's sentences that share a time of the day, or one record.
struct Epoch {
    bool open = false;
    int64_t clock = 0;
    bool has_fix = false;
    GnssFix fix;
    bool dated = false;
    int64_t day = 0;
    bool quality_dropped = false;  // a fix of it was dropped below the least quality
};
// Each format's own state while a log is read; only the kind's is used.
struct PosState {
    bool header_done = false;      // the first line is the header
    PosHeader header;
};
struct GpxState {
    std::string points = "trkpt";  // the points read: trkpt, else rtept, else wpt
    GpxPoint point;
    bool line_open = false;        // bytes taken since the last line end: a last line without one
    bool after_cr = false;         // the last bytes taken were CRs: the byte after them tells the line's end
};
struct NmeaState {
    bool checksums = false;        // most sentences of the log carry a checksum (told with the kind,
                                   // over the bytes it looks at, so every reading drops the same)
};
// Further digits of a B record's minutes, as the I record declares them (LAD the latitude's, LOD
// the longitude's): each a further decimal of the minutes' thousandths.
struct IgcDigits {
    size_t start = 0;              // the first digit's byte in the record, from 0
    size_t count = 0;              // how many digits; 0 when none are declared
};
// One line of an IGC log: a B record with a valid fix (A) or none (V), its date (HFDTE), the
// extensions of the B records (I), another record, or no record at all.
struct IgcLine {
    enum class Kind : uint8_t { none, other, date, extensions, fix, no_fix } kind = Kind::none;
    int64_t day = 0, clock = 0;
    GnssFix fix;
    IgcDigits lad, lod;            // an I record's
};
struct IgcState {
    bool date = false;             // a date (HFDTE) waits for the next B record
    int64_t day = 0;
    IgcDigits lad, lod;            // what the I record declared
    bool extensions_unread = false;  // an I record could not be read: nor can the B records after it
    // A fix record waits for the next one, so that a lone record hours away from both its
    // neighbours is told from them.
    bool held = false;
    IgcLine record;                // the record held, its date when it has one
    bool record_dated = false;
    bool have_previous = false;
    int64_t previous = 0;          // the time of the day of the last record taken
};

// What a reading dropped, by cause, and what it kept.
struct LogCounts {
    int64_t lines = 0;        // lines read
    int64_t sentences = 0;    // NMEA sentences whose checksum held (or that had none); .pos records
    int64_t checksum = 0;     // sentences whose checksum did not match
    int64_t no_fix = 0;       // position sentences without a fix: quality 0, 6 to 8, or empty fields
    int64_t quality = 0;      // fixes below the least quality asked for
    int64_t repeat = 0;       // an epoch given again: by a second talker, or word for word
    int64_t backwards = 0;    // fixes earlier than the one kept before them, or an IGC record hours away
                              // from both its neighbours
    int64_t unreadable = 0;   // lines that are no sentence nor record: binary, too long, malformed
    int64_t other = 0;        // sentences of no use here: proprietary, or of no position nor date
    int64_t no_checksum = 0;  // NMEA sentences without a checksum in a log whose sentences mostly have one
    int64_t untimed = 0;      // points or records with a position but no time
    int64_t before_gps = 0;   // fixes dated before GPS time began (6 January 1980)
    int64_t leap_second = 0;  // fixes inside a leap second (23:59:60 UTC)
    int64_t zoneless = 0;     // GPX times without a zone, taken as UTC
    int64_t kept = 0;         // fixes given
    int64_t by_quality[kQualities] = {};  // the fixes given, by quality
};

struct LogReader {
    // The bytes: a file read in blocks, or a buffer in memory.
    int fd = -1;
    std::string_view memory;
    std::vector<unsigned char> buf;
    size_t block = 0;            // memory served in blocks of this size, as a file is (0: in place)
    size_t memory_taken = 0;     // the bytes of memory served so far
    std::string scratch;         // a line that had to be copied
    size_t start = 0, end = 0;   // the bytes in buf not yet taken into lines
    int64_t buffered_from = 0;   // the source's byte that buf[0] holds
    bool source_done = false;
    bool read_error = false;
    bool skipping = false;       // in the rest of a line too long to be one

    LogKind kind = LogKind::unknown;
    int64_t sniffed_bytes = 0;     // what telling the kind looked at (0: an empty log)
    std::string refusal;           // why the log cannot be read, in a few words ("" when it can):
                                   // set by telling the kind, or by a reader on a line it cannot take
    Quality least = Quality::gps;  // fixes below it are dropped
    int64_t shift = 0;             // microseconds added to every time

    // Dating. The day of an epoch without a date is the day of the last dated epoch, advanced at
    // every midnight since (as days_moved of gnss/midnight.h tells); before the first dated
    // epoch, that epoch's day less the midnights between.
    int64_t midnights = 0;         // midnights seen so far
    int64_t last_clock = -1;       // the last epoch's time of the day, -1 before the first
    bool base_known = false;
    int64_t base_day = 0;          // the day of midnight count 0
    bool preset = false;           // the day of count 0 was given (a second reading, or --data)
    int64_t preset_day = 0;
    bool first_date_seen = false;
    int64_t first_date_day = 0, first_date_midnights = 0;
    int64_t undated_epochs = 0;    // epochs with a fix that no date reached

    Epoch epoch;

    bool have_last = false;
    int64_t last_time = 0;         // the time of the last fix given
    int64_t back_longest = 0;      // the longest step back of a fix dropped as earlier than the last
    int64_t back_from = 0, back_to = 0;  // that step: the fix given before it, and the fix dropped
    bool pending = false;          // a fix ready to be given
    GnssFix ready;
    // Fixes dropped for quality between two fixes given: two values, whatever the log's length.
    bool quality_seen = false;     // an epoch dropped for quality, later than the last fix given
    int64_t quality_from = 0;      // the earliest such epoch's time
    bool ready_after_quality = false;
    bool after_quality = false;    // epochs dropped for quality lie between the fix given last and
                                   // the one given before it (in time, after the one, before the other)

    PosState pos;
    NmeaState nmea;
    RtkHeader rtk;
    GpxState gpx;
    IgcState igc;
    LogCounts counts;
};

// Opens a log; false when it cannot be opened (missing, a folder, a named pipe, a device).
bool log_open(LogReader& r, const std::string& name);
// A log held in memory (the fuzzer, the tests).
void log_open_memory(LogReader& r, std::string_view bytes);
// A log held in memory but served in blocks of block bytes, through the buffer a file's bytes go
// through: the fuzzer's way to make lines and pieces meet the edges of blocks.
void log_open_memory_blocks(LogReader& r, std::string_view bytes, size_t block);
void log_close(LogReader& r);
// Reads from the start again, with the same settings; the counts start again from zero. The dating
// learnt by the reading before is kept, so that the fixes before the first date are dated.
bool log_rewind(LogReader& r);

// A place in a reading to come back to: the reader's whole state there, its buffered bytes aside
// (they are read again from the source), so that a later reading from the place gives what the
// reading went on to give, fix for fix, without reading the log again up to it.
struct LogPlace {
    LogReader state;               // without its buffer
    int64_t at = 0;                // the source's byte at which the reader stood
};
void log_mark(LogReader& r, LogPlace& place);
// Puts the reader back at a place of its log marked in this opening (the counts as they were
// there); false, with read_error, when the source cannot be read from there.
bool log_return(LogReader& r, const LogPlace& place);

// Tells the kind from the first bytes of the log (the reader stands at the start).
LogKind log_sniff(LogReader& r);
// The next kept fix in time order; false at the end of the log (or at a read error: read_error).
bool log_next(LogReader& r, GnssFix& fix);

// Reads until the first date of the log (the reader stands at the start); false when it has none.
bool log_learn_date(LogReader& r);
// When the reading found no date: dates the log's first day, as --data gives it.
void log_set_date(LogReader& r, int64_t day);
// The day of midnight count 0 learnt from the dates, for a second reading.
void log_keep_dating(LogReader& r);

// One NMEA sentence from a line, for the tests and the fuzzer: what it is and what it gives.
enum class SentenceKind : uint8_t { none, bad_checksum, other, fix, no_fix, date };
struct Sentence {
    SentenceKind kind = SentenceKind::none;
    bool checksum = false;     // it carried a checksum (that held, unless bad_checksum)
    bool frame = false;        // bytes before it are no logger's stamp: a binary frame, or a sentence
                               // cut short (an unreadable line of their own)
    bool has_clock = false;
    int64_t clock = 0;         // time of the day, microseconds
    GnssFix fix;               // lat, lon, alt, quality (fix)
    bool has_date = false;
    int64_t day = 0;           // days_from_civil of its date
};
Sentence nmea_sentence(std::string_view line);
// The sentences nmea_sentence has parsed since the program began: how the tests tell that each
// pass over a log parses each of its sentences once.
int64_t nmea_sentences_parsed();
// One data line of an RTK solution: a fix (its day and time in UTC), a line without a fix (a
// quality the scale has no place for), a fix inside a leap second (23:59:60 UTC), or none ('%'
// lines too). h is what the column line said so far.
struct RtkLine {
    enum class Kind : uint8_t { none, fix, no_fix, leap_second } kind = Kind::none;
    int64_t day = 0, clock = 0;
    GnssFix fix;
};
// A '%' line of an RTK solution, read into h when it is the column line or the line that names
// the heights' datum.
void rtk_header_line(std::string_view line, RtkHeader& h);
RtkLine rtk_line(std::string_view line, const RtkHeader& h);
// One line of an IGC log, read with the extensions its I record declared.
IgcLine igc_line(std::string_view line, const IgcState& state);
// A time as GPX writes it (xsd:dateTime: 2024-05-12T10:00:00.5Z, or with an offset), in UTC: its
// day and time of the day, and whether it had no zone (taken as UTC); false when it is none.
bool gpx_time_of(std::string_view text, int64_t& day, int64_t& clock, bool& zoneless);
// One record line of a GPS log, its numbers read as the converter's own scanner reads them:
// latitude, longitude, x, y and altitude (finite), day/month/year (dated: numbers in the ranges of
// a day, a month and a year), and hour:minute:second, the seconds with their decimals (0 to 61).
struct PosRecord {
    double lat = 0, lon = 0, x = 0, y = 0, alt = 0;
    int day = 0, month = 0, year = 0;
    bool dated = false;
    int hh = 0, mm = 0;
    double ss = 0;
};
// False when the line is no record; anything after the seconds is left.
bool pos_record_of(std::string_view line, PosRecord& r);
// One .pos record line as a fix: false when it is none. dated tells whether its date is a date of
// the calendar.
bool pos_record(std::string_view line, GnssFix& fix, int64_t& clock, bool& dated, int64_t& day);
// The first line of a .pos, read for what laygps-pos wrote in it.
PosHeader pos_header_of(std::string_view line);
// The header laygps-pos writes: the converter's column names, then what laygps-pos says of the file.
// Its parts in the order fuso, scarto, data, giorno, avvio, quota, sorgente, each where it is not
// empty (scarto always); the source's control bytes as '?'. sorgente is last, as a log's name may
// hold a ';'.
std::string pos_header_text(const PosHeader& h);
