// laygps-pos: the readers of receivers' logs on a table of quirks, the projection against
// GeographicLib's tools, the program end to end on small logs (the bytes it writes, the bad
// inputs), and the converter, with a GPS step of 1, placing every pick of surveys built around
// logs of every kind where the receiver's own fixes put it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "gnss/gps_time.h"
#include "gnss/log_reader.h"
#include "gnss/utm.h"
#include "pos/pos_job.h"
#include "pos_logs.h"
#include "survey.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The sentences, one quirk each.

struct SentenceCase {
    // Printed when an expectation fails, to tell which row of the table it was.
    const char* what;
    std::string line;
    SentenceKind kind;
    // Compared only when the kind is a fix; in the other rows it is a filler.
    Quality quality;
};

// The table checks how a sentence is classed, and the lines after it check the decoded values. A
// missing checksum is tolerated while a wrong one is not, and a GGA without a quality or an
// altitude is no fix even when its position is complete.
TEST(LaygpsPos, SentencesTrustNoField) {
    // Reduced to the time of day, 10:00:01.25, because none of the GGA rows needs a date.
    const int64_t t = at(2024, 5, 12, 10, 0, 1.25) % kDayMicros;
    std::string good = gga(t, 45.5, 9.25, 120.5);
    std::string bad_sum = good;
    // The sentence ends in CR LF, so the third character from the end is the last checksum digit.
    // Swapping it for 0, or for 1 when it is 0 already, guarantees a different digit and therefore
    // a mismatch.
    bad_sum[bad_sum.size() - 3] = bad_sum[bad_sum.size() - 3] == '0' ? '1' : '0';
    // Cutting at the asterisk removes the line ending as well as the checksum.
    std::string no_sum = good.substr(0, good.find('*'));
    // Quality 1 is a plain fix, 2 differential, 4 RTK fixed and 5 RTK float; 0, 6, 7 and 8 give no
    // fix. "other" is for a sentence that reads well but brings neither a fix nor a date, such as
    // an RMC still without a position, and "none" for a line that cannot be taken as a sentence,
    // such as one with 60 minutes in an angle.
    const SentenceCase cases[] = {
        {"GPS", good, SentenceKind::fix, Quality::gps},
        {"any talker", gga(t, 45.5, 9.25, 120.5, 1, "GN"), SentenceKind::fix, Quality::gps},
        {"BeiDou", gga(t, 45.5, 9.25, 120.5, 2, "BD"), SentenceKind::fix, Quality::dgps},
        {"RTK fixed", gga(t, 45.5, 9.25, 120.5, 4, "GA"), SentenceKind::fix, Quality::rtk},
        {"RTK float", gga(t, 45.5, 9.25, 120.5, 5, "GL"), SentenceKind::fix, Quality::rtk_float},
        {"quality 0", gga(t, 45.5, 9.25, 120.5, 0), SentenceKind::no_fix, Quality::gps},
        {"estimated", gga(t, 45.5, 9.25, 120.5, 6), SentenceKind::no_fix, Quality::gps},
        {"manual", gga(t, 45.5, 9.25, 120.5, 7), SentenceKind::no_fix, Quality::gps},
        {"simulated", gga(t, 45.5, 9.25, 120.5, 8), SentenceKind::no_fix, Quality::gps},
        {"empty GGA", with_checksum("GPGGA,,,,,,0,,,,M,,M,,"), SentenceKind::no_fix, Quality::gps},
        {"empty quality", with_checksum("GPGGA,005947.00,3715.6616,N,12157.6709,W,,11,0.8,86.0,M,-30.1,M,,"), SentenceKind::no_fix,
         Quality::gps},
        {"empty altitude", with_checksum("GPGGA,005947.00,3715.6616,N,12157.6709,W,1,11,0.8,,M,-30.1,M,,"), SentenceKind::no_fix,
         Quality::gps},
        {"bad checksum", bad_sum, SentenceKind::bad_checksum, Quality::gps},
        {"no checksum", no_sum, SentenceKind::fix, Quality::gps},
        {"logger's stamp before it", "2024-05-12 10:00:01.300 " + good, SentenceKind::fix, Quality::gps},
        {"proprietary", with_checksum("PMTK010,001"), SentenceKind::other, Quality::gps},
        {"unknown", with_checksum("GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5"), SentenceKind::other, Quality::gps},
        {"too short", with_checksum("GPGGA,100001.25,4530.0000,N"), SentenceKind::none, Quality::gps},
        {"minutes of 60", with_checksum("GPGGA,235946.005,8960.000000,N,00000.000000,E,1,0,,137.000,M,13.000,M,,"),
         SentenceKind::none, Quality::gps},
        {"binary", std::string("\xb5\x62\x01\x07\x5c\x00$\x01\x02", 9), SentenceKind::none, Quality::gps},
        {"GNS", with_checksum("GNGNS,043539.00,4333.190206,N,00127.618380,E,AAAAN,14,1.3,250.8,50.0,,,V"), SentenceKind::fix,
         Quality::gps},
        {"GNS no fix", with_checksum("GNGNS,191434.96,,,,,NNN,,,,,,"), SentenceKind::no_fix, Quality::gps},
        {"RMC date", rmc(at(2024, 5, 12, 10, 0, 1.25), 45.5, 9.25), SentenceKind::date, Quality::gps},
        {"RMC without fix", with_checksum("GPRMC,,V,,,,,,,,,,N"), SentenceKind::other, Quality::gps},
        {"ZDA", with_checksum("GPZDA,193913.00,07,09,2018,00,00"), SentenceKind::date, Quality::gps},
    };
    for (const SentenceCase& c : cases) {
        // The parser is given the line without its ending. Rows built by with_checksum carry CR LF
        // while others have none, so the ending is trimmed by looking rather than by a fixed
        // length.
        std::string line = c.line;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        Sentence s = nmea_sentence(line);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        if (s.kind == SentenceKind::fix) {
            EXPECT_EQ(s.fix.quality, c.quality) << c.what;
        }
    }
    // Drops the CR LF, then checks the numbers of the one sentence whose inputs are known.
    Sentence s = nmea_sentence(good.substr(0, good.size() - 2));
    // The clock is microseconds since midnight, with no day in it: 36,001 s and a quarter, or
    // 36001250000.
    EXPECT_EQ(s.clock, (10 * 3600 + 1) * kMicro + 250000);
    EXPECT_NEAR(s.fix.lat, 45.5, 1e-12);
    EXPECT_NEAR(s.fix.lon, 9.25, 1e-12);
    // The altitude is the sentence's own field; the separation of 47.0 is not added to it.
    EXPECT_EQ(s.fix.alt, 120.5);
    // South and west must both come out negative, with the minutes added to the degrees before the
    // sign is applied: 37 degrees and 47.0873 minutes south is about -37.7848.
    Sentence south = nmea_sentence("$GPGGA,030719.000,3747.0873,S,17518.8938,W,1,08,1.1,59.9,M,23.7,M,,0000");
    EXPECT_NEAR(south.fix.lat, -(37 + 47.0873 / 60), 1e-12);
    EXPECT_NEAR(south.fix.lon, -(175 + 18.8938 / 60), 1e-12);
    // ZDA gives day, month and year as separate fields in that order, so 07,09,2018 is 7 September
    // and not 9 July.
    Sentence zda = nmea_sentence("$GPZDA,193913.00,07,09,2018,00,00");
    EXPECT_EQ(zda.day, days_from_civil(2018, 9, 7));
}

// Follows one log of awkward lines through the reader. Of its GGA sentences four are kept, two
// repeat the first epoch, one steps back in time and one has no fix; the two lines that are not
// sentences make the unreadable ones.
TEST(LaygpsPos, EpochsCountOnceAndDaysAdvanceAtMidnight) {
    // The start lies 1.5 s before midnight, so the day has to advance within the first few epochs,
    // although GGA sentences carry no date to say so.
    const int64_t t0 = at(2024, 5, 12, 23, 59, 58.5);
    std::string log = "# a comment\r\n";
    log += gga(t0, 45, 9, 100) + gga(t0, 45, 9, 100, 1, "GL");  // a second talker
    log += gga(t0, 45, 9, 100, 1, "GL");                          // word for word
    // The only date in the log, and it follows three fixes. The first fix can be dated only
    // because the reader searches for a date before it delivers anything.
    log += rmc(t0, 45, 9);                                        // the date after the fix
    log += gga(t0 + kMicro, 45.001, 9, 100) + gga(t0 + 2 * kMicro, 45.002, 9, 100);  // past midnight
    // By the clock alone this is 23:59:59.5 after 00:00:00.5, which could pass for a jump of
    // almost a day forward. It has to count as one second back and be dropped, leaving the day of
    // the later fixes alone.
    log += gga(t0 + kMicro, 45.001, 9, 100);                      // an epoch again, later, past midnight
    log += gga(t0 + 3 * kMicro, 45.003, 9, 100, 0);               // no fix
    // Longer than any sentence, to show that such a line is passed over as one unreadable line and
    // the next sentence is still found.
    log += std::string(100000, 'x') + "\r\n";                     // a line of no use, whatever its length
    log += gga(t0 + 4 * kMicro, 45.004, 9, 100, 4);
    LogCounts c;
    bool dated;
    std::vector<GnssFix> f = fixes_of(log, &c, &dated);
    ASSERT_TRUE(dated);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].time, t0);
    EXPECT_EQ(f[1].time, t0 + kMicro);    // 00:00:00.50 of the 13th
    // 23:59:58.5 plus two seconds is 00:00:00.5 on the 13th, the first fix of the new day.
    EXPECT_EQ(f[2].time, t0 + 2 * kMicro);
    EXPECT_EQ(f[3].time, t0 + 4 * kMicro);
    EXPECT_EQ(f[3].quality, Quality::rtk);
    // The second talker's sentence and its exact copy both fall on the first epoch, so one of the
    // three is kept.
    EXPECT_EQ(c.repeat, 2);
    EXPECT_EQ(c.backwards, 1);
    EXPECT_EQ(c.no_fix, 1);
    // The opening "# a comment" line and the long run of x.
    EXPECT_EQ(c.unreadable, 2);
    EXPECT_EQ(c.kept, 4);
}

// RTK solution text: the degree form in GPS time (turned into UTC with the leap seconds, across
// midnight), the degree-minute-second form in UTC with a negative "-0" degree, and the quality
// codes on the scale of the kinds of fix.
TEST(LaygpsPos, RtkSolutionsInEitherFormAndTime) {
    // Six records follow three header lines. The first four differ in quality code, the fifth has
    // code 9, which is no fix, and the last has a letter inside its latitude and is unreadable.
    // The header's GPST tells the reader to take off the leap seconds.
    const std::string gpst =
        "% program   : RTKPOST ver.2.4.3\r\n"
        "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,ns=# of satellites)\r\n"
        "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   sde(m)   sdu(m)\r\n"
        "2024/05/13 00:00:17.000   45.000000000    9.000000000   120.0000   1   8   0.0040   0.0030   0.0100\r\n"
        "2024/05/13 00:00:18.000   45.000010000    9.000010000   120.1000   2   8   0.0040   0.0030   0.0100\r\n"
        "2024/05/13 00:00:19.500   45.000020000    9.000020000   120.2000   4   7   0.2000   0.2000   0.4000\r\n"
        "2024/05/13 00:00:20.000   45.000030000    9.000030000   120.3000   5   6   1.0000   1.0000   2.0000\r\n"
        "2024/05/13 00:00:21.000   45.000040000    9.000040000   120.4000   9   6   1.0000   1.0000   2.0000\r\n"
        "2024/05/13 00:00:22.000   45.0000x0000    9.000050000   120.5000   1   6\r\n";
    LogCounts c;
    bool dated;
    std::vector<GnssFix> f = fixes_of(gpst, &c, &dated);
    ASSERT_TRUE(dated);
    ASSERT_EQ(f.size(), 4u);
    // 00:00:17 less 18 s falls on the previous day, so the correction has to carry into the date
    // and not just the clock.
    EXPECT_EQ(f[0].time, at(2024, 5, 12, 23, 59, 59)) << "GPS time is 18 s ahead of UTC since 2017";
    EXPECT_EQ(f[1].time, at(2024, 5, 13, 0, 0, 0));
    EXPECT_EQ(f[2].time, at(2024, 5, 13, 0, 0, 1.5));
    // These codes do not follow GGA's numbering: here 1 is fixed RTK, 2 is float, 4 is
    // differential and 5 is a single solution, whereas in GGA 4 is fixed RTK and 2 is
    // differential. A mapping shared by both formats would fail here.
    const Quality q[] = {Quality::rtk, Quality::rtk_float, Quality::dgps, Quality::gps};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i].quality, q[i]) << i;
    EXPECT_DOUBLE_EQ(f[1].alt, 120.1);
    EXPECT_EQ(c.no_fix, 1);
    EXPECT_EQ(c.unreadable, 1);
    EXPECT_EQ(c.other, 3) << "the header lines";
    // The offset depends on the date: the last day of 2016 still has 17 s and the next day 18 s.
    // At the start of GPS time, 6 January 1980, it is zero.
    EXPECT_EQ(gps_minus_utc(days_from_civil(2016, 12, 31)), 17);
    EXPECT_EQ(gps_minus_utc(days_from_civil(1980, 1, 6)), 0);
    // The header names UTC, so the time must come through unchanged. The sign of "-0 30 0" has to
    // be taken from the text, because an integer zero cannot hold it and the result would be +0.5.
    const std::string dms =
        "%  UTC                   latitude(d'\")   longitude(d'\")  height(m)   Q  ns\n"
        "2024/05/12 10:00:00.000  -0 30  0.00000   -9  0 36.00000    50.0000   1  10\n";
    f = fixes_of(dms);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].time, at(2024, 5, 12, 10, 0, 0));
    EXPECT_DOUBLE_EQ(f[0].lat, -0.5);
    // 36 seconds are a hundredth of a degree, and the minus applies to the whole angle: -(9 + 0 +
    // 0.01).
    EXPECT_DOUBLE_EQ(f[0].lon, -9.01);
}

// IGC: the B records' GNSS altitude, the date of HFDTE in both forms, the day advancing at midnight,
// and a V fix that is no fix.
TEST(LaygpsPos, IgcRecordsDatedAndAdvancedAtMidnight) {
    // The date header exists in a short form and in a longer one that adds a label and a flight
    // number after a comma. Both mean 12 May 2024, so both must give identical fixes.
    for (const char* date : {"HFDTE120524", "HFDTEDATE:120524,01"}) {
        SCOPED_TRACE(date);
        // Each B record runs together time, latitude, longitude, validity, pressure altitude and
        // GNSS altitude in fixed widths. The pressure altitude is 100 in the complete records, so
        // a reader that took the wrong altitude would show it. The last record breaks off early
        // and is unreadable.
        std::string igc = std::string("AXXX001 a recorder\r\n") + date + "\r\nHFGIDGLIDERID:X\r\nLXXXa comment\r\n"
                          "B2359584500000N00900000EA0010000120\r\n"
                          "B2359594500060N00900060EV0010000121\r\n"
                          "B0000004500120N00900120EA00100-0012\r\n"
                          "B0000014530000S00930000WA0010000123\r\n"
                          "B00000245001\r\n";
        LogCounts c;
        bool dated;
        std::vector<GnssFix> f = fixes_of(igc, &c, &dated);
        ASSERT_TRUE(dated);
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[0].time, at(2024, 5, 12, 23, 59, 58));
        // The V record at 23:59:59 yields no fix, so the second fix is already the one at
        // midnight, dated the 13th.
        EXPECT_EQ(f[1].time, at(2024, 5, 13, 0, 0, 0));
        EXPECT_DOUBLE_EQ(f[0].alt, 120);
        // The altitude field "-0012" keeps its width of five with the sign inside it.
        EXPECT_DOUBLE_EQ(f[1].alt, -12);
        // The last three digits of an angle are thousandths of a minute: 4500120N is 45 degrees
        // and 0.120 minutes.
        EXPECT_DOUBLE_EQ(f[1].lat, 45 + 0.12 / 60);
        EXPECT_DOUBLE_EQ(f[2].lat, -(45 + 30.0 / 60));
        EXPECT_DOUBLE_EQ(f[2].lon, -(9 + 30.0 / 60));
        EXPECT_EQ(c.no_fix, 1);
        EXPECT_EQ(c.unreadable, 1);
    }
}

// GPX: attributes in either quote, entities, CDATA, comments, a namespace's prefix, offsets and
// fractional seconds, fix and sat, elements of no use skipped, and the whole document on one line.
TEST(LaygpsPos, GpxTrackPointsWhateverTheirForm) {
    const std::string gpx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a <trkpt> in a comment is none -->\n"
        "<g:gpx version=\"1.1\" xmlns:g=\"http://www.topografix.com/GPX/1/1\"><g:metadata><g:time>2020-01-01T00:00:00Z"
        "</g:time></g:metadata><g:wpt lat=\"1\" lon=\"1\"><g:time>2024-05-12T09:00:00Z</g:time></g:wpt><g:trk><g:trkseg>"
        "<g:trkpt lat=\"45.0\" lon='9.0'><g:ele>100.5</g:ele><g:time>2024-05-12T10:00:00Z</g:time><g:sat>7</g:sat>"
        "<g:extensions><g:time>1999-01-01T00:00:00Z</g:time></g:extensions></g:trkpt>"
        "<g:trkpt lat=\"&#52;5.0001\" lon=\"9.0001\"><g:time><![CDATA[2024-05-12T12:00:01.500+02:00]]></g:time>"
        "<g:fix>dgps</g:fix></g:trkpt>"
        "<g:trkpt lat=\"45.0002\" lon=\"9.0002\"><g:time>2024-05-12T10:00:02Z</g:time><g:fix>none</g:fix></g:trkpt>"
        "<g:trkpt lat=\"45.0003\" lon=\"9.0003\"><g:time>2024-05-12T10:00:03Z</g:time><g:sat>2</g:sat></g:trkpt>"
        "<g:trkpt lat=\"95\" lon=\"9.0004\"><g:time>2024-05-12T10:00:04Z</g:time></g:trkpt>"
        "<g:trkpt lat=\"45.0005\" lon=\"9.0005\"></g:trkpt>"
        "<g:trkpt lat=\"45.0006\" lon=\"9.0006\"><!-- the time --><g:time>2024-05-12T08:00:06-02:00</g:time></g:trkpt>"
        "<g:trkpt lat=\"45.0007\" lon=\"9.0007\"><g:desc>" + std::string(20000, 'd') + "</g:desc>"
        "<g:time>2024-05-12T10:00:07Z</g:time></g:trkpt></g:trkseg></g:trk></g:gpx>";
    LogCounts c;
    bool dated;
    std::vector<GnssFix> f = fixes_of(gpx, &c, &dated);
    ASSERT_TRUE(dated);
    ASSERT_EQ(f.size(), 4u) << "the track's points, not the waypoint";
    EXPECT_EQ(f[0].time, at(2024, 5, 12, 10, 0, 0));
    EXPECT_DOUBLE_EQ(f[0].alt, 100.5);
    EXPECT_EQ(f[0].quality, Quality::gps);
    EXPECT_EQ(f[1].time, at(2024, 5, 12, 10, 0, 1.5));
    EXPECT_DOUBLE_EQ(f[1].lat, 45.0001);
    EXPECT_EQ(f[1].quality, Quality::dgps);
    EXPECT_EQ(f[2].time, at(2024, 5, 12, 10, 0, 6));
    EXPECT_EQ(f[3].time, at(2024, 5, 12, 10, 0, 7));
    EXPECT_EQ(c.no_fix, 2) << "fix none, and 2 satellites";
    EXPECT_EQ(c.unreadable, 1) << "a latitude of 95";
    EXPECT_EQ(c.untimed, 1) << "a point without a time";
    // A route's points where there is no track, in a GPX 1.0 file.
    f = fixes_of("<gpx version=\"1.0\"><rte><rtept lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:00Z</time></rtept>"
                 "<rtept lat=\"45.1\" lon=\"9.1\"><time>2024-05-12T10:00:10Z</time></rtept></rte></gpx>\n");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[1].time, at(2024, 5, 12, 10, 0, 10));
}

// One track in four receivers' forms, NMEA, RTK solution text, IGC and GPX: laygps-pos makes .pos
// files that agree with one another within the forms' printed precision.
TEST(LaygpsPos, FourFormsOfOneTrackAgree) {
    // The track lasts two minutes in the middle of a day, so neither the 18 s shift nor the clock
    // itself crosses a date, and the formats below can carry a fixed date.
    const int64_t t0 = at(2024, 5, 12, 10, 0, 0);
    std::string nmea_log, rtk_log = "%  GPST   latitude(deg) longitude(deg)  height(m)   Q  ns\n",
                          igc_log = "AXXX001\nHFDTE120524\n",
                          gpx_log = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"x\">\n<trk><trkseg>\n";
    // Both ends are included, which makes 121 fixes one second apart.
    for (int k = 0; k <= 120; ++k) {
        const int64_t t = t0 + k * kMicro;
        const double lat = 45 + k * 1.5e-5, lon = 9 + k * 2.5e-5;
        nmea_log += gga(t, lat, lon, 100) + rmc(t, lat, lon);
        // The RTK text is written in GPS time, 18 s ahead, so that its conversion back to UTC is
        // part of what is compared.
        int64_t g = t + 18 * kMicro, s = g % kDayMicros / kMicro;
        char line[200];
        std::snprintf(line, sizeof line, "2024/05/12 %02d:%02d:%02d.000   %.9f   %.9f   147.0000   1   9\n", int(s / 3600),
                      int(s / 60 % 60), int(s % 60), lat, lon);
        rtk_log += line;
        // From here on s is the UTC time of day again, for the IGC and GPX lines.
        s = t % kDayMicros / kMicro;
        // A degree is 60000 thousandths of a minute. At k = 1 the latitude is 1.5e-5 degrees past
        // 45, or 0.9 of a thousandth, and is written as 00001.
        std::snprintf(line, sizeof line, "B%02d%02d%02d%02d%05ldN%03d%05ldEA0010000147\n", int(s / 3600), int(s / 60 % 60),
                      int(s % 60), int(lat), std::lround((lat - int(lat)) * 60000), int(lon),
                      std::lround((lon - int(lon)) * 60000));
        igc_log += line;
        std::snprintf(line, sizeof line, "<trkpt lat=\"%.9f\" lon=\"%.9f\"><ele>147</ele><time>2024-05-12T%02d:%02d:%02dZ</time></trkpt>\n",
                      lat, lon, int(s / 3600), int(s / 60 % 60), int(s % 60));
        gpx_log += line;
    }
    gpx_log += "</trkseg></trk></gpx>\n";
    TempDir dir;
    dir.write("a.nmea", nmea_log);
    dir.write("b.txt", rtk_log);
    dir.write("c.igc", igc_log);
    dir.write("d.gpx", gpx_log);
    std::vector<std::vector<std::string>> records;
    // The order sets the indexes used below: 0 is NMEA, the reference, and 2 is IGC, the coarse
    // one.
    for (const char* name : {"a.nmea", "b.txt", "c.igc", "d.gpx"}) {
        RunResult r = run_pos(dir, {name, std::string(name) + ".pos"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err << r.out;
        std::string pos = dir.read(std::string(name) + ".pos");
        std::vector<std::string> lines;
        // Starts after the header line and collects the records. It relies on every record ending
        // in a newline: the last step then lands exactly on the file's size and ends the loop.
        for (size_t p = pos.find('\n') + 1; p < pos.size(); p = pos.find('\n', p) + 1) lines.push_back(pos.substr(p, pos.find('\n', p) - p));
        records.push_back(lines);
    }
    // Checks the reference first, so that four equally short outputs cannot pass by agreeing with
    // one another.
    ASSERT_EQ(records[0].size(), 121u);
    for (size_t form = 1; form < 4; ++form) {
        ASSERT_EQ(records[form].size(), records[0].size()) << form;
        // Rounding to a thousandth of a minute can move a point by half of that, about 8.3e-6
        // degrees, which stays under the 1e-5 allowed.
        const double degrees = form == 2 ? 1e-5 : 2e-9;  // RTK and GPX print 9 decimals, IGC a thousandth of a minute
        for (size_t i = 0; i < records[0].size(); ++i) {
            double a[2], b[2];
            ASSERT_EQ(std::sscanf(records[0][i].c_str(), "%lf,%lf", &a[0], &a[1]), 2);
            ASSERT_EQ(std::sscanf(records[form][i].c_str(), "%lf,%lf", &b[0], &b[1]), 2);
            EXPECT_NEAR(a[0], b[0], degrees + 1e-7) << form << " " << i;  // NMEA's own 7 decimals of a minute
            EXPECT_NEAR(a[1], b[1], degrees + 1e-7) << form << " " << i;
            // The time is the last field of a record and is compared as text, so the formats must
            // agree to the last character printed and not just within a tolerance.
            EXPECT_EQ(records[0][i].substr(records[0][i].rfind(',')), records[form][i].substr(records[form][i].rfind(',')))
                << "the same time: " << form << " " << i;
        }
    }
}

TEST(LaygpsPos, ProjectionAgreesWithGeographicLib) {
    // Within a millimetre of GeographicLib's exact transverse Mercator (TransverseMercatorProj, exact
    // by default) over the range that laygps-pos projects: 80 degrees south to 84 north, up to 60
    // degrees from the central meridian, in every zone and both hemispheres; and south-western
    // Norway and Svalbard in the zones that stretch over them.
    struct Place {
        UtmZone zone;
        double lat, lon;
    };
    std::vector<std::vector<Place>> by_zone(61);
    for (int zone = 1; zone <= 60; ++zone)
        for (double lat : {-80.0, -79.5, -45.25, -0.5, 0.0, 12.75, 45.5, 71.0, 83.5, 84.0})
            for (double off : {-60.0, -44.5, -21.0, -4.0, -2.3, 0.0, 1.7, 3.999, 9.25, 33.3, 59.99}) {
                double lon = utm_central_meridian(zone) + off;
                lon = lon > 180 ? lon - 360 : lon < -180 ? lon + 360 : lon;
                by_zone[zone].push_back({{zone, lat >= 0}, lat, lon});
            }
    for (double lat : {56.0, 58.5, 61.25, 63.99})
        for (double lon : {3.0, 4.5, 5.999, 7.25, 11.99}) by_zone[32].push_back({utm_zone(lat, lon), lat, lon});
    for (double lat : {72.0, 76.5, 79.25, 83.99})
        for (double lon : {0.0, 4.5, 8.99, 9.0, 15.5, 20.99, 21.0, 27.0, 32.99, 33.0, 37.5, 41.99}) {
            UtmZone z = utm_zone(lat, lon);
            by_zone[z.number].push_back({z, lat, lon});
        }
    TempDir dir;
    int checked = 0;
    double worst = 0;
    for (int zone = 1; zone <= 60; ++zone) {
        std::string lines;
        for (const Place& p : by_zone[zone]) {
            char line[80];
            std::snprintf(line, sizeof line, "%.10f %.10f\n", p.lat, p.lon);
            lines += line;
        }
        dir.write("in.txt", lines);
        std::string cmd = "TransverseMercatorProj -k 0.9996 -l " + std::to_string(utm_central_meridian(zone)) + " -p 6 < " +
                          dir.path("in.txt") + " > " + dir.path("out.txt");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "TransverseMercatorProj (geographiclib-tools) is needed";
        std::istringstream res(dir.read("out.txt"));
        for (const Place& p : by_zone[zone]) {
            double x, y, gamma, k;
            ASSERT_TRUE(res >> x >> y >> gamma >> k);
            double e, n;
            utm_forward(p.zone, p.lat, p.lon, e, n);
            EXPECT_NEAR(e, x + 500000, 0.001) << p.lat << " " << p.lon << " zone " << zone;
            EXPECT_NEAR(n, p.zone.north ? y : y + 10000000, 0.001) << p.lat << " " << p.lon << " zone " << zone;
            worst = std::max({worst, std::fabs(e - x - 500000), std::fabs(n - (p.zone.north ? y : y + 10000000))});
            ++checked;
        }
    }
    EXPECT_EQ(checked, 60 * 110 + 20 + 48);
    std::printf("  the largest difference from the exact projection: %.4f mm\n", worst * 1000);
}

TEST(LaygpsPos, ZonesAgreeWithGeoConvert) {
    // The standard zones, Norway's and Svalbard's exceptions, the edges of each.
    std::vector<std::pair<double, double>> places;
    // The latitudes stay within UTM's range of -80 to 84, beyond which GeoConvert answers with
    // polar coordinates instead of a zone. Pairs such as 55.99 and 56.0 stand on either side of a
    // limit, so an inclusive bound in the wrong place shows up.
    for (double lat : {-79.99, -33.3, 0.0, 55.99, 56.0, 60.0, 63.99, 64.0, 71.99, 72.0, 78.0, 83.99})
        for (double lon : {-180.0, -177.01, -0.001, 0.0, 2.99, 3.0, 5.999, 6.0, 8.99, 9.0, 11.99, 12.0, 20.99, 21.0,
                           32.99, 33.0, 41.99, 42.0, 179.999})
            places.push_back({lat, lon});
    TempDir dir;
    std::string lines;
    for (auto& p : places) {
        char line[80];
        std::snprintf(line, sizeof line, "%.6f %.6f\n", p.first, p.second);
        lines += line;
    }
    dir.write("in.txt", lines);
    std::string cmd = "GeoConvert -u < " + dir.path("in.txt") + " > " + dir.path("out.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream res(dir.read("out.txt"));
    for (auto& p : places) {
        std::string z, e, n;
        ASSERT_TRUE(res >> z >> e >> n);
        // Room for two zone digits, the hemisphere letter and the terminating zero.
        char ours[4];
        UtmZone uz = utm_zone(p.first, p.second);
        utm_zone_text(uz, ours);
        std::string theirs = z;
        // Only the zone and hemisphere are compared, so the case of the tool's letter is evened
        // out. The cast to unsigned char is needed because toupper is undefined for negative
        // values.
        for (char& c : theirs) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (theirs.size() == 3 && theirs[0] == '0') theirs.erase(0, 1);  // GeoConvert writes 01N
        EXPECT_EQ(ours, theirs) << p.first << " " << p.second;
    }
}

// ---------------------------------------------------------------------------------------------
// The program end to end.

TEST(LaygpsPos, WritesTheFixtureByteForByte) {
    TempDir dir;
    // The log is copied into the scratch directory and the program run there, so its outputs land
    // beside the copy and the stored fixtures remain the reference.
    dir.write("rover.nmea", TempDir(LAYGPS_POS_FIXTURES).read("rover.nmea"));
    RunResult r = run_pos(dir, {"--scarto", "+01:00", "rover.nmea", "rover.pos"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    TempDir fixtures(LAYGPS_POS_FIXTURES);
    EXPECT_EQ(dir.read("rover.pos"), fixtures.read("rover.pos"));
    // The report's name comes from the output's: rover.pos gives rover-pos.txt.
    EXPECT_EQ(dir.read("rover-pos.txt"), fixtures.read("rover-pos.txt"));
    EXPECT_NE(r.out.find("Fuso UTM 32N"), std::string::npos);
    // Picks out the last line: the search starts before the final newline and finds the one that
    // ends the line above. The advice about the GPS step has to be the last thing the user reads.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "Nel convertitore (laygps) dare un passo GPS di 1.\n");
    EXPECT_FALSE(dir.exists("rover.pos.part"));
}

struct BadCase {
    const char* what;
    std::string log;                 // written as log.nmea, or as name
    std::vector<std::string> args;
    const char* message;             // a piece of the one line on the error stream
    const char* name = "log.nmea";
};

TEST(LaygpsPos, BadInputsEndWithOneLineAndNothingWritten) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    std::string undated = gga(t, 45, 9, 100) + gga(t + kMicro, 45, 9, 100);
    std::string no_fix = gga(t, 45, 9, 100, 0) + gga(t + kMicro, 45, 9, 100, 6) + rmc(t, 45, 9);
    std::string both = rmc(t, 1, 9) + gga(t, 1, 9, 100) + gga(t + kMicro, -1, 9, 100);
    std::string polar = rmc(t, 85, 9) + gga(t, 85, 9, 100) + gga(t + kMicro, 85, 9, 100);
    std::string fine = rmc(t, 45, 9) + gga(t, 45, 9, 100) + gga(t + kMicro, 45, 9, 100);
    std::string between = rmc(t + 200000, 45, 9) + gga(t + 200000, 45, 9, 100) + gga(t + 900000, 45, 9, 100);
    std::string far_east = rmc(t, 45, 75) + gga(t, 45, 75, 100) + gga(t + kMicro, 45, 75, 100);
    std::string junk;
    for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) % 251);
    const BadCase cases[] = {
        {"binary junk", junk, {"log.nmea"}, "non \xc3\xa8 un registro NMEA"},
        {"empty", "", {"log.nmea"}, "vuoto"},
        {"no fix kept", no_fix, {"log.nmea"}, "nessuna posizione utilizzabile"},
        {"below the quality asked", fine, {"--qualita", "rtk", "log.nmea"}, "nessuna posizione utilizzabile"},
        {"no date", undated, {"log.nmea"}, "--data"},
        {"both hemispheres", both, {"log.nmea"}, "--fuso"},
        {"beyond 84 north", polar, {"log.nmea"}, "84"},
        {"missing", fine, {"none.nmea"}, "Impossibile aprire il file none.nmea"},
        {"a folder out that is not there", fine, {"log.nmea", "sub/x.pos"}, "La cartella sub non c'\xc3\xa8: crearla"},
        {"the log itself", fine, {"log.nmea", "LOG.pos"}, "il registro stesso"},
        {"a .pos without its new name", "h\n45.0,9.0,1.0,2.0,3.0,12/05/2024,10:00:00\n", {"log.nmea"}, "dare anche il nome"},
        {"UTF-16 text", std::string("\xff\xfe$\0G\0P\0\r\0\n\0", 12), {"log.nmea"}, "UTF-16"},
        {"u-blox binary", std::string("\xb5\x62\x01\x07\x5c\x00", 6) + junk, {"log.nmea"}, "UBX"},
        {"RINEX observations", "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n", {"log.nmea"},
         "RINEX"},
        {"an RTK solution in another time system",
         "%  TT   latitude(deg) longitude(deg)  height(m)   Q  ns\n"
         "2024/05/13 00:00:17.000   45.000000000    9.000000000   120.0000   1   8\n", {"log.nmea"}, "\"TT\""},
        {"no whole second between the fixes", between, {"log.nmea"}, "nessun secondo intero"},
        {"named as the .pos's temporary file", fine, {"log.pos.part", "log.pos"}, "il nome del file temporaneo di log.pos", "log.pos.part"},
        {"named as the report's temporary file", fine, {"log-pos.txt.part", "log"}, "il nome del file temporaneo di log-pos.txt",
         "log-pos.txt.part"},
        {"66 degrees from the zone's meridian", far_east, {"--fuso", "32N", "log.nmea"}, "non tiene il millimetro"},
        {"the stale temporary file of the .pos cannot go", fine, {"log.nmea"}, "log.pos.part, rimasto da un'esecuzione precedente"},
    };
    for (const BadCase& c : cases) {
        TempDir dir;
        dir.write(c.name, c.log);
        // A stale temporary file that cannot be removed: in a folder that the run may not change,
        // or, for root, made immutable (skipped where the file system cannot).
        const bool stale = std::string(c.what).find("stale") != std::string::npos;
        const std::string immutable = "chattr +i " + dir.path("log.pos.part") + " 2>/dev/null";
        if (stale) {
            dir.write("log.pos.part", "stale");
            if (::geteuid() != 0) ::chmod(dir.dir.c_str(), 0555);
            else if (std::system(immutable.c_str()) != 0) continue;
        }
        // The log under another name (as Windows names ignore case): a second link to it.
        if (c.args.size() == 2 && c.args[1] == "LOG.pos") {
            ASSERT_EQ(::link(dir.path("log.nmea").c_str(), dir.path("LOG.pos").c_str()), 0);
        }
        std::vector<std::string> args = c.args;
        RunResult r = run_pos(dir, args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        if (stale && ::geteuid() != 0) ::chmod(dir.dir.c_str(), 0755);
        if (stale && ::geteuid() == 0) {
            EXPECT_EQ(std::system(("chattr -i " + dir.path("log.pos.part")).c_str()), 0);
            EXPECT_EQ(dir.read("log.pos.part"), "stale");
        }
        for (const char* f : {"log.pos", "log-pos.txt", "log.pos.part", "log-pos.txt.part"})
            if (f != std::string(c.name) && !(stale && f == std::string("log.pos.part"))) {
                EXPECT_FALSE(dir.exists(f)) << c.what << ": " << f;
            }
        EXPECT_EQ(dir.read(c.name), c.log) << c.what << ": the log is never touched";
    }
    // A named pipe is refused at once, never waited on.
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.path("pipe.nmea").c_str(), 0600), 0);
    RunResult r = run_pos(dir, {"pipe.nmea"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pipe.nmea"), std::string::npos);
}

TEST(LaygpsPos, ArgumentsAndOptions) {
    TempDir dir;
    EXPECT_EQ(run_pos(dir, {"--help"}).status, 0);
    EXPECT_NE(run_pos(dir, {"-h"}).out.find("uso: laygps-pos"), std::string::npos);
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {}, {"a", "b", "c"}, {"--fuso", "61N", "a"}, {"--scarto", "1:00", "a"}, {"--qualita", "best", "a"},
             {"--colma", "-3", "a"}, {"--data", "31/02/2024", "a"}, {"--nulla", "a"}, {"a", "--fuso"},
             {"--scarto", "+15", "a"}, {"--scarto", "-12:30", "a"}, {"--scarto", "+14:00:01", "a"}, {"--scarto", "+1:5", "a"},
             {"--scarto", "+123", "a"}, {"--scarto", "+01:00:", "a"}, {"--scarto", "+", "a"}, {"--scarto", "+01:60", "a"},
             {"--colma", "864001", "a"}, {"--data", "05/01/1980", "a"}, {"--giorno", "31/02/2024", "a"},
             {"--giorno", "2024-05-12", "a"}}) {
        RunResult r = run_pos(dir, bad);
        EXPECT_EQ(r.status, 2) << (bad.empty() ? "" : bad[0]);
        EXPECT_NE(r.err.find("uso: laygps-pos"), std::string::npos);
    }
    // "--" ends the options: a log whose name begins with a dash.
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    dir.write("-log.nmea", rmc(t, 45, 9) + gga(t, 45, 9, 100) + gga(t + kMicro, 45, 9, 100));
    RunResult r = run_pos(dir, {"--", "-log.nmea"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists("-log.pos"));
    // The shifts --scarto takes, as the header writes them.
    const std::pair<const char*, const char*> shifts[] = {{"+1", "+01:00:00"},      {"-05", "-05:00:00"},
                                                          {"+5:30", "+05:30:00"},   {"-09:30", "-09:30:00"},
                                                          {"+05:45:15", "+05:45:15"}, {"+14", "+14:00:00"},
                                                          {"-12:00:00", "-12:00:00"}};
    for (const auto& [given, written] : shifts) {
        r = run_pos(dir, {"--scarto", given, "--", "-log.nmea", "shift.pos"});
        ASSERT_EQ(r.status, 0) << given << ": " << r.err;
        EXPECT_NE(dir.read("shift.pos").find(std::string(";scarto ") + written + ";"), std::string::npos) << given;
    }
    // A long OUT is written, with the warning of the converter's limit.
    dir.write("a-long-rover-name.nmea", dir.read("-log.nmea"));
    r = run_pos(dir, {"a-long-rover-name.nmea", "a-long-rover-name.pos"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("supera gli 11 caratteri"), std::string::npos);
    EXPECT_NE(dir.read("a-long-rover-name-pos.txt").find("supera gli 11 caratteri"), std::string::npos);
    // Without OUT, the log's name cut to the converter's 11 bytes, never inside a character, and
    // named on the console.
    const std::pair<const char*, const char*> cut[] = {{"a-long-rover-name.nmea", "a-long-rove.pos"},
                                                       {"abcdefghij\xc3\xa0.nmea", "abcdefghij.pos"},
                                                       {"abcdefghi\xc3\xa0.nmea", "abcdefghi\xc3\xa0.pos"}};
    for (const auto& [log, out] : cut) {
        dir.write(log, dir.read("-log.nmea"));
        r = run_pos(dir, {log});
        ASSERT_EQ(r.status, 0) << log << ": " << r.err;
        EXPECT_TRUE(dir.exists(out)) << log;
        std::string report = std::string(out).substr(0, std::string(out).size() - 4) + "-pos.txt";
        EXPECT_TRUE(dir.exists(report)) << log;
        if (std::string(log).size() - 5 > 11) {
            EXPECT_NE(r.out.find(std::string("il file di uscita \xc3\xa8 ") + out), std::string::npos) << r.out;
        }
    }
}

// The .pos named by default is not written over when laygps-pos made it from another log: the run
// names both; one made from this log is made again.
TEST(LaygpsPos, DefaultOutputOfAnotherLogLeftAlone) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    TempDir dir;
    const std::string log = rmc(t, 45, 9) + gga(t, 45, 9, 100) + gga(t + kMicro, 45, 9, 100);
    dir.write("giro-del-mattino-1.nmea", log);
    dir.write("giro-del-mattino-2.nmea", log);
    ASSERT_EQ(run_pos(dir, {"giro-del-mattino-1.nmea"}).status, 0);
    const std::string made = dir.read("giro-del-ma.pos");
    RunResult r = run_pos(dir, {"giro-del-mattino-1.nmea"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_pos(dir, {"giro-del-mattino-2.nmea"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("giro-del-ma.pos: c'\xc3\xa8 gi\xc3\xa0, fatto da laygps-pos dal registro giro-del-mattino-1.nmea, non da "
                         "giro-del-mattino-2.nmea"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("giro-del-ma.pos"), made);
    EXPECT_EQ(run_pos(dir, {"giro-del-mattino-2.nmea", "mattino2.pos"}).status, 0);
}

// An RTK solution in UTC of fixes at the given times, a metre apart.
std::string rtk_utc(const std::vector<int64_t>& times) {
    std::string text = "%  UTC                   latitude(deg) longitude(deg)  height(m)   Q  ns\n";
    for (size_t i = 0; i < times.size(); ++i) {
        int64_t y;
        int mo, d;
        civil_from_days(times[i] / kDayMicros, y, mo, d);
        const int64_t c = times[i] % kDayMicros / kMicro;
        char line[160];
        std::snprintf(line, sizeof line, "%04d/%02d/%02d %02d:%02d:%02d.000   %.9f   9.000000000   100.0000   1   9\n", int(y), mo,
                      d, int(c / 3600), int(c / 60 % 60), int(c % 60), 45 + static_cast<double>(i) * 1e-5);
        text += line;
    }
    return text;
}

// One fix dated 9999 after a day's log: the gap left is jumped, not walked second by second.
TEST(LaygpsPos, GapToYear9999Jumped) {
    TempDir dir;
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    dir.write("log.txt", rtk_utc({t, t + kMicro, t + 2 * kMicro, at(9999, 12, 31, 23, 59, 59)}));
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run_pos(dir, {"log.txt"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(seconds, 5);
    EXPECT_NE(r.out.find("Lacune lasciate (oltre 600 s): 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("al 31/12/9999 23:59:59"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("--colma 2"), std::string::npos) << "never a bridge of 7975 years: " << r.out;
    EXPECT_NE(r.out.find("convertire a parte le righe dopo la lacuna"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Scritti: 4 record"), std::string::npos) << r.out;
}

// An interrupt while the seconds of a long span are written ends the run at once, with 255 and
// nothing left behind.
TEST(LaygpsPos, InterruptEndsTheRunAtOnce) {
    if (pos_program() != LAYGPS_POS_BIN) GTEST_SKIP() << "a signal would reach the program's wrapper, not the program";
    TempDir dir;
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    // Four spans of nine days bridged: some 3.1 million records, a minute of work or so.
    std::vector<int64_t> times;
    for (int k = 0; k <= 4; ++k) times.push_back(t + k * (9 * kDayMicros + kMicro));
    times.push_back(at(9999, 12, 31, 23, 59, 59));
    dir.write("log.txt", rtk_utc(times));
    RunOptions o;
    o.args = {"--colma", "864000", "log.txt"};
    o.signal = SIGINT;
    o.signal_when = "log.pos.part";
    const auto start = std::chrono::steady_clock::now();
    RunResult r = run_program(pos_program(), dir.dir, "", o);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.err, "Interrotto: nessun file scritto\n");
    EXPECT_LT(seconds, 5) << "the interrupt waited for the span's end";
    for (const char* f : {"log.pos", "log-pos.txt", "log.pos.part", "log-pos.txt.part"}) EXPECT_FALSE(dir.exists(f)) << f;
}

// What the header's quota names the altitudes above, by the log's kind, and the report's line of
// the altitude that goes with it.
struct HeightCase {
    const char* what;
    const char* name;       // the log's name
    std::string log;
    const char* height;     // the header's quota, "" for none
    std::string report;     // the report's line of the altitude
};

TEST(LaygpsPos, HeaderNamesTheAltitudesDatum) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    std::string nmea, igc = "AXXX001\r\nHFDTE120524\r\n", gpx = "<gpx version=\"1.1\"><trk><trkseg>\n", pos;
    for (int s = 0; s < 3; ++s) {
        nmea += rmc(t + s * kMicro, 45, 9) + gga(t + s * kMicro, 45, 9, 100);
        igc += "B10000" + std::to_string(s) + "4500000N00900000EA0010000120\r\n";
        gpx += "<trkpt lat=\"45\" lon=\"9\"><ele>100</ele><time>2024-05-12T10:00:0" + std::to_string(s) + "Z</time></trkpt>\n";
        pos += "45.00000000,9.00000000,500000.000,4983000.000,100.00,12/05/2024,10:00:0" + std::to_string(s) + "\r\n";
    }
    gpx += "</trkseg></trk></gpx>\n";
    const std::string rtk = rtk_utc({t, t + kMicro, t + 2 * kMicro});
    auto heights = [&](const std::string& said) { return "% (lat/lon/height=" + said + ",Q=1:fix,2:float,ns=# of satellites)\n" + rtk; };
    auto pos_with = [&](const std::string& height) {
        PosHeader h;
        h.zone = "32N";
        h.shift = "+00:00:00";
        h.height = height;
        h.source = "rover.igc";
        return pos_header_text(h) + "\r\n" + pos;
    };
    const std::string solution = "Quota: l'altezza della soluzione, come l'elaborazione la d\xc3\xa0 ";
    const HeightCase cases[] = {
        {"NMEA: GGA's height above the geoid", "log.nmea", nmea, "geoide",
         "Quota: sul geoide, come la d\xc3\xa0 il ricevitore (GGA, campo 9)"},
        {"an RTK solution's ellipsoidal heights", "log.txt", heights("WGS84/ellipsoidal"), "ellissoide",
         solution + "(ellissoidica)"},
        {"an RTK solution's geodetic heights", "log.txt", heights("WGS84/geodetic"), "geoide", solution + "(sul geoide)"},
        {"an RTK solution that says nothing of them", "log.txt", rtk, "", solution + "(ellissoidica o sul geoide)"},
        {"an RTK solution over another datum's ellipsoid", "log.txt", heights("Tokyo/ellipsoidal"), "",
         solution + "(ellissoidica o sul geoide)"},
        {"an RTK solution whose lines disagree", "log.txt",
         "% (lat/lon/height=WGS84/geodetic,Q=1:fix)\n" + heights("WGS84/ellipsoidal"), "",
         solution + "(ellissoidica o sul geoide)"},
        {"IGC: the GNSS altitude above the WGS84 ellipsoid", "log.igc", igc, "ellissoide", "Quota: la quota GNSS dei record B"},
        {"GPX: ele names no datum", "log.gpx", gpx, "", "Quota: l'elemento ele dei punti (0 dove manca)"},
        {"a .pos whose header names it", "log.pos", pos_with("ellissoide"), "ellissoide", "Quota: come nel file .pos"},
        {"a .pos whose header does not", "log.pos", pos_with(""), "", "Quota: come nel file .pos"},
        {"a .pos whose header names a datum of no meaning", "log.pos", pos_with("mare"), "", "Quota: come nel file .pos"},
        {"a .pos of another program's", "log.pos", "lat,lon,x,y,quota,data,ora\r\n" + pos, "", "Quota: come nel file .pos"},
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(c.name, c.log);
        RunResult r = run_pos(dir, {c.name, "out.pos"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string out = dir.read("out.pos");
        const std::string header = out.substr(0, out.find("\r\n"));
        const std::string height = c.height;
        if (height.empty()) EXPECT_EQ(header.find(";quota "), std::string::npos) << header;
        else EXPECT_NE(header.find(";quota " + height + ";sorgente "), std::string::npos) << header;
        EXPECT_EQ(header.substr(header.rfind(';')), std::string(";sorgente ") + c.name) << "the source last: " << header;
        const PosHeader h = pos_header_of(header);
        EXPECT_EQ(h.height, height);
        EXPECT_EQ(pos_header_of(pos_header_text(h)).height, height);
        EXPECT_EQ(pos_header_text(h), header) << "read back as written";
        const std::string report = dir.read("out-pos.txt");
        const size_t line = report.find("\nQuota: ") + 1;
        EXPECT_EQ(report.substr(line, report.find_first_of("\r\n", line) - line), c.report);
    }
}

// The report's lines that a log's dates, its zone or its gaps call for.
struct ReportCase {
    const char* what;
    std::string log;                 // written as log.nmea
    std::vector<std::string> args;   // before the log's name
    std::vector<std::string> has, lacks;  // pieces of the report
};

TEST(LaygpsPos, ReportNamesWhatTheLogCallsFor) {
    auto session = [](int64_t from, int seconds, double lat = 45, double lon = 9) {
        std::string text;
        for (int s = 0; s < seconds; ++s) text += rmc(from + s * kMicro, lat, lon) + gga(from + s * kMicro, lat, lon, 100);
        return text;
    };
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    // 1024 weeks before 12 May 2019: 26 September 1999.
    const int64_t rolled = at(2019, 5, 12, 10, 0, 0), back = rolled - 1024 * 7 * kDayMicros;
    const ReportCase cases[] = {
        {"a log older than the leap table by 1024 weeks", session(at(1999, 9, 26, 10, 0, 0), 5), {},
         {"il registro comincia il 26/09/1999 10:00:00, pi\xc3\xb9 di 1024 settimane prima del 21/12/2026",
          "rollover", "il 12/05/2019"}, {}},
        {"dates that go back by 1024 weeks", session(rolled, 5) + session(back + 5 * kMicro, 5), {},
         {"dopo la posizione delle 12/05/2019 10:00:04 le date tornano indietro di 1024 settimane (al 26/09/1999 10:00:05)",
          "5 indietro nel tempo"}, {"il registro comincia"}},
        {"a recent log", session(t, 5), {}, {}, {"rollover"}},
        {"--fuso in the south for a log in the north", session(t, 5), {"--fuso", "32S"},
         {"Nota: --fuso 32S \xc3\xa8 un fuso dell'emisfero sud, ma ogni posizione del registro \xc3\xa8 a nord"}, {}},
        {"--fuso in the north for a log in the south", session(t, 5, -33, 151), {"--fuso", "56N"},
         {"Nota: --fuso 56N \xc3\xa8 un fuso dell'emisfero nord", "(il fuso del sud \xc3\xa8 56S)"}, {}},
        {"--fuso of the log's own hemisphere", session(t, 5), {"--fuso", "32N"}, {}, {"emisfero"}},
        {"a gap of 20 minutes", session(t, 60) + session(t + 1260 * kMicro, 60), {}, {"(--colma 1202 le colma tutte)"}, {}},
        {"a gap of more than an hour", session(t, 60) + session(t + 3700 * kMicro, 60), {},
         {"Una lacuna di pi\xc3\xb9 di un'ora, o tra due giorni, non si colma: convertire a parte"}, {"--colma 3"}},
        {"a gap of 20 minutes across midnight", session(at(2024, 5, 12, 23, 50, 0), 60) + session(at(2024, 5, 13, 0, 11, 0), 60),
         {}, {"non si colma: convertire a parte"}, {"--colma 1"}},
    };
    for (const ReportCase& c : cases) {
        TempDir dir;
        dir.write("log.nmea", c.log);
        std::vector<std::string> args = c.args;
        args.push_back("log.nmea");
        RunResult r = run_pos(dir, args);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::string report = dir.read("log-pos.txt");
        for (const std::string& piece : c.has) EXPECT_NE(report.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << report;
        for (const std::string& piece : c.lacks) EXPECT_EQ(report.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << report;
    }
}

// The counts of the reasons some logs have: each named in the report where the reader counts it,
// and a log that keeps no fix for it refused with its count.
struct CountCase {
    const char* what;
    const char* name;
    std::string log;
    int64_t LogCounts::*count;
    const char* piece;       // of the report, or of the one line of a refusal
    bool refused = false;
};

TEST(LaygpsPos, CountsOfSomeLogsNamed) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    std::string nmea;
    for (int s = 0; s < 10; ++s) nmea += rmc(t + s * kMicro, 45, 9) + gga(t + s * kMicro, 45, 9, 100);
    std::string cut = gga(t + 10 * kMicro, 45, 9, 100);
    cut = cut.substr(0, cut.find('*')) + "\r\n";  // a sentence cut short by a power loss
    std::string before_1980;
    for (int s = 0; s < 4; ++s) {
        const int64_t u = at(1980, 1, 5, 23, 59, 58) + s * kMicro;
        before_1980 += rmc(u, 45, 9) + gga(u, 45, 9, 100);
    }
    const std::string gpx_head = "<gpx version=\"1.1\"><trk><trkseg>";
    const std::string gpx_end = "</trkseg></trk></gpx>\n";
    const std::string timed = "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:00Z</time></trkpt>"
                              "<trkpt lat=\"45.0001\" lon=\"9\"><time>2024-05-12T10:00:01Z</time></trkpt>";
    const std::string route = "<gpx version=\"1.0\"><rte><rtept lat=\"45.27\" lon=\"13.72\"><name>#1</name></rtept>"
                              "<rtept lat=\"45.28\" lon=\"13.73\"><name>#2</name></rtept></rte></gpx>\n";
    // Across the leap second at the end of 2016, in GPS time: 00:00:16.5 GPST is 23:59:60.5 UTC.
    std::string leap = "%  GPST                  latitude(deg) longitude(deg)  height(m)   Q  ns\n";
    for (const char* when : {"00:00:15.500", "00:00:16.000", "00:00:16.500", "00:00:17.000", "00:00:17.500", "00:00:18.000"})
        leap += std::string("2017/01/01 ") + when + "   45.000000000    9.000000000   120.0000   1   8\n";
    const CountCase cases[] = {
        {"a sentence without the checksum the others have", "log.nmea", nmea + cut, &LogCounts::no_checksum,
         "1 senza checksum in un registro che quasi sempre lo ha"},
        {"a track point without a time", "log.gpx", gpx_head + timed + "<trkpt lat=\"45.0002\" lon=\"9\"></trkpt>" + gpx_end,
         &LogCounts::untimed, ", 1 senza ora"},
        {"times without a zone", "log.gpx",
         gpx_head + "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:00</time></trkpt>"
                    "<trkpt lat=\"45.0001\" lon=\"9\"><time>2024-05-12T10:00:01</time></trkpt>" + gpx_end,
         &LogCounts::zoneless, "  2 ore senza fuso orario (n\xc3\xa9 Z n\xc3\xa9 scarto dall'UTC): prese come UTC"},
        {"fixes before GPS time began", "log.nmea", before_1980, &LogCounts::before_gps,
         ", 2 datate prima del 6 gennaio 1980 (l'inizio del tempo GPS)"},
        {"a fix in the leap second", "log.txt", leap, &LogCounts::leap_second, "nel secondo intercalare (23:59:60 UTC)"},
        {"a route without times", "route.gpx", route, &LogCounts::untimed,
         "2 posizioni senza ora (un percorso o dei punti segnati, non una traccia registrata)", true},
        {"every fix before GPS time began", "log.nmea", before_1980.substr(0, before_1980.size() / 2), &LogCounts::before_gps,
         "nessuna posizione utilizzabile nel registro: 2 posizioni datate prima del 6 gennaio 1980", true},
    };
    for (const CountCase& c : cases) {
        LogCounts counts;
        fixes_of(c.log, &counts);
        EXPECT_GT(counts.*c.count, 0) << c.what;  // counted by the reader
        TempDir dir;
        dir.write(c.name, c.log);
        RunResult r = run_pos(dir, {c.name, "out.pos"});
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_NE(r.err.find(c.piece), std::string::npos) << c.what << ": " << r.err;
            EXPECT_FALSE(dir.exists("out.pos")) << c.what;
        } else {
            ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
            EXPECT_NE(dir.read("out-pos.txt").find(c.piece), std::string::npos) << c.what << ": " << dir.read("out-pos.txt");
        }
    }
}

// Trace 0's time against a log of ten minutes from 09:00:00: the shift proposed, the day named,
// the start search's minute checked with that shift, and the lead-in written or not, and why.
struct RadarCase {
    const char* what;
    std::array<int, 4> stamp;
    std::vector<std::string> args;   // before the log's name
    std::vector<std::string> has, lacks;  // pieces of the report
    std::string lead_in;             // the header's ";avvio ...;", or "" for none
};

TEST(LaygpsPos, RadarClockChecked) {
    const int64_t t = at(2024, 5, 12, 9, 0, 0);
    std::string log = rmc(t, 45, 9);
    for (int s = 0; s < 600; ++s) log += gga(t + s * kMicro, 45 + s * 1e-6, 9, 100);
    const RadarCase cases[] = {
        {"trace 0 at 11:03 local time, two hours from the log's UTC", {11, 3, 0, 0}, {},
         {"Rifare con laygps-pos --scarto +02:00:00.", "La traccia 0 cade il 12/05/2024 (con quello scarto)"},
         {"non ha il minuto", "Convertire", "Avvio"}, ""},
        {"the same with that shift", {11, 3, 0, 0}, {"--scarto", "+02:00"}, {"La traccia 0 cade il 12/05/2024"},
         {"ATTENZIONE", "Avvio"}, ""},
        {"trace 0 in the middle of the log", {9, 5, 0, 0}, {}, {"La traccia 0 cade il 12/05/2024"}, {"ATTENZIONE", "Avvio"}, ""},
        {"trace 0 a minute into the log", {9, 1, 0, 0}, {},
         {"Avvio: la traccia 0 cade 1 min 0 s dopo la prima posizione",
          "scritti 60 record dalle 08:59:00 alle 08:59:59, alla posizione della prima (non misurati)"},
         {"ATTENZIONE"}, "08:59:00-08:59:59"},
        {"trace 0 30 s before the first fix", {8, 59, 30, 0}, {},
         {"Avvio: la traccia 0 cade 30 s prima della prima posizione", "scritti 180 record dalle 08:57:00 alle 08:59:59",
          "La traccia 0 cade il 12/05/2024"},
         {"ATTENZIONE"}, "08:57:00-08:59:59"},
        {"trace 0 just after midnight, 20 s before a log from midnight", {0, 0, 10, 0}, {},
         {"scritti 150 record dalle 23:58:00 alle 00:00:29"}, {"ATTENZIONE"}, "23:58:00-00:00:29"},
        {"trace 0 30 s before the first fix, beyond --colma", {8, 59, 30, 0}, {"--colma", "10"},
         {"non ha il minuto 8:57, due prima della traccia 0",
          "Nessun avvio scritto: la traccia 0 cade 30 s prima della prima posizione, oltre --colma 10",
          "rifare con laygps-pos --colma 30"},
         {"Avvio:"}, ""},
        {"trace 0 30 s before the first fix, two hours off", {10, 59, 30, 0}, {},
         {"Rifare con laygps-pos --scarto +02:00:00.",
          "Con quello scarto il registro comincia dopo il minuto 10:57, due prima della traccia 0: laygps-pos vi scriver\xc3\xa0 "
          "un avvio non misurato."},
         {"non ha il minuto", "Avvio:"}, ""},
    };
    for (const RadarCase& c : cases) {
        TempDir dir;
        std::string text = log;
        if (std::string(c.what).find("midnight") != std::string::npos) {
            text = "";
            for (int s = 0; s < 600; ++s) text += rmc(at(2024, 5, 12, 0, 0, 30) + s * kMicro, 45, 9) +
                                                  gga(at(2024, 5, 12, 0, 0, 30) + s * kMicro, 45, 9, 100);
        }
        dir.write("log.nmea", text);
        dir.write("r.bin", radar_file(16, 1, {{0, c.stamp}}));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--radar", "r.bin", "--lungbin", "16", "log.nmea"});
        RunResult r = run_pos(dir, args);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::string report = dir.read("log-pos.txt"), pos = dir.read("log.pos");
        for (const std::string& piece : c.has) EXPECT_NE(report.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << report;
        for (const std::string& piece : c.lacks) EXPECT_EQ(report.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << report;
        const std::string header = pos.substr(0, pos.find('\n'));
        if (c.lead_in.empty()) EXPECT_EQ(header.find(";avvio "), std::string::npos) << c.what << ": " << header;
        else EXPECT_NE(header.find(";avvio " + c.lead_in + ";"), std::string::npos) << c.what << ": " << header;
        EXPECT_EQ(r.out.find("Il convertitore comincia la ricerca dal minuto due prima"), std::string::npos) << c.what;
    }
}

// A radar data file dropped with the log, in either place and any case, is --radar's; without
// --lungbin the trace length is the one whose stamps run in order, or the report says there is none.
struct RadarFileCase {
    const char* what;
    int lungbin;                     // the radar file's
    std::vector<std::string> args;   // the whole command line
    std::vector<std::string> has, lacks;
    int status = 0;
};

TEST(LaygpsPos, RadarFileDroppedWithTheLog) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    std::string log;
    for (int s = 0; s < 600; ++s) log += rmc(t + s * kMicro, 45, 9) + gga(t + s * kMicro, 45, 9, 100);
    std::map<long, std::array<int, 4>> stamps;  // from 10:05:00, every 0.37 s
    for (int n = 0; n < 20; ++n) stamps[n] = {10, 5, n * 37 / 100, n * 37 % 100};
    const RadarFileCase cases[] = {
        {"the log, then the radar file", 512, {"log.nmea", "R.BIN"},
         {"Radar R.BIN: traccia 0 alle 10:05:00.00",
          "Lunghezza delle tracce: 512 byte, l'unica provata con cui le ore del file radar vanno in ordine"}, {}},
        {"the radar file, then the log", 2048, {"R.BIN", "log.nmea"}, {"Radar R.BIN", "Lunghezza delle tracce: 2048 byte"}, {}},
        {"a length none of those tried", 16, {"log.nmea", "R.BIN"},
         {"Lunghezza delle tracce: con nessuna di quelle provate (128, 256, 512, 1024, 1280, 2048, 4096) le ore del file radar "
          "vanno in ordine"}, {}},
        {"the length given", 16, {"--lungbin", "16", "--radar", "R.BIN", "log.nmea"}, {"Radar R.BIN"}, {"Lunghezza delle tracce"}},
        {"two radar files", 512, {"--radar", "R.BIN", "log.nmea", "other.bin"}, {}, {}, 2},
    };
    for (const RadarFileCase& c : cases) {
        TempDir dir;
        dir.write("log.nmea", log);
        dir.write("R.BIN", radar_file(c.lungbin, 20, stamps));
        RunResult r = run_pos(dir, c.args);
        ASSERT_EQ(r.status, c.status) << c.what << ": " << r.err;
        if (c.status != 0) continue;
        EXPECT_TRUE(dir.exists("log.pos")) << c.what;
        const std::string report = dir.read("log-pos.txt");
        for (const std::string& piece : c.has) EXPECT_NE(report.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << report;
        for (const std::string& piece : c.lacks) EXPECT_EQ(report.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << report;
    }
}

// --qualita over a stretch of lower fixes: the outage they leave is never bridged, whatever
// --colma, and the report names it and the next lower quality; a stretch with no fix at all is
// bridged as ever.
struct QualityCase {
    const char* what;
    int stretch;                     // the quality of the fixes from 10:02:00 to 10:02:59, or -1 for none
    std::vector<std::string> args;
    int64_t lines;                   // of the .pos: the header, then the records
    std::vector<std::string> has, lacks;
};

TEST(LaygpsPos, FixesDroppedForQualityNeverBridged) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    const QualityCase cases[] = {
        {"a float stretch, --qualita rtk", 5, {"--qualita", "rtk"}, 242,
         {"Lacune lasciate per la qualit\xc3\xa0 (con posizioni sotto rtk, mai colmate): 1, 61 s in tutto",
          "  dal 12/05/2024 10:01:59 al 12/05/2024 10:03:00 (1 min 1 s), scartate per qualit\xc3\xa0",
          "rifare con laygps-pos --qualita float, la qualit\xc3\xa0 subito sotto", "Lacune colmate (fino a 600 s): 0"},
         {}},
        {"a float stretch, --qualita rtk and the longest --colma", 5, {"--qualita", "rtk", "--colma", "864000"}, 242,
         {"scartate per qualit\xc3\xa0", "Lacune colmate (fino a 864000 s): 0"}, {}},
        {"a dgps stretch, --qualita float", 2, {"--qualita", "float"}, 242, {"rifare con laygps-pos --qualita dgps"}, {}},
        {"a float stretch, --qualita float", 5, {"--qualita", "float"}, 302, {}, {"scartate per qualit\xc3\xa0", "Lacune lasciate per"}},
        {"no fix at all in the stretch, --qualita rtk", -1, {"--qualita", "rtk"}, 302, {"Lacune colmate (fino a 600 s): 1, 61 s"},
         {"scartate per qualit\xc3\xa0"}},
    };
    for (const QualityCase& c : cases) {
        std::string log;
        for (int s = 0; s <= 300; ++s) {
            const bool in = s >= 120 && s < 180;
            if (in && c.stretch < 0) continue;
            log += rmc(t + s * kMicro, 45 + s * 1e-6, 9) + gga(t + s * kMicro, 45 + s * 1e-6, 9, 100, in ? c.stretch : 4);
        }
        TempDir dir;
        dir.write("log.nmea", log);
        std::vector<std::string> args = c.args;
        args.push_back("log.nmea");
        RunResult r = run_pos(dir, args);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const std::string report = dir.read("log-pos.txt"), pos = dir.read("log.pos");
        EXPECT_EQ(std::count(pos.begin(), pos.end(), '\n'), c.lines) << c.what;
        for (const std::string& piece : c.has) EXPECT_NE(report.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << report;
        for (const std::string& piece : c.lacks) EXPECT_EQ(report.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << report;
        if (c.lines == 242) {
            EXPECT_EQ(pos.find(",10:02:"), std::string::npos) << c.what << ": no record inside the stretch";
        }
    }
}

// The reader tells, for each fix it gives, whether epochs dropped for quality lie between it and
// the fix before: an epoch whose every fix was dropped, after the last fix given.
struct AfterQualityCase {
    const char* what;
    std::string log;
    std::vector<bool> after;         // for each fix given
};

TEST(LaygpsPos, FixesDroppedForQualityMarkTheSpanAfterThem) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    auto fix = [&](int s, int quality, const std::string& talker = "GP") { return gga(t + s * kMicro, 45, 9, 100, quality, talker); };
    const std::string rtk = "%  UTC                   latitude(deg) longitude(deg)  height(m)   Q  ns\n"
                            "2024/05/12 10:00:00.000   45.000000000    9.000000000   100.0000   1   9\n"
                            "2024/05/12 10:00:01.000   45.000000000    9.000000000   100.0000   2   9\n"
                            "2024/05/12 10:00:02.000   45.000000000    9.000000000   100.0000   1   9\n"
                            "2024/05/12 10:00:03.000   45.000000000    9.000000000   100.0000   1   9\n";
    const AfterQualityCase cases[] = {
        {"a float epoch between two fixed ones", rmc(t, 45, 9) + fix(0, 4) + fix(1, 5) + fix(2, 4) + fix(3, 4), {false, true, false}},
        {"a float fix and a fixed one in one epoch", rmc(t, 45, 9) + fix(0, 4) + fix(1, 5) + fix(1, 4, "GL") + fix(2, 4),
         {false, false, false}},
        {"a float epoch before the first fix", rmc(t, 45, 9) + fix(0, 5) + fix(1, 4) + fix(2, 4), {false, false}},
        {"an epoch without a fix", rmc(t, 45, 9) + fix(0, 4) + fix(1, 0) + fix(2, 4), {false, false}},
        {"an RTK solution's float line", rtk, {false, true, false}},
    };
    for (const AfterQualityCase& c : cases) {
        LogReader r;
        log_open_memory(r, c.log);
        r.least = Quality::rtk;
        log_sniff(r);
        if (log_learn_date(r)) log_keep_dating(r);
        log_rewind(r);
        std::vector<bool> after;
        GnssFix f;
        while (log_next(r, f)) after.push_back(r.after_quality);
        EXPECT_EQ(after, c.after) << c.what;
    }
}

// A log of several days: the report names them where their hours meet, and --giorno keeps one
// day on the radar's clock (and the fixes after its midnight up to the first gap left), the header
// naming it; a day without fixes is refused with the log's days.
struct DayCase {
    const char* what;
    std::string log;
    std::vector<std::string> args;
    int status;
    int64_t records;
    std::vector<std::string> has, lacks;  // of the report, or of the one line of a refusal
    std::string header;                  // a piece of the .pos's header
};

TEST(LaygpsPos, DaysOfALogNamedAndOneKept) {
    auto session = [](int64_t from, int seconds, double lat) {
        std::string text;
        for (int s = 0; s < seconds; ++s) text += rmc(from + s * kMicro, lat, 9) + gga(from + s * kMicro, lat, 9, 100);
        return text;
    };
    const std::string two = session(at(2024, 5, 12, 10, 0, 0), 600, 45.01) + session(at(2024, 5, 13, 10, 0, 0), 600, 45);
    const std::string across = session(at(2024, 5, 12, 23, 55, 0), 600, 45) + session(at(2024, 5, 13, 10, 0, 0), 60, 45);
    const std::string undated = gga(at(2024, 5, 12, 23, 30, 0), 45, 9, 100) + gga(at(2024, 5, 12, 23, 30, 1), 45, 9, 100);
    const DayCase cases[] = {
        {"two days at the same hours", two, {}, 0, 1200,
         {"Giorni: il registro ne ha 2 (12/05/2024, 13/05/2024), con ore in comune: il convertitore prende il primo giorno",
          "rifare con laygps-pos --giorno GG/MM/AAAA"},
         {"--colma 8"}, ";scarto +00:00:00;quota geoide;sorgente"},
        {"the second day kept", two, {"--giorno", "13/05/2024"}, 0, 600,
         {"Giorno: il 13/05/2024, dato con --giorno (sull'orologio del radar)", "600 scartate fuori dal giorno",
          "dal 13/05/2024 10:00:00 al 13/05/2024 10:09:59"},
         {"Lacune lasciate (oltre 600 s): 1"}, ";giorno 13/05/2024;"},
        {"the first day kept", two, {"--giorno", "12/05/2024"}, 0, 600, {"600 scartate fuori dal giorno"}, {}, ";giorno 12/05/2024;"},
        {"a session across midnight kept past it, up to the gap", across, {"--giorno", "12/05/2024"}, 0, 600,
         {"60 scartate fuori dal giorno", "al 13/05/2024 00:04:59"}, {"Giorni:"}, ";giorno 12/05/2024;"},
        {"the day on the radar's clock", across, {"--giorno", "13/05/2024", "--scarto", "+01:00"}, 0, 660,
         {"0 scartate fuori dal giorno", "dal 13/05/2024 00:55:00"}, {}, ";giorno 13/05/2024;"},
        {"a day without fixes", two, {"--giorno", "14/05/2024"}, 1, 0,
         {"nessuna posizione il 14/05/2024, dato con --giorno (sull'orologio del radar, con lo scarto +00:00:00): i giorni del "
          "registro sono 12/05/2024, 13/05/2024"}, {}, ""},
        {"the date given with --data in the header", undated, {"--data", "12/05/2024"}, 0, 2, {}, {}, ";data 12/05/2024;"},
    };
    for (const DayCase& c : cases) {
        TempDir dir;
        dir.write("log.nmea", c.log);
        std::vector<std::string> args = c.args;
        args.push_back("log.nmea");
        RunResult r = run_pos(dir, args);
        ASSERT_EQ(r.status, c.status) << c.what << ": " << r.err;
        const std::string text = c.status == 0 ? dir.read("log-pos.txt") : r.err;
        for (const std::string& piece : c.has) EXPECT_NE(text.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << text;
        for (const std::string& piece : c.lacks) EXPECT_EQ(text.find(piece), std::string::npos) << c.what << ": " << piece << "\n" << text;
        if (c.status != 0) continue;
        const std::string pos = dir.read("log.pos");
        EXPECT_EQ(std::count(pos.begin(), pos.end(), '\n') - 1, c.records) << c.what;
        EXPECT_NE(pos.substr(0, pos.find('\n')).find(c.header), std::string::npos) << c.what << ": " << pos.substr(0, pos.find('\n'));
    }
    // With the radar: trace 0 falls on both days, or on the one kept.
    TempDir dir;
    dir.write("log.nmea", two);
    dir.write("r.bin", radar_file(16, 1, {{0, {10, 5, 0, 0}}}));
    RunResult r = run_pos(dir, {"--radar", "r.bin", "--lungbin", "16", "log.nmea"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("La traccia 0 cade in pi\xc3\xb9 giorni del registro: 12/05/2024, 13/05/2024. Il convertitore prende il "
                         "primo; per un altro, rifare con laygps-pos --giorno GG/MM/AAAA."),
              std::string::npos)
        << r.out;
    r = run_pos(dir, {"--radar", "r.bin", "--lungbin", "16", "--giorno", "13/05/2024", "log.nmea"});
    EXPECT_NE(r.out.find("La traccia 0 cade il 13/05/2024\n"), std::string::npos) << r.out;
    // Between the two days: on neither.
    dir.write("r.bin", radar_file(16, 1, {{0, {15, 0, 0, 0}}}));
    r = run_pos(dir, {"--radar", "r.bin", "--lungbin", "16", "log.nmea"});
    EXPECT_NE(r.out.find("ATTENZIONE: quell'ora cade in una lacuna del registro, tra due giorni o due sessioni"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("La traccia 0 cade"), std::string::npos) << r.out;
}

// The passes over an NMEA log, each parsing each sentence it reads once: telling the kind (the whole
// of a small log), learning the date (its first epochs), the fixes (once more with --giorno, over
// those kept), the zone's middle fix (read from the place of the pass over the fixes kept nearest
// before it, not from the start) and the writing; the middle fix the one of the fixes kept.
TEST(LaygpsPos, EachPassParsesEachSentenceOnce) {
    auto session = [](int64_t from, int seconds) {
        std::string text;
        for (int s = 0; s < seconds; ++s)
            text += rmc(from + s * kMicro, 45 + s * 1e-5, 9) + gga(from + s * kMicro, 45 + s * 1e-5, 9 + s * 1e-5, 100);
        return text;
    };
    const struct {
        const char* what;
        std::string log;
        bool giorno;
        int count_passes;
        int64_t middle;  // the middle fix's time
    } cases[] = {
        {"one day", session(at(2024, 5, 12, 10, 0, 0), 1001), false, 1, at(2024, 5, 12, 10, 0, 0) + 500 * kMicro},
        {"two days, --giorno on the first", session(at(2024, 5, 12, 10, 0, 0), 700) + session(at(2024, 5, 13, 10, 0, 0), 300),
         true, 2, at(2024, 5, 12, 10, 0, 0) + 349 * kMicro},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("log.nmea", c.log);
        const int64_t lines = std::count(c.log.begin(), c.log.end(), '\n');
        auto job = std::make_unique<PosJob>();
        job->log_name = dir.path("log.nmea");
        job->day_given = c.giorno;
        job->day_kept = days_from_civil(2024, 5, 12);
        ASSERT_TRUE(log_open(job->reader, job->log_name));
        std::string message;
        int64_t before = nmea_sentences_parsed();
        ASSERT_TRUE(survey_log(*job, message)) << c.what << ": " << message;
        // Telling the kind, the passes over the fixes, and the few lines of the date's pass and the
        // zone's.
        const int64_t beyond = nmea_sentences_parsed() - before - (1 + c.count_passes) * lines;
        EXPECT_GE(beyond, 0) << c.what;
        EXPECT_LE(beyond, 5 + lines / 20) << c.what;
        EXPECT_EQ(job->middle.time, c.middle) << c.what;
        before = nmea_sentences_parsed();
        OutStream out;
        os_open_fd(out, ::open(dir.path("log.pos").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), "log.pos");
        ASSERT_TRUE(write_records(*job, out, message)) << c.what << ": " << message;
        EXPECT_TRUE(os_close(out));
        EXPECT_EQ(nmea_sentences_parsed() - before, lines) << c.what << ": the writing";
        log_close(job->reader);
    }
}

// ---------------------------------------------------------------------------------------------
// The converter on laygps-pos's output: every pick where the receiver's own fixes put it.

struct Track {
    // Positions at whole seconds from the start; between them, a straight line.
    double lat0 = 45.4, lon0 = 9.15;
    // Chosen for fixes on half seconds. Positions worked out for whole seconds then lie between
    // fixes, and on a straight line they still fall on the track, which they would not where it
    // bends.
    bool straight = false;
    void at_time(double s, double& lat, double& lon) const {
        if (straight) {
            lat = lat0 + s * 4e-6;
            lon = lon0 + s * 6e-6;
            return;
        }
        // Splits the time into a whole second and a fraction, then interpolates between the
        // corners at the two ends of that second.
        double k = std::floor(s), f = s - k, la, lo, lb, lob;
        corner(k, la, lo);
        corner(k + 1, lb, lob);
        lat = la + f * (lb - la);
        lon = lo + f * (lob - lo);
    }
    void corner(double k, double& lat, double& lon) const {
        // A walk that turns every second, the same bytes on every system (no libm).
        lat = lat0 + k * 5e-6 + (static_cast<int64_t>(k * 7) % 11) * 1e-6;
        // The remainders shift each corner by up to 1e-5 degrees north and 9e-6 west. A pick
        // placed between the wrong two fixes therefore misses visibly, which it might not on a
        // smooth track.
        lon = lon0 + k * 3e-6 - (static_cast<int64_t>(k * 5) % 7) * 1.5e-6;
    }
};

struct LogPlan {
    const char* what;
    int64_t start;              // the first fix
    // In microseconds, like the start and the offset; the length and the outages are in seconds.
    int64_t period;             // between fixes
    int64_t offset = 0;         // of the first fix past a whole second
    int seconds = 600;          // the log's length
    bool straight = false;
    // Both bounds are exclusive: {250, 256} leaves out the fixes at 251 to 255 and keeps those at
    // 250 and 256.
    std::vector<std::pair<double, double>> outages = {};  // seconds from the start, fixes left out
    int decimals = 2;
};

// Writes the plan as GGA sentences, each taken from the track at its own time. Time is measured
// from the plan's start and not from the first fix, so with an offset of one second the first fix
// is the track's position at s = 1.
std::string log_of(const LogPlan& p, const Track& track) {
    std::string text;
    bool dated = false;
    for (int64_t t = p.start + p.offset; t <= p.start + p.seconds * kMicro; t += p.period) {
        double s = static_cast<double>(t - p.start) / kMicro;
        bool out = false;
        for (auto& o : p.outages) out = out || (s > o.first && s < o.second);
        if (out) continue;
        double lat, lon;
        track.at_time(s, lat, lon);
        text += gga(t, lat, lon, 100 + s * 0.01, 1, "GN", p.decimals);
        // A date goes in after the first fix and again in the first second of each minute, so a
        // log that passes midnight also states the new day.
        if (!dated || (t / kMicro) % 60 == 0) text += rmc(t, lat, lon, "GN", p.decimals);
        dated = true;
    }
    return text;
}

double float_step(double v) {
    float f = static_cast<float>(std::fabs(v));
    return std::nextafter(f, INFINITY) - f;
}

// How a survey is made around a log: laygps-pos's options (SURVEY.bin is the radar file), the
// first trace's time from the first fix, and another day's log before the plan's own.
struct SurveyRun {
    std::vector<std::string> pos_args = {};
    double first_trace = 180;
    std::string log_before = "";
    std::function<void(const TempDir&)> then = {};  // what else to check of the converted survey
};

// Builds the survey, converts the log and then the survey with a step of 1, and checks every pick
// that is not the method's own against the straight line between the receiver's fixes (the first
// fix's position before it).
void check_survey(const LogPlan& plan, const std::function<bool(double)>& checked, double share = 0.5,
                  const SurveyRun& how = {}) {
    Track track;
    track.straight = plan.straight;
    TempDir dir;
    std::string log = log_of(plan, track);
    dir.write("rover.nmea", how.log_before + log);
    std::vector<GnssFix> fixes = fixes_of(log);
    ASSERT_GT(fixes.size(), 10u);
    // Traces every 0.37 s from three minutes into the log to a minute before its end.
    std::map<long, std::array<int, 4>> stamps;
    std::vector<int64_t> times;
    std::string lay;
    int64_t first = fixes.front().time / kMicro * kMicro + std::llround(how.first_trace * kMicro) + 130000,
            end = fixes.back().time - 60 * kMicro;
    for (int64_t t = first; t < end; t += 370000) {
        long n = static_cast<long>(times.size());
        int64_t c = t % kDayMicros;
        stamps[n] = {int(c / kMicro / 3600), int(c / kMicro / 60 % 60), int(c / kMicro % 60), int(c % kMicro / 10000)};
        times.push_back(t);
        lay += std::to_string(n) + ",L1," + std::to_string(n) + ",\n";
    }
    Survey s(dir.dir);
    s.radar(16, static_cast<long>(times.size()), stamps);
    s.layer(lay);
    std::vector<std::string> args = how.pos_args;
    args.insert(args.end(), {"rover.nmea", "survey.pos"});
    RunResult r = run_pos(dir, args);
    ASSERT_EQ(r.status, 0) << plan.what << ": " << r.err;
    // The converter built here: under Wine, LAYGPS_EXE names laygps-pos.exe.
    RunResult c = run_program(native_converter_path(), dir.dir, "survey\nsurvey\nsurvey\n16.7\n1\n16\n");
    ASSERT_EQ(c.status, 0) << plan.what;
    std::istringstream out(s.out());
    std::string line;
    std::getline(out, line);
    UtmZone zone = utm_zone(fixes[fixes.size() / 2].lat, fixes[fixes.size() / 2].lon);
    size_t k = 0, compared = 0;
    for (; std::getline(out, line) && k < times.size(); ++k) {
        double v[14];
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        std::string layer_name;
        fields >> v[0] >> layer_name >> v[1];
        for (int i = 3; i < 14 && fields >> v[i]; ++i) {}
        double s_from = static_cast<double>(times[k] - plan.start) / kMicro;
        if (!checked(s_from)) continue;
        // The truth: the straight line between the receiver's fixes around the trace's time.
        size_t b = 1;
        while (b < fixes.size() && fixes[b].time < times[k]) ++b;
        ASSERT_LT(b, fixes.size());
        const GnssFix &fa = fixes[b - 1], &fb = fixes[b];
        double f = std::max(0.0, static_cast<double>(times[k] - fa.time) / static_cast<double>(fb.time - fa.time));
        double lat = fa.lat + f * (fb.lat - fa.lat), lon = fa.lon + f * (fb.lon - fa.lon), x, y;
        utm_forward(zone, lat, lon, x, y);
        // Columns: ora min sec hsec xutm yutm lat log gps_alt x(m), after the layer's three fields.
        double tx = v[7], ty = v[8], tlat = v[9], tlon = v[10];
        EXPECT_NEAR(tlat, lat, 2 * float_step(lat) + 1e-8) << plan.what << " trace " << k;
        EXPECT_NEAR(tlon, lon, 2 * float_step(lon) + 1e-8) << plan.what << " trace " << k;
        EXPECT_NEAR(tx, x, 2 * float_step(x) + 1e-3) << plan.what << " trace " << k;
        EXPECT_NEAR(ty, y, 2 * float_step(y) + 1e-3) << plan.what << " trace " << k;
        ++compared;
    }
    EXPECT_GT(compared, static_cast<size_t>(static_cast<double>(times.size()) * share)) << plan.what;
    if (how.then) how.then(dir);
}

TEST(LaygpsPos, ConverterPlacesEveryPickOnTheReceiversFixes) {
    const int64_t day = at(2024, 5, 12, 10, 0, 0);
    const auto all = [](double) { return true; };
    // The slower loggers start off the round seconds, so a fix seldom falls where a converter
    // might expect one. In the last plan the outage from 291 to 331 s spans the end of the fifth
    // minute.
    const LogPlan plans[] = {
        {"1 Hz", day, kMicro},
        {"5 Hz", day, kMicro / 5},
        {"10 Hz", day, kMicro / 10, 0, 400},
        {"3 s logger on seconds 1, 4, 7", day, 3 * kMicro, kMicro},
        {"5 s logger on seconds 2, 7, 12", day, 5 * kMicro, 2 * kMicro},
        {"fractional seconds across midnight", at(2024, 5, 12, 23, 55, 0), kMicro, kMicro / 2, 600, true, {}, 2},
        {"outages of 5 s to 2 min, one across a minute's end", day, kMicro, 0, 900, false,
         {{250, 256}, {291, 331}, {400, 520}}},
    };
    // A failed assertion leaves only check_survey, so the remaining plans still run.
    for (const LogPlan& p : plans) check_survey(p, all);
}

TEST(LaygpsPos, LongGapLeftOutAndReported) {
    const int64_t day = at(2024, 5, 12, 10, 0, 0);
    // The last fix before the gap is at 600 s and the next at 1801 s, so the gap is 1201 s
    // although the outage spans 1200.
    LogPlan p{"a 20-minute gap between two sessions", day, kMicro, 0, 2400, false, {{600.5, 1800.5}}};
    // The picks before the gap are placed right; those in it and after it are the method's.
    check_survey(p, [](double s) { return s < 600; }, 0.15);
    Track track;
    TempDir dir;
    dir.write("rover.nmea", log_of(p, track));
    RunResult r = run_pos(dir, {"rover.nmea"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Lacune lasciate (oltre 600 s): 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("dal 12/05/2024 10:10:00 al 12/05/2024 10:30:01 (20 min 1 s)"), std::string::npos) << r.out;
    // The suggested limit is one second more than the gap of 1201 s.
    EXPECT_NE(r.out.find("--colma 1202"), std::string::npos) << r.out;
    // A limit of 1300 s exceeds the gap, so the same log is now bridged and the gap is listed
    // among those filled.
    r = run_pos(dir, {"--colma", "1300", "rover.nmea", "bridged.pos"});
    EXPECT_NE(r.out.find("Lacune colmate (fino a 1300 s): 1"), std::string::npos) << r.out;
}

// A survey whose trace 0 is 30 s before the first fix converts once laygps-pos --radar writes the
// lead-in: its picks there at the first fix's position, every other on the receiver's fixes.
TEST(LaygpsPos, LeadInLetsTheConverterStartBeforeTheLog) {
    const LogPlan p{"trace 0 30 s before the first fix", at(2024, 5, 12, 10, 0, 0), kMicro};
    // laygps-mappa, reading the lead-in from the header laygps-pos wrote, calls its picks lacuna.
    const auto mapped = [](const TempDir& dir) {
        // The span's last second is the last one written before the first fix, at 10:00:00.
        EXPECT_NE(dir.read("survey.pos").find(";avvio 09:57:00-09:59:59;"), std::string::npos) << dir.read("survey.pos").substr(0, 200);
        RunOptions o;
        o.args = {"survey", "survey"};
        RunResult m = run_program(LAYGPS_MAPPA_BIN, dir.dir, "", o);
        ASSERT_EQ(m.status, 0) << m.err;
        EXPECT_NE(dir.read("survey.geojson").find("\"avvio\":true"), std::string::npos);
    };
    check_survey(p, [](double) { return true; }, 0.5, {{"--radar", "survey.bin"}, -30, "", mapped});
}

// The survey of the second day of a two-day log, its first day 1 km away at the same hours: with
// --giorno, every pick on the second day's fixes.
TEST(LaygpsPos, SecondDayOfATwoDayLogKeptWithGiorno) {
    const LogPlan first{"the first day", at(2024, 5, 12, 10, 0, 0), kMicro};
    Track elsewhere;
    elsewhere.lat0 += 0.01;
    const LogPlan second{"the second day", at(2024, 5, 13, 10, 0, 0), kMicro};
    check_survey(second, [](double) { return true; }, 0.5, {{"--giorno", "13/05/2024"}, 180, log_of(first, elsewhere)});
}

}  // namespace
