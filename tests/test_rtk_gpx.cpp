// The RTK solution text and GPX readers: the forms of an RTK solution's times and their time
// systems, the leap second, and what a GPX document's points and lines are counted as.
#include <cstdio>

#include <gtest/gtest.h>

#include "gnss/gps_time.h"
#include "gnss/log_reader.h"
#include "pos_logs.h"
#include "survey.h"

namespace {

// The first lines of a solution, as the post-processing writes them: the observations' start is
// given in GPS time whatever the times of the solution are.
const std::string kPreamble =
    "% program   : RTKPOST ver.2.4.3 b34\n"
    "% obs start : 2023/07/11 06:00:19.2 GPST (week2270 194419.2s)\n"
    "% (lat/lon/height=WGS84/ellipsoidal,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,ns=# of satellites)\n";

std::string column_line(const std::string& time) {
    return "%  " + time + "                  latitude(deg) longitude(deg)  height(m)   Q  ns   sdn(m)   sde(m)   sdu(m)\n";
}

// A data line of a solution at a time written as the solution writes it.
std::string rtk_data(const std::string& time, int k = 0) {
    char line[160];
    std::snprintf(line, sizeof line, "%s   %.9f   %.9f   120.0000   1   8   0.0040   0.0030   0.0100\n", time.c_str(),
                  45 + k * 1e-5, 9 + k * 1e-5);
    return line;
}

// A GPS time as the solution writes it: a date and a time of the day, or a GPS week and its seconds.
std::string gps_text(int64_t t, bool weeks) {
    char text[40];
    const int64_t day = t / kDayMicros, s = t % kDayMicros / kMicro;
    if (weeks) {
        std::snprintf(text, sizeof text, "%lld %lld.000", static_cast<long long>((day - kGpsEpochDay) / 7),
                      static_cast<long long>((day - kGpsEpochDay) % 7 * 86400 + s));
    } else {
        int64_t y;
        int m, d;
        civil_from_days(day, y, m, d);
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.000", int(y), m, d, int(s / 3600),
                      int(s / 60 % 60), int(s % 60));
    }
    return text;
}

// Every fix of a log read as laygps-pos reads it, through the reader itself.
std::vector<GnssFix> read_log(LogReader& r) {
    log_sniff(r);
    if (log_learn_date(r)) log_keep_dating(r);
    log_rewind(r);
    std::vector<GnssFix> out;
    GnssFix f;
    while (log_next(r, f)) out.push_back(f);
    return out;
}

}  // namespace

// The times in either form, the date's or GPS week's, in each time system the column line names;
// without a column line, GPS time. laygps-pos's report names the system, and its .pos the UTC.
TEST(RtkReader, TimesInEitherFormAndEachSystem) {
    struct Case {
        const char* what;
        std::string header;
        std::string times[2];  // two fixes, a second apart
        int64_t utc;           // the first fix's time in UTC
        const char* record;    // the first record of the .pos: its date and time
        const char* kind;      // the report's name of the log
    };
    const std::string gps = "soluzione RTK (testo, tempo GPS portato in UTC)";
    const Case cases[] = {
        {"dates, GPST", kPreamble + column_line("GPST"), {"2024/05/13 00:00:17.000", "2024/05/13 00:00:18.000"},
         at(2024, 5, 12, 23, 59, 59), "12/05/2024,23:59:59", gps.c_str()},
        {"weeks, GPST", kPreamble + column_line("GPST"), {"2314 86417.000", "2314 86418.000"},
         at(2024, 5, 12, 23, 59, 59), "12/05/2024,23:59:59", gps.c_str()},
        {"weeks without decimals", kPreamble + column_line("GPST"), {"2270 194670", "2270 194671"},
         at(2023, 7, 11, 6, 4, 12), "11/07/2023,06:04:12", gps.c_str()},
        {"weeks with a fraction", kPreamble + column_line("GPST"), {"2270 194670.250", "2270 194671.250"},
         at(2023, 7, 11, 6, 4, 12.25), "11/07/2023,06:04:13", gps.c_str()},
        {"dates, UTC", kPreamble + column_line("UTC"), {"2024/05/12 10:00:00.000", "2024/05/12 10:00:01.000"},
         at(2024, 5, 12, 10, 0, 0), "12/05/2024,10:00:00", "soluzione RTK (testo, UTC)"},
        {"weeks, UTC", kPreamble + column_line("UTC"), {"2270 194670.000", "2270 194671.000"},
         at(2023, 7, 11, 6, 4, 30), "11/07/2023,06:04:30", "soluzione RTK (testo, UTC)"},
        {"dates, JST", kPreamble + column_line("JST"), {"2024/05/13 08:00:00.000", "2024/05/13 08:00:01.000"},
         at(2024, 5, 12, 23, 0, 0), "12/05/2024,23:00:00", "soluzione RTK (testo, ora del Giappone JST portata in UTC)"},
        {"weeks, JST", kPreamble + column_line("JST"), {"2270 194670.000", "2270 194671.000"},
         at(2023, 7, 10, 21, 4, 30), "10/07/2023,21:04:30", "soluzione RTK (testo, ora del Giappone JST portata in UTC)"},
        {"no column line", kPreamble, {"2024/05/13 00:00:17.000", "2024/05/13 00:00:18.000"},
         at(2024, 5, 12, 23, 59, 59), "12/05/2024,23:59:59",
         "soluzione RTK (testo senza la riga delle colonne: tempi presi come tempo GPS, portati in UTC)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = c.header + rtk_data(c.times[0], 0) + rtk_data(c.times[1], 1);
        LogCounts counts;
        std::vector<GnssFix> f = fixes_of(log, &counts);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0].time, c.utc);
        EXPECT_EQ(f[1].time, c.utc + kMicro);
        EXPECT_EQ(counts.unreadable, 0);
        TempDir dir;
        dir.write("log.txt", log);
        RunResult r = run_pos(dir, {"log.txt", "out.pos"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("laygps-pos: log.txt, ") + c.kind);
        const std::string pos = dir.read("out.pos");
        const size_t first = pos.find('\n') + 1;
        const std::string record = pos.substr(first, pos.find_first_of("\r\n", first) - first);
        EXPECT_EQ(record.substr(record.size() - 19), c.record) << record;
    }
}

// A column line whose times are none of GPST, UTC and JST: the log is refused with the name it
// gives, its data lines counted but none taken.
TEST(RtkReader, AnotherTimeSystemIsRefusedByName) {
    struct Case {
        std::string time;     // what stands before the latitude in the column line
        const char* refusal;  // a piece of the reason
    };
    const Case cases[] = {
        {"TT", "\"TT\""},
        {"GPS time", "\"GPS time\""},
        {"gpst", "\"gpst\""},
        {"\x01\x7f", "\"??\""},
        {"", "non nomina il sistema dei tempi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        const std::string log = kPreamble + column_line(c.time) + rtk_data("2024/05/12 10:00:00.000") +
                                rtk_data("2024/05/12 10:00:01.000", 1);
        LogReader r;
        log_open_memory(r, log);
        EXPECT_TRUE(read_log(r).empty());
        EXPECT_EQ(r.kind, LogKind::rtk);
        EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << r.refusal;
        EXPECT_NE(r.refusal.find("GPST, UTC e JST"), std::string::npos) << r.refusal;
        EXPECT_EQ(r.refusal.find('\n'), std::string::npos);
        EXPECT_EQ(r.counts.unreadable, 2);
        EXPECT_EQ(r.counts.lines, 6);
        TempDir dir;
        dir.write("log.txt", log);
        EXPECT_EQ(run_pos(dir, {"log.txt", "out.pos"}).status, 1);
        EXPECT_FALSE(dir.exists("out.pos"));
    }
}

// What the '%' lines say of the heights: the datum and the kind of height of the comment line, the
// first one that says it kept unless another says otherwise.
TEST(RtkReader, HeightsAsTheCommentLineNamesThem) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        RtkHeight height;
    };
    const std::string q = ",Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,ns=# of satellites)";
    const Case cases[] = {
        {"above the WGS84 ellipsoid", {"% (lat/lon/height=WGS84/ellipsoidal" + q}, RtkHeight::ellipsoidal},
        {"above the geoid", {"% (lat/lon/height=WGS84/geodetic" + q}, RtkHeight::geodetic},
        {"above the geoid, over another datum", {"% (lat/lon/height=Tokyo/geodetic" + q}, RtkHeight::geodetic},
        {"above another datum's ellipsoid", {"% (lat/lon/height=Tokyo/ellipsoidal" + q}, RtkHeight::other},
        {"without blanks, the line's end after the word", {"%(lat/lon/height=WGS84/geodetic"}, RtkHeight::geodetic},
        {"a kind of height of another name", {"% (lat/lon/height=WGS84/orthometric" + q}, RtkHeight::other},
        {"no kind of height", {"% (lat/lon/height=WGS84" + q}, RtkHeight::other},
        {"a word that only begins like one", {"% (lat/lon/height=WGS84/ellipsoidalx" + q}, RtkHeight::other},
        {"ECEF coordinates: no height", {"% (x/y/z-ecef=WGS84,Q=1:fix,2:float)"}, RtkHeight::unsaid},
        {"other comment lines", {"% program   : RTKPOST ver.2.4.3 b34", "% ref pos   : 35.134709483  136.977574275   104.7280",
                                  column_line("GPST").substr(0, column_line("GPST").size() - 1)},
         RtkHeight::unsaid},
        {"the same said twice", {"% (lat/lon/height=WGS84/ellipsoidal" + q, "% (lat/lon/height=WGS84/ellipsoidal" + q},
         RtkHeight::ellipsoidal},
        {"two lines that disagree", {"% (lat/lon/height=WGS84/ellipsoidal" + q, "% (lat/lon/height=WGS84/geodetic" + q},
         RtkHeight::other},
        {"disagreeing, then agreeing with the first", {"% (lat/lon/height=WGS84/geodetic" + q,
         "% (lat/lon/height=Tokyo/ellipsoidal" + q, "% (lat/lon/height=WGS84/geodetic" + q},
         RtkHeight::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RtkHeader h;
        for (const std::string& line : c.lines) rtk_header_line(line, h);
        EXPECT_EQ(h.height, c.height);
        // Through the reader, as the header of a solution read twice.
        std::string log;
        for (const std::string& line : c.lines) log += line + "\n";
        log += column_line("GPST") + rtk_data("2024/05/13 00:00:17.000") + rtk_data("2024/05/13 00:00:18.000", 1);
        LogReader r;
        log_open_memory(r, log);
        EXPECT_EQ(read_log(r).size(), 2u);
        EXPECT_EQ(r.rtk.height, c.height);
        EXPECT_TRUE(r.rtk.column_line);
    }
}

// GPS time at 1 Hz across the leap second at the end of 2016, in either form: every UTC second is
// kept once, with the leap count of its own instant, and the fix of 23:59:60 UTC is dropped and
// counted.
TEST(RtkReader, LeapSecondDroppedAndEveryUtcSecondKeptOnce) {
    EXPECT_EQ(kGpsEpochDay, days_from_civil(1980, 1, 6));
    EXPECT_EQ(kLeapsKnownTo, days_from_civil(2026, 12, 21));
    EXPECT_EQ(gps_minus_utc(days_from_civil(2017, 1, 1)), 18);
    for (bool weeks : {false, true}) {
        SCOPED_TRACE(weeks ? "weeks" : "dates");
        std::string log = column_line("GPST");
        const int64_t g0 = at(2016, 12, 31, 23, 59, 30);
        for (int k = 0; k <= 60; ++k) log += rtk_data(gps_text(g0 + k * kMicro, weeks), k);
        LogCounts c;
        std::vector<GnssFix> f = fixes_of(log, &c);
        ASSERT_EQ(f.size(), 60u);
        for (size_t i = 0; i < f.size(); ++i)
            ASSERT_EQ(f[i].time, at(2016, 12, 31, 23, 59, 13) + static_cast<int64_t>(i) * kMicro) << i;
        EXPECT_DOUBLE_EQ(f[46].lat, 45 + 46 * 1e-5) << "23:59:59 UTC is GPS 00:00:16, 17 s ahead";
        EXPECT_DOUBLE_EQ(f[47].lat, 45 + 48 * 1e-5) << "00:00:00 UTC is GPS 00:00:18, 18 s ahead";
        EXPECT_EQ(c.leap_second, 1);
        EXPECT_EQ(c.repeat, 0);
        EXPECT_EQ(c.kept, 60);
    }
}

// Points with a position but no time element, or an empty one, are untimed; a time that is no time
// and a point without a position are unreadable.
TEST(GpxReader, PointsWithoutATimeAreUntimed) {
    const std::string gpx =
        "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\"><rte>\n"
        "<rtept lat=\"45.0\" lon=\"9.0\"><name>#001</name></rtept>\n"
        "<rtept lat=\"45.1\" lon=\"9.1\"><time></time></rtept>\n"
        "<rtept lat=\"45.2\" lon=\"9.2\"><time>  </time><ele>12</ele></rtept>\n"
        "<rtept lat=\"45.3\" lon=\"9.3\"/>\n"
        "<rtept lat=\"45.4\" lon=\"9.4\"><time>yesterday</time></rtept>\n"
        "<rtept lon=\"9.5\"></rtept>\n"
        "</rte></gpx>\n";
    LogCounts c;
    EXPECT_TRUE(fixes_of(gpx, &c).empty());
    EXPECT_EQ(c.untimed, 4);
    EXPECT_EQ(c.unreadable, 2);
    EXPECT_EQ(c.sentences, 0);
}

// Times without a zone are taken as UTC and counted, for a point with a fix or without; a zone,
// Z or an offset, is no such time.
TEST(GpxReader, TimesWithoutAZoneCountedAndTakenAsUtc) {
    const std::string gpx =
        "<gpx version=\"1.1\"><trk><trkseg>"
        "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:00</time></trkpt>"
        "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:01Z</time></trkpt>"
        "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T12:00:02+02:00</time></trkpt>"
        "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:03.5</time></trkpt>"
        "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:04</time><fix>none</fix></trkpt>"
        "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:05</time><ele>high</ele></trkpt>"
        "</trkseg></trk></gpx>";
    LogCounts c;
    std::vector<GnssFix> f = fixes_of(gpx, &c);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].time, at(2024, 5, 12, 10, 0, 0));
    EXPECT_EQ(f[3].time, at(2024, 5, 12, 10, 0, 3.5));
    EXPECT_EQ(c.zoneless, 3);
    EXPECT_EQ(c.unreadable, 1);
}

// The lines of a GPX document count a last line without a line end, read from memory or from a
// file: the whole document on one line is one line.
TEST(GpxReader, LinesCountALastLineWithoutItsEnd) {
    const std::string points =
        "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:00Z</time></trkpt>"
        "<trkpt lat=\"45\" lon=\"9\"><time>2024-05-12T10:00:01Z</time></trkpt>";
    const struct {
        std::string gpx;
        int64_t lines;
    } cases[] = {
        {"<gpx version=\"1.1\"><trk><trkseg>" + points + "</trkseg></trk></gpx>", 1},
        {"<gpx version=\"1.1\"><trk><trkseg>" + points + "</trkseg></trk></gpx>\n", 1},
        {"<gpx version=\"1.1\">\r\n<trk><trkseg>" + points + "</trkseg></trk>\r\n</gpx>", 3},
        {"<gpx version=\"1.1\">\n<trk><trkseg>" + points + "</trkseg></trk>\n</gpx>\n\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gpx);
        LogCounts counts;
        EXPECT_EQ(fixes_of(c.gpx, &counts).size(), 2u);
        EXPECT_EQ(counts.lines, c.lines);
        TempDir dir;
        dir.write("log.gpx", c.gpx);
        LogReader r;
        ASSERT_TRUE(log_open(r, dir.path("log.gpx")));
        EXPECT_EQ(read_log(r).size(), 2u);
        EXPECT_EQ(r.counts.lines, c.lines);
        log_close(r);
    }
}
