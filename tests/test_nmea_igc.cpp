// The NMEA and IGC readers on the forms the field gives them: a frame glued before a sentence, a
// log cut by a power loss, signed minutes, long pauses and midnights; the extension digits of IGC's
// B records, minutes of 60, a lone record hours out of order. Sentences and records on tables of
// cases, whole logs through the readers, and laygps-pos end to end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gnss/log_reader.h"
#include "gnss/midnight.h"
#include "pos_logs.h"
#include "survey.h"

namespace {

// Takes off "\r", "\n" or both in any number, and leaves an empty line as it is. The cases below
// need it to glue bytes right after a sentence, and so that the last character is a digit of the
// checksum.
std::string without_line_end(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// A sentence as a receiver cut short by a power loss leaves it: no checksum.
std::string without_checksum(const std::string& sentence) { return sentence.substr(0, sentence.find('*')) + "\r\n"; }

// Microseconds since midnight: the remainder by a day drops the date, so 0 stands for midnight
// itself in the tables below.
int64_t clock_at(int h, int m, double s) { return at(2024, 5, 12, h, m, s) % kDayMicros; }

// u-blox bytes holding a '$' (and a '*' with two hexadecimal digits after it) and a NUL.
const std::string kFrame("\xb5\x62\x01\x07\x06\x00$*AB\x00\x01", 11);

// ---------------------------------------------------------------------------------------------
// NMEA

struct SentenceCase {
    const char* what;
    std::string line;
    SentenceKind kind;
    bool frame;     // looked at unless the sentence is unreadable
    bool checksum;  // likewise
};

// Each case goes to nmea_sentence alone, with no log around it, so a sentence without checksum is
// still a fix here; dropping one depends on the rest of the log and is tested further down.
TEST(NmeaReader, SentenceBehindAFrameAndMinutesWithoutSign) {
    const std::string good = without_line_end(gga(clock_at(10, 0, 1.25), 45.5, 9.25, 120.5));
    std::string bad_sum = good;
    // Changes the last digit whatever it was: '0' becomes '1' and anything else becomes '0', so
    // the checksum surely no longer fits.
    bad_sum.back() = bad_sum.back() == '0' ? '1' : '0';
    const std::string no_sum = good.substr(0, good.find('*'));
    // The checksum is worked out over the altered angles, so a sentence refused here is refused
    // for its angles and not for its sum. A reader of signed numbers would take "45-3.000" as 45
    // degrees and -3 minutes, that is 44.95, a believable but false latitude.
    auto with_angles = [](const char* lat, const char* lon) {
        return without_line_end(
            with_checksum(std::string("GPGGA,100001.25,") + lat + ",N," + lon + ",E,1,08,0.9,120.50,M,47.0,M,,"));
    };
    // In the frame alone nothing stands between '$' and '*', so the sum over it is 0 and cannot
    // match the AB that follows. A frame after the sentence does not set the flag, nor does a
    // logger's text before it, while the remains of another sentence do.
    const SentenceCase cases[] = {
        {"a u-blox frame holding a $ before it", kFrame + good, SentenceKind::fix, true, true},
        {"a frame holding a $ after it", good + kFrame, SentenceKind::fix, false, true},
        {"a sentence cut short before it", "$GPGGA,1000" + good, SentenceKind::fix, true, true},
        {"a logger's stamp before it", "2024-05-12\t10:00:01.300 " + good, SentenceKind::fix, false, true},
        {"a frame before a bad checksum", kFrame + bad_sum, SentenceKind::bad_checksum, true, true},
        {"a frame before a sentence without checksum", kFrame + no_sum, SentenceKind::fix, true, false},
        {"without checksum", no_sum, SentenceKind::fix, false, false},
        {"a frame alone: its '$' with a checksum that fails", kFrame, SentenceKind::bad_checksum, true, true},
        {"the latitude's minutes with a minus", with_angles("45-3.000", "00915.0000"), SentenceKind::none, false, true},
        {"the latitude's minutes with a plus", with_angles("45+3.000", "00915.0000"), SentenceKind::none, false, true},
        {"a sign after the point", with_angles("4530.+00", "00915.0000"), SentenceKind::none, false, true},
        {"the longitude's minutes with a plus", with_angles("4530.0000", "009+3.000"), SentenceKind::none, false, true},
        {"the minutes' own digits", with_angles("4503.0000", "00903.0000"), SentenceKind::fix, false, true},
    };
    for (const SentenceCase& c : cases) {
        Sentence s = nmea_sentence(c.line);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        // The flags given in the table for these cases are never compared.
        if (s.kind == SentenceKind::none) continue;
        EXPECT_EQ(s.frame, c.frame) << c.what;
        EXPECT_EQ(s.checksum, c.checksum) << c.what;
    }
    // The kind alone would not show fields read from the wrong place, so the values behind the
    // frame are compared too: the sentence must give the same clock and angles it was made with.
    Sentence s = nmea_sentence(kFrame + good);
    EXPECT_EQ(s.clock, clock_at(10, 0, 1.25));
    EXPECT_NEAR(s.fix.lat, 45.5, 1e-12);
    EXPECT_NEAR(s.fix.lon, 9.25, 1e-12);
}

struct ChecksumCase {
    const char* what;
    const char* epochs;   // one GGA a second: 'c' with its checksum, '-' without
    bool rmc_checksum;    // the RMC that dates the log, at the second epoch
    // How many fixes the log must give, out of one for each character of epochs.
    size_t kept;
    // Sentences dropped for want of a checksum; it stays 0 where they are accepted.
    int64_t no_checksum;
    int64_t first;        // the second of the first fix kept
};

// Whether most sentences carry a checksum is told over the log, before any fix is read, so that the
// reading that finds the date and the one that gives the fixes drop the same sentences.
TEST(NmeaReader, SentenceWithoutChecksumDroppedWhereMostHaveOne) {
    const int64_t t0 = at(2024, 5, 12, 10, 0, 0);
    // The RMC counts in the majority as well. In "cc---" two GGA and the RMC have a checksum and
    // three GGA have none: 3 against 3 is not most, so all five fixes stay. In "cccc-" it is 5
    // against 1 and the one is dropped.
    const ChecksumCase cases[] = {
        {"a log cut by a power loss", "cccc-", true, 4, 1, 0},
        {"its first sentence cut", "-cccc", true, 4, 1, 1},
        {"no checksum at all", "-----", false, 5, 0, 0},
        {"as many without one as with", "cc---", true, 5, 0, 0},
    };
    for (const ChecksumCase& c : cases) {
        std::string log;
        // Runs to the NUL that ends epochs, one second and 0.00001 degrees of latitude further at
        // each character.
        for (int i = 0; c.epochs[i]; ++i) {
            const int64_t t = t0 + i * kMicro;
            std::string sentence = gga(t, 45 + i * 1e-5, 9, 100);
            log += c.epochs[i] == 'c' ? sentence : without_checksum(sentence);
            // The RMC comes after the second GGA, so the first fix is read before any date has
            // been met and still has to get the right one.
            if (i == 1) log += c.rmc_checksum ? rmc(t, 45, 9) : without_checksum(rmc(t, 45, 9));
        }
        LogCounts counts;
        std::vector<GnssFix> f = fixes_of(log, &counts);
        // Stops the test on a wrong count, since f[0] is read below and an empty list has none.
        ASSERT_EQ(f.size(), c.kept) << c.what;
        EXPECT_EQ(counts.no_checksum, c.no_checksum) << c.what;
        EXPECT_EQ(f[0].time, t0 + c.first * kMicro) << c.what;
    }
}

struct MidnightCase {
    const char* what;
    MidnightRule rule;
    int64_t previous, clock;
    // Days to add to the date on going from previous to clock: 1 past midnight, -1 back over it, 0
    // on the same day.
    int moved;
};

TEST(NmeaReader, MidnightRule) {
    // The limits are tried from both sides. Back from 12:00:00 to midnight is exactly half a day
    // and moves nothing; one microsecond more and a midnight has passed. Thirteen hours ahead
    // stays on the same day, though 11 hours back over midnight would be the shorter way. For
    // trace times the limit is 20 hours: from 20:00:00.01 to 00:00:00.01 is the limit itself, and
    // 10 ms more passes it.
    const MidnightCase cases[] = {
        {"midnight passed", kReceiverMidnight, clock_at(23, 59, 59), 0, 1},
        {"an epoch sent again just after midnight", kReceiverMidnight, clock_at(0, 0, 1), clock_at(23, 59, 59), -1},
        {"a pause of thirteen hours", kReceiverMidnight, clock_at(6, 0, 0), clock_at(19, 0, 0), 0},
        {"from the first ten minutes, not into the last ten", kReceiverMidnight, clock_at(0, 5, 0), clock_at(23, 49, 59.9), 0},
        {"into the last ten minutes, not from the first ten", kReceiverMidnight, clock_at(0, 10, 0), clock_at(23, 55, 0), 0},
        {"back by half a day", kReceiverMidnight, clock_at(12, 0, 0), 0, 0},
        {"back by more than half a day", kReceiverMidnight, clock_at(12, 0, 0.000001), 0, 1},
        {"a .pos: no epoch is sent again", kPosMidnight, clock_at(0, 0, 1), clock_at(23, 59, 59), 0},
        {"a .pos passing midnight", kPosMidnight, clock_at(23, 59, 59), clock_at(0, 0, 0.5), 1},
        {"trace times (the radar's stamps, the table's) back by 20 hours", kTraceMidnight, clock_at(20, 0, 0.01), clock_at(0, 0, 0.01), 0},
        {"trace times back by more than 20 hours", kTraceMidnight, clock_at(20, 0, 0.02), clock_at(0, 0, 0.01), 1},
    };
    for (const MidnightCase& c : cases) EXPECT_EQ(days_moved(c.previous, c.clock, c.rule), c.moved) << c.what;
}

struct FieldCase {
    const char* what;
    std::string log;
    // Options only; the loop adds the names of the log and of the .pos after them.
    std::vector<std::string> args;
    std::vector<std::string> report;  // pieces of the report
    std::vector<std::string> records;  // pieces of the .pos
    std::vector<std::string> absent;   // pieces the .pos has not
};

// laygps-pos on NMEA logs as the field gives them.
TEST(NmeaReader, LaygpsPosOnLogsOfTheField) {
    // Thirteen hours apart, the pause that must not be taken for a step back over midnight; if it
    // were, the evening would be dated 11/05/2024, which the first case wants absent.
    const int64_t morning = at(2024, 5, 12, 6, 0, 0), evening = at(2024, 5, 12, 19, 0, 0);
    std::string paused, framed, cut;
    for (int i = 0; i < 5; ++i) {
        paused += gga(morning + i * kMicro, 45 + i * 1e-5, 9, 100);
        // The frame goes before the third GGA and holds no line end, so the log still has 10
        // lines: 5 GGA and 5 RMC. All 10 sentences are read, and the frame is counted besides as 1
        // unreadable.
        framed += (i == 2 ? kFrame : "") + gga(morning + i * kMicro, 45 + i * 1e-5, 9, 100) + rmc(morning + i * kMicro, 45, 9);
        cut += gga(morning + i * kMicro, 45 + i * 1e-5, 9, 100) + rmc(morning + i * kMicro, 45, 9);
    }
    for (int i = 0; i < 5; ++i) paused += gga(evening + i * kMicro, 45.1 + i * 1e-5, 9, 100);
    // The sixth epoch, 06:00:05, is the only sentence without checksum against ten that have one,
    // so it must not reach the .pos.
    cut += without_checksum(gga(morning + 5 * kMicro, 45.00005, 9, 100));
    const FieldCase cases[] = {
        {"a GGA-only log with a pause of 13 h, dated by --data", paused, {"--data", "12/05/2024"},
         {"Posizioni tenute: 10 ", ", 0 indietro nel tempo,"},
         {"12/05/2024,06:00:00", "12/05/2024,19:00:04"}, {"11/05/2024"}},
        {"a u-blox frame glued before a sentence", framed, {}, {"Letto: 10 righe, 10 frasi", ", 1 illeggibili", "Posizioni tenute: 5 "},
         {"12/05/2024,06:00:02"}, {}},
        {"a log cut by a power loss", cut, {}, {"Posizioni tenute: 5 "}, {"12/05/2024,06:00:04"}, {"06:00:05"}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so that the files read back cannot be those of the case
        // before.
        TempDir dir;
        dir.write("rover.nmea", c.log);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"rover.nmea", "out.pos"});
        RunResult r = run_pos(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The report is looked for beside the .pos, under its name with "-pos.txt" in place of the
        // extension.
        const std::string report = dir.read("out-pos.txt"), records = dir.read("out.pos");
        for (const std::string& piece : c.report) EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;
        for (const std::string& piece : c.records) EXPECT_NE(records.find(piece), std::string::npos) << piece << "\n" << records;
        for (const std::string& piece : c.absent) EXPECT_EQ(records.find(piece), std::string::npos) << piece << "\n" << records;
    }
}

// ---------------------------------------------------------------------------------------------
// IGC

// A B record at a time of the day (hhmmss), at 45 N 9 E.
std::string b_at(const char* hhmmss) { return std::string("B") + hhmmss + "4500000N00900000EA0010000120\r\n"; }

// The HFDTE record gives the date as ddmmyy, so the B records that follow start on 12 May 2024.
const char* const kIgcHead = "AXXX001 a recorder\r\nHFDTE120524\r\n";

struct DigitsCase {
    const char* what;
    std::string lines;    // after the head
    size_t fixes;
    double lat, lon;      // of the first fix
    int64_t unreadable;
};

TEST(IgcReader, RecordsWithTheDigitsTheIRecordDeclares) {
    const DigitsCase cases[] = {
        {"LAD and LOD, a digit each", "I023636LAD3737LOD\r\nB1000004458082N00549988EA000000171983\r\n", 1,
         44 + 58.0828 / 60, 5 + 49.9883 / 60, 0},
        {"LAD of two digits after another extension, LOD of one",
         "I033638FXA3940LAD4141LOD\r\nB1000004458082S00549988WA0000001719123456\r\n", 1, -(44 + 58.08245 / 60),
         -(5 + 49.9886 / 60), 0},
        {"no I record: the minutes' thousandths", "B1000004458082N00549988EA0000001719\r\n", 1, 44 + 58.082 / 60,
         5 + 49.988 / 60, 0},
        {"an I record of no LAD nor LOD", "I013638FXA\r\nB1000004458082N00549988EA0000001719123\r\n", 1, 44 + 58.082 / 60,
         5 + 49.988 / 60, 0},
        {"a record too short for its digits", "I023636LAD3737LOD\r\nB1000004458082N00549988EA0000001719\r\n", 0, 0, 0, 1},
        {"a LAD that is no digit", "I023636LAD3737LOD\r\nB1000004458082N00549988EA0000001719X3\r\n", 0, 0, 0, 1},
        {"an I record that cannot be read", "I0236\r\nB1000004458082N00549988EA0000001719\r\n", 0, 0, 0, 2},
        {"an extension inside the fixed fields", "I012635LAD\r\nB1000004458082N00549988EA0000001719\r\n", 0, 0, 0, 2},
        {"the latitude's minutes of 60", "B1000004560000N00900000EA0010000120\r\n", 0, 0, 0, 1},
        {"the longitude's minutes of 60", "B1000004500000N00960000EA0010000120\r\n", 0, 0, 0, 1},
    };
    for (const DigitsCase& c : cases) {
        LogCounts counts;
        std::vector<GnssFix> f = fixes_of(kIgcHead + c.lines, &counts);
        ASSERT_EQ(f.size(), c.fixes) << c.what;
        EXPECT_EQ(counts.unreadable, c.unreadable) << c.what;
        // With no fix expected the table's latitude and longitude mean nothing, and there is no
        // f[0] to read.
        if (f.empty()) continue;
        // The last digit of a LAD of two is 0.00001 minutes, about 1.7e-7 degrees, so a digit lost
        // or misplaced is far beyond this tolerance.
        EXPECT_NEAR(f[0].lat, c.lat, 1e-12) << c.what;
        EXPECT_NEAR(f[0].lon, c.lon, 1e-12) << c.what;
    }
}

struct LoneCase {
    const char* what;
    std::string lines;             // after the head
    std::vector<int64_t> kept;     // the times of the fixes given
    // Records dropped as out of order, also when the lone one is ahead: it is the return after it
    // that goes back.
    int64_t backwards;
};

TEST(IgcReader, LoneRecordHoursOutOfOrderDropped) {
    auto on = [](int day, int h, int m, int s) { return at(2024, 5, day, h, m, s); };
    // A record is judged with those on both sides of it. 20:00:00 goes because 12:00:02 follows on
    // from 12:00:01; 12:00:00 after a pause stays because 12:00:01 agrees with it; the last record
    // stays, having none after it to deny it. From 13:00:01 to 00:30:00 is more than half a day
    // back and looks like a midnight, yet 13:00:02 must keep the 12th. A date record just before
    // the dropped one still holds for the next, which falls on the 13th.
    const LoneCase cases[] = {
        {"hours ahead", b_at("120000") + b_at("120001") + b_at("200000") + b_at("120002"),
         {on(12, 12, 0, 0), on(12, 12, 0, 1), on(12, 12, 0, 2)}, 1},
        {"past a midnight that is none", b_at("130000") + b_at("130001") + b_at("003000") + b_at("130002"),
         {on(12, 13, 0, 0), on(12, 13, 0, 1), on(12, 13, 0, 2)}, 1},
        {"hours behind", b_at("120000") + b_at("120001") + b_at("040000") + b_at("120002"),
         {on(12, 12, 0, 0), on(12, 12, 0, 1), on(12, 12, 0, 2)}, 1},
        {"at a midnight", b_at("235958") + b_at("235959") + b_at("120000") + b_at("000000") + b_at("000001"),
         {on(12, 23, 59, 58), on(12, 23, 59, 59), on(13, 0, 0, 0), on(13, 0, 0, 1)}, 1},
        {"the date before it passed on", b_at("100000") + b_at("100001") + "HFDTE130524\r\n" + b_at("180000") + b_at("100002"),
         {on(12, 10, 0, 0), on(12, 10, 0, 1), on(13, 10, 0, 2)}, 1},
        {"a pause, the records after it agreeing", b_at("100000") + b_at("100001") + b_at("120000") + b_at("120001"),
         {on(12, 10, 0, 0), on(12, 10, 0, 1), on(12, 12, 0, 0), on(12, 12, 0, 1)}, 0},
        {"a record between two pauses", b_at("100000") + b_at("120000") + b_at("140000"),
         {on(12, 10, 0, 0), on(12, 12, 0, 0), on(12, 14, 0, 0)}, 0},
        {"the last record, hours ahead", b_at("100000") + b_at("100001") + b_at("180000"),
         {on(12, 10, 0, 0), on(12, 10, 0, 1), on(12, 18, 0, 0)}, 0},
    };
    for (const LoneCase& c : cases) {
        LogCounts counts;
        std::vector<GnssFix> f = fixes_of(kIgcHead + c.lines, &counts);
        std::vector<int64_t> times;
        for (const GnssFix& x : f) times.push_back(x.time);
        // Compares the whole list, so a wrong day, a wrong order or a fix too many fails as well
        // as a missing one.
        EXPECT_EQ(times, c.kept) << c.what;
        EXPECT_EQ(counts.backwards, c.backwards) << c.what;
    }
}

// laygps-pos on an IGC log with LAD and LOD digits and a lone record hours ahead.
TEST(IgcReader, LaygpsPosReadsTheDeclaredDigits) {
    std::string igc = std::string(kIgcHead) + "I023636LAD3737LOD\r\n";
    // Six records at one position, a second apart but for 18:00:00; with that one dropped, five
    // are kept.
    for (const char* clock : {"100000", "100001", "100002", "180000", "100003", "100004"})
        igc += std::string("B") + clock + "4458082N00549988EA000000171983\r\n";
    TempDir dir;
    dir.write("flight.igc", igc);
    RunResult r = run_pos(dir, {"flight.igc", "out.pos"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = dir.read("out-pos.txt"), records = dir.read("out.pos");
    EXPECT_NE(report.find("Posizioni tenute: 5 "), std::string::npos) << report;
    EXPECT_NE(report.find(", 1 indietro nel tempo,"), std::string::npos) << report;
    // 44 + 58.0828 / 60 is 44.96804667 and 5 + 49.9883 / 60 is 5.83313833; without the declared
    // digits they would be 44.96803333 and 5.83313333. The leading "\n" ties the latitude to the
    // start of a line.
    EXPECT_NE(records.find("\n44.96804667,5.83313833,"), std::string::npos) << records;
    // The records after the dropped one must still be written, on the same date.
    EXPECT_NE(records.find(",12/05/2024,10:00:04"), std::string::npos) << records;
    EXPECT_EQ(records.find(",12/05/2024,18:00:00"), std::string::npos) << records;
}

}  // namespace
