// The log reader under every format: where its lines end, what telling the kind decides and
// refuses, the dates it drops, and the same fixes whatever the size of the blocks it reads in.
#include <algorithm>

#include <gtest/gtest.h>

#include "gnss/log_reader.h"
#include "pos_logs.h"
#include "survey.h"

namespace {

// Every fix of a log and the counts, read in blocks of the given size (0: in place).
struct Reading {
    LogKind kind = LogKind::unknown;
    std::string refusal, points;
    std::vector<GnssFix> fixes;
    LogCounts counts;
};

Reading read_log(const std::string& bytes, size_t block = 0) {
    Reading out;
    LogReader r;
    if (block == 0) log_open_memory(r, bytes);
    else log_open_memory_blocks(r, bytes, block);
    out.kind = log_sniff(r);
    out.refusal = r.refusal;
    out.points = r.gpx.points;
    if (log_learn_date(r)) log_keep_dating(r);
    else log_set_date(r, days_from_civil(2024, 5, 12));
    log_rewind(r);
    GnssFix f;
    while (log_next(r, f)) out.fixes.push_back(f);
    out.counts = r.counts;
    return out;
}

std::string gpx_point(const char* element, double lat, double lon, const char* time) {
    std::string p = std::string("<") + element + " lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon) + "\">";
    if (time) p += std::string("<time>") + time + "</time>";
    return p + "</" + element + ">\n";
}

}  // namespace

// A CR alone ends a line in NMEA (old receivers, Macs), as CR LF and LF do; a .pos is read by the
// converter's text rules, as the check reads it: a CR inside a line dropped, a Ctrl-Z ending the
// data, and the numbers as its scanner takes them (an exponent too).
TEST(LogReader, LineEndsOfEveryForm) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    std::string lf = rmc(t, 45, 9) + gga(t, 45, 9, 100) + gga(t + kMicro, 45.0001, 9, 100);
    std::string cr = lf, crlf;
    for (char& c : cr) c = c == '\n' ? '\r' : c;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string* log : {&lf, &cr, &crlf}) {
        Reading r = read_log(*log);
        ASSERT_EQ(r.kind, LogKind::nmea);
        ASSERT_EQ(r.fixes.size(), 2u);
        EXPECT_EQ(r.fixes[1].time, t + kMicro);
        EXPECT_EQ(r.counts.lines, 3);
        EXPECT_EQ(r.counts.unreadable, 0);
    }
    // A GPX document counts its lines by the same ends.
    for (const char* end : {"\n", "\r", "\r\n"}) {
        std::string doc = std::string("<gpx>") + end + "<trk><trkseg>" + end + gpx_point("trkpt", 45, 9, "2024-05-12T10:00:00Z");
        doc.pop_back();
        doc += std::string(end) + "</trkseg></trk></gpx>" + end;
        for (size_t block : {size_t{0}, size_t{1}}) EXPECT_EQ(read_log(doc, block).counts.lines, 4) << block;
    }
    const std::string pos = "header\n45.0,9.0,1.0,2.0,3.0,12/05/2024,10:00:00\r\n45.0,9.0\r,1.0,2.0,3.0,12/05/2024,10:00:01\n"
                            "4.5e1,9.0,1.0,2.0,3.0,12/05/2024,10:00:02\n\x1a" "45.0,9.0,1.0,2.0,3.0,12/05/2024,10:00:03\n";
    Reading p = read_log(pos);
    ASSERT_EQ(p.kind, LogKind::pos);
    ASSERT_EQ(p.fixes.size(), 3u);
    EXPECT_EQ(p.fixes[2].time, at(2024, 5, 12, 10, 0, 2));
    EXPECT_EQ(p.fixes[2].lat, 45);
}

// The track's points are read whatever comes before them: a megabyte of waypoints first.
TEST(LogReader, GpxPointsDecidedOverTheWholeDocument) {
    std::string doc = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">\n";
    while (doc.size() < (3u << 19)) doc += gpx_point("wpt", 46, 10, "2024-05-12T08:00:00Z");
    std::string tracked = doc + "<trk><trkseg>\n" + gpx_point("trkpt", 45, 9, "2024-05-12T10:00:00Z") +
                          gpx_point("trkpt", 45.0001, 9, "2024-05-12T10:00:01Z") + "</trkseg></trk></gpx>\n";
    std::string routed = doc + "<rte>\n" + gpx_point("gpx:rtept", 45, 9, "2024-05-12T10:00:00Z") + "</rte></gpx>\n";
    for (size_t block : {size_t{0}, size_t{4096}, size_t{100000}}) {
        Reading r = read_log(tracked, block);
        EXPECT_EQ(r.points, "trkpt") << block;
        ASSERT_EQ(r.fixes.size(), 2u) << block;
        EXPECT_EQ(r.fixes[0].lat, 45);
        EXPECT_EQ(read_log(routed, block).points, "rtept") << block;
        EXPECT_EQ(read_log(doc + "</gpx>\n", block).points, "wpt") << block;
    }
    // Through a file, as laygps-pos reads it.
    TempDir dir;
    dir.write("track.gpx", tracked);
    RunResult run = run_pos(dir, {"track.gpx", "t.pos"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(dir.read("t.pos").find(",12/05/2024,10:00:01"), std::string::npos);
}

// Forms that are no log read here are named, with what to do.
TEST(LogReader, ForeignFormsNamed) {
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("$GPGGA,100000.00,4500.0000,N,00900.0000,E,1,08,0.9,100.0,M,47.0,M,,*4A\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    std::string ubx("\xb5\x62\x01\x07\x5c\x00", 6);
    ubx += std::string(200, '\x11');
    const std::string rinex = "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n"
                              "rover                                                       MARKER NAME\n";
    const struct {
        std::string bytes;
        const char* named;
    } cases[] = {{utf16, "UTF-16"}, {utf16.substr(2), "UTF-16"}, {ubx, "UBX"}, {rinex, "RINEX"}};
    for (const auto& c : cases) {
        Reading r = read_log(c.bytes);
        EXPECT_EQ(r.kind, LogKind::unknown) << c.named;
        EXPECT_NE(r.refusal.find(c.named), std::string::npos) << c.named << ": " << r.refusal;
    }
    EXPECT_EQ(read_log("nothing of use\n").refusal, "");
}

// A fix dated before GPS time began is dropped and counted.
TEST(LogReader, FixesBeforeGpsTimeDropped) {
    std::string log = "h\n45.0,9.0,1.0,2.0,3.0,05/01/1980,23:59:59\n45.0,9.0,1.0,2.0,3.0,06/01/1980,00:00:00\n";
    Reading r = read_log(log);
    ASSERT_EQ(r.fixes.size(), 1u);
    EXPECT_EQ(r.fixes[0].time, at(1980, 1, 6, 0, 0, 0));
    EXPECT_EQ(r.counts.before_gps, 1);
}

// Lines, long lines passed over and GPX pieces meet the edges of the blocks: the same fixes and
// counts whatever the block.
TEST(LogReader, SameFixesWhateverTheBlock) {
    const int64_t t = at(2024, 5, 12, 10, 0, 0);
    std::string nmea = rmc(t, 45, 9);
    for (int s = 0; s < 20; ++s) nmea += gga(t + s * kMicro, 45 + s * 1e-5, 9, 100) + (s == 7 ? std::string(5000, 'x') + "\r" : "");
    std::string crs = nmea;
    for (char& c : crs) c = c == '\n' ? '\r' : c;
    // Lines of a longest line's length and about it, each ended by a CR alone.
    std::string edges = rmc(t, 45, 9);
    for (int s = 0; s < 6; ++s) edges += std::string(4094 + s, 'x') + "\r" + gga(t + s * kMicro, 45 + s * 1e-5, 9, 100);
    std::string gpx = "<gpx><trk><trkseg>";
    for (int s = 0; s < 20; ++s)
        gpx += "<trkpt lat=\"45." + std::to_string(s) + "\" lon=\"9\"><!-- a > b --><time><![CDATA[2024-05-12T10:00:" +
               (s < 10 ? "0" : "") + std::to_string(s) + "Z]]></time></trkpt>";
    gpx += "</trkseg></trk></gpx>";
    for (const std::string* log : {&nmea, &crs, &gpx, &edges}) {
        Reading whole = read_log(*log);
        ASSERT_GT(whole.fixes.size(), log == &edges ? 5u : 10u);
        for (size_t block : {1, 2, 3, 7, 64, 4097, 4098, 4099}) {
            Reading b = read_log(*log, block);
            ASSERT_EQ(b.fixes.size(), whole.fixes.size()) << block;
            for (size_t i = 0; i < b.fixes.size(); ++i) {
                EXPECT_EQ(b.fixes[i].time, whole.fixes[i].time) << block;
                EXPECT_EQ(b.fixes[i].lat, whole.fixes[i].lat) << block;
            }
            EXPECT_EQ(b.counts.lines, whole.counts.lines) << block;
            EXPECT_EQ(b.counts.unreadable, whole.counts.unreadable) << block;
        }
    }
}

namespace {

// The sources a log is read from: in place, in blocks of 7 bytes, and a file.
enum class Source { memory, blocks, file };

void open_as(LogReader& r, Source s, const std::string& bytes, const TempDir& dir) {
    if (s == Source::memory) log_open_memory(r, bytes);
    else if (s == Source::blocks) log_open_memory_blocks(r, bytes, 7);
    else {
        dir.write("log", bytes);
        ASSERT_TRUE(log_open(r, dir.path("log")));
    }
}

// A log of every kind read by lines, with what makes a reader keep state between its lines: an
// NMEA log whose epochs span lines (a sentence of no use and one with a bad checksum among them);
// GPX points across lines; an IGC log whose records wait for the next; a .pos cut by a Ctrl-Z.
std::vector<std::string> logs_of_every_kind() {
    const int64_t t = at(2024, 5, 12, 23, 58, 0);
    std::string nmea;
    for (int s = 0; s < 200; ++s) {
        nmea += rmc(t + s * kMicro, 45 + s * 1e-5, 9) + gga(t + s * kMicro, 45 + s * 1e-5, 9, 100, 1 + s % 5);
        if (s % 9 == 0) nmea += with_checksum("GPGSV,3,1,11,03,03,111,00");
        if (s % 13 == 0) nmea += "$GPGGA,bad*00\r\n";
    }
    std::string gpx = "<gpx><trk><trkseg>\n";
    for (int s = 0; s < 200; ++s)
        gpx += "<trkpt lat=\"45." + std::to_string(1000 + s) + "\" lon=\"9\">\n <time>2024-05-12T10:" +
               (s / 60 < 10 ? "0" : "") + std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60) +
               "Z</time>\n</trkpt>\n";
    gpx += "</trkseg></trk></gpx>\n";
    std::string igc = "AXXX001 a recorder\r\nHFDTE120524\r\n";
    char line[64];
    for (int s = 0; s < 200; ++s) {
        const int c = 23 * 3600 + 58 * 60 + s;  // past midnight
        std::snprintf(line, sizeof line, "B%02d%02d%02d45%05dN00900000EA0010000120\r\n", c / 3600 % 24, c / 60 % 60, c % 60,
                      s * 7);
        igc += line;
    }
    std::string pos = "LAT,LON,X,Y,ALT,DATE,TIME\r\n";
    for (int s = 0; s < 200; ++s) {
        std::snprintf(line, sizeof line, "45.%04d,9.0,500000,5000000,100,12/05/2024,10:%02d:%02d\r\n", s, s / 60, s % 60);
        pos += line;
    }
    pos += "\x1a" "45.9,9.0,500000,5000000,100,12/05/2024,11:00:00\r\n";
    return {nmea, gpx, igc, pos};
}

}  // namespace

// A reading taken back to a place marked in it goes on as it went: the same fixes, the same
// counts at the end, whatever the kind of log and its source.
TEST(LogReader, ReadingFromAMarkedPlaceGoesOnAsBefore) {
    TempDir dir;
    for (const std::string& log : logs_of_every_kind()) {
        for (Source source : {Source::memory, Source::blocks, Source::file}) {
            LogReader r;
            open_as(r, source, log, dir);
            ASSERT_NE(log_sniff(r), LogKind::unknown);
            if (log_learn_date(r)) log_keep_dating(r);
            log_rewind(r);
            std::vector<LogPlace> places;
            std::vector<GnssFix> fixes;
            GnssFix f;
            for (;;) {
                if (fixes.size() % 37 == 0) log_mark(r, places.emplace_back());
                if (!log_next(r, f)) break;
                fixes.push_back(f);
            }
            ASSERT_GT(fixes.size(), 100u);
            const LogCounts whole = r.counts;
            for (size_t p = places.size(); p-- > 0;) {  // the later places first: back and forth
                ASSERT_TRUE(log_return(r, places[p]));
                for (size_t i = p * 37; i < fixes.size(); ++i) {
                    ASSERT_TRUE(log_next(r, f)) << log.substr(0, 20) << " place " << p;
                    EXPECT_EQ(f.time, fixes[i].time);
                    EXPECT_EQ(f.lat, fixes[i].lat);
                }
                EXPECT_FALSE(log_next(r, f));
                EXPECT_EQ(r.counts.lines, whole.lines);
                EXPECT_EQ(r.counts.sentences, whole.sentences);
                EXPECT_EQ(r.counts.kept, whole.kept);
                EXPECT_EQ(r.counts.unreadable, whole.unreadable);
            }
            log_close(r);
        }
    }
}

// Each pass over an NMEA log parses each sentence it reads once: telling the kind, learning the
// date, reading the fixes, and reading on from a place marked.
TEST(LogReader, EachPassParsesEachSentenceOnce) {
    TempDir dir;
    const std::string nmea = logs_of_every_kind()[0];
    const int64_t lines = std::count(nmea.begin(), nmea.end(), '\n');
    for (Source source : {Source::memory, Source::blocks, Source::file}) {
        LogReader r;
        open_as(r, source, nmea, dir);
        int64_t before = nmea_sentences_parsed();
        ASSERT_EQ(log_sniff(r), LogKind::nmea);
        EXPECT_EQ(nmea_sentences_parsed() - before, lines) << "telling the kind";
        before = nmea_sentences_parsed();
        ASSERT_TRUE(log_learn_date(r));
        EXPECT_EQ(nmea_sentences_parsed() - before, r.counts.lines) << "learning the date";
        EXPECT_LE(r.counts.lines, 5);  // up to the first epoch closed after its date
        log_keep_dating(r);
        log_rewind(r);
        before = nmea_sentences_parsed();
        LogPlace place;
        GnssFix f;
        int64_t fixes = 0, lines_at_place = 0;
        for (;; ++fixes) {
            if (fixes == 150) {
                log_mark(r, place);
                lines_at_place = r.counts.lines;
            }
            if (!log_next(r, f)) break;
        }
        EXPECT_EQ(r.counts.lines, lines);
        EXPECT_EQ(nmea_sentences_parsed() - before, lines) << "reading the fixes";
        before = nmea_sentences_parsed();
        ASSERT_TRUE(log_return(r, place));
        while (log_next(r, f)) {}
        EXPECT_EQ(nmea_sentences_parsed() - before, lines - lines_at_place) << "reading on from a place";
        log_close(r);
    }
}
