// laygps-mappa end to end: the GeoJSON of an output table and its match log, byte for byte, the
// lines it reads back and the ones it leaves out, its failures, and GDAL's reading of the file.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include "survey.h"

namespace {

const std::string kHeader = "Layer id,scan,twt(ns),amp,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)";

// An output table as the converter writes it, with a line whose layer line lacked its final comma
// (2), one with bytes that are not text (3), lines without a position (4, 5) and one of junk.
const std::string kOut = kHeader + "\r\n"
    "1,L1,0,10.00,10,54,0,0,500008.406,5000011.000, 45.000118256,  9.000240326, 121.200,0.000\r\n"
    "2,L1,1,10.2510,54,4,56,500008.719,5000011.000, 45.000122070,  9.000249863, 121.200,0.060\r\n"
    "3,L\xe8\x01\"q\\,2,10.50,10,54,9,13,500009.031,5000011.500, 45.000129700,  9.000258446,    +INF,0.120\r\n"
    "4,L1,3,10.75,10,54,13,70,500009.375,5000012.000,         -NAN,  9.000267982, 121.300,0.180\r\n"
    "5,L1,4,11.00,10,54,18,26,0.000,0.000,  0.000000000,  0.000000000, 121.300,0.240\r\n"
    "garbage\r\n";
const std::string kLog =
    " 0 10 54  0  0 =10 54  0     45.000      9.000      0.000     45.000      9.000 \r\n"
    " 1 10 54  4 56 =10 54  0     45.000      9.000      0.000     45.000      9.000 \r\n";

const std::string kFeature1 =
    "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[9.000240326,45.000118256]},"
    "\"properties\":{\"riga\":\"1,L1,0,10.00,\",\"campo1\":1,\"campo2\":\"L1\",\"campo3\":0,\"campo4\":10.00,"
    "\"ora\":10,\"min\":54,\"sec\":0,\"hsec\":0,\"xutm\":500008.406,\"yutm\":5000011.000,\"lat\":45.000118256,"
    "\"log\":9.000240326,\"gps_alt\":121.200,\"x(m)\":0.000}}";
const std::string kFeature2 =
    "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[9.000249863,45.000122070]},"
    "\"properties\":{\"riga\":\"2,L1,1,10.25\",\"campo1\":2,\"campo2\":\"L1\",\"campo3\":1,\"campo4\":10.25,"
    "\"ora\":10,\"min\":54,\"sec\":4,\"hsec\":56,\"xutm\":500008.719,\"yutm\":5000011.000,\"lat\":45.000122070,"
    "\"log\":9.000249863,\"gps_alt\":121.200,\"x(m)\":0.060}}";
const std::string kFeature3 =
    "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[9.000258446,45.000129700]},"
    "\"properties\":{\"riga\":\"3,L\xef\xbf\xbd\\u0001\\\"q\\\\,2,10.50,\",\"campo1\":3,"
    "\"campo2\":\"L\xef\xbf\xbd\\u0001\\\"q\\\\\",\"campo3\":2,\"campo4\":10.50,"
    "\"ora\":10,\"min\":54,\"sec\":9,\"hsec\":13,\"xutm\":500009.031,\"yutm\":5000011.500,\"lat\":45.000129700,"
    "\"log\":9.000258446,\"gps_alt\":null,\"x(m)\":0.120}}";
const std::string kCollection = "{\"type\":\"FeatureCollection\",\"properties\":{\"intestazione\":\"" + kHeader +
                                "\"},\n\"features\":[\n";

RunResult mappa(const TempDir& dir, std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    return run_program(LAYGPS_MAPPA_BIN, dir.dir, "", o);
}

TEST(Mappa, GeoJsonOfTheTableAndItsLog) {
    TempDir dir;
    dir.write("t.out", kOut);
    dir.write("t.log", kLog);
    RunResult r = mappa(dir, {"t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "\nscritti t.geojson e t.html\n3 righe sulla mappa, 1 illeggibili, 2 senza una posizione valida\n");
    EXPECT_EQ(dir.read("t.geojson"), kCollection + kFeature1 + ",\n" + kFeature2 + ",\n" + kFeature3 + "\n]}\n");
    EXPECT_EQ(dir.read("t.out"), kOut) << "the inputs are never written";
}

TEST(Mappa, WithoutTheLogALineThatLackedItsCommaCannotBeRead) {
    TempDir dir;
    dir.write("t.out", kOut);
    RunResult r = mappa(dir, {"t.out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nscritti t.geojson e t.html\n2 righe sulla mappa, 2 illeggibili, 2 senza una posizione valida\n"
                     "nessun registro delle corrispondenze t.log\n");
    EXPECT_EQ(dir.read("t.geojson"), kCollection + kFeature1 + ",\n" + kFeature3 + "\n]}\n");
}

TEST(Mappa, TheTrackOfTheGpsLog) {
    TempDir dir;
    dir.write("t.out", kHeader + "\r\n" +
                           "1,L1,0,10.00,10,54,0,0,500008.406,5000011.000, 45.000118256,  9.000240326, 121.200,0.000\r\n");
    dir.write("g.pos", "h\n45.5,9.25,500000,5000000,100,1/1/2024,10:54:00\n0,0,1,1,1,1/1/2024,10:54:10\n"
                       "45.25,-9.5,500000,5000000,100,1/1/2024,10:54:20\n45.75,9.0\n");
    RunResult r = mappa(dir, {"t", "g.pos"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nscritti t.geojson e t.html\n1 righe sulla mappa, 0 illeggibili, 0 senza una posizione valida\n"
                     "traccia GPS: 2 posizioni da g.pos\nnessun registro delle corrispondenze t.log\n");
    EXPECT_EQ(dir.read("t.geojson"), kCollection + kFeature1 + ",\n" +
                  "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":"
                  "[[9.250000000,45.500000000],[-9.500000000,45.250000000]]},\"properties\":{\"traccia\":\"g.pos\"}}"
                  "\n]}\n");
}

TEST(Mappa, AsksForTheNamesWhenGivenNone) {
    TempDir dir;
    dir.write("t.out", kOut);
    dir.write("t.log", kLog);
    RunResult r = run_program(LAYGPS_MAPPA_BIN, dir.dir, "t\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "        Mappa di un profilo convertito\n\n"
                     "nome file *.out (senza estensione): nome file *.pos (senza estensione, Invio per nessuno): "
                     "\nscritti t.geojson e t.html\n3 righe sulla mappa, 1 illeggibili, 2 senza una posizione valida\n");
    EXPECT_TRUE(dir.exists("t.geojson"));
}

TEST(Mappa, FailuresLeaveTheOldFilesAsTheyWere) {
    TempDir dir;
    RunResult r = mappa(dir, {"missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Impossibile aprire il file missing.out\n");
    dir.write("junk.out", kHeader + "\r\ngarbage\r\n");
    r = mappa(dir, {"junk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Nessuna riga leggibile nel file junk.out\n");
    EXPECT_FALSE(dir.exists("junk.geojson"));
    // A file that cannot be written beside the old one: the old one stays whole.
    dir.write("t.out", kOut);
    dir.write("t.geojson", "old");
    ::mkdir(dir.path("t.geojson.part").c_str(), 0755);
    r = mappa(dir, {"t"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Errore di scrittura del file t.geojson\n");
    EXPECT_EQ(dir.read("t.geojson"), "old");
    EXPECT_EQ(mappa(dir, {"a", "b", "c"}).status, 2);
}

// GDAL's reading of the demo's GeoJSON: a Point for each data line of the output table, at the
// table's longitude and latitude, and the track.
TEST(Mappa, GdalReadsTheDemo) {
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ogrinfo (apt-get install gdal-bin)";
    TempDir dir;
    for (const char* f : {"survey.bin", "survey.lay", "survey.pos"})
        std::filesystem::copy_file(std::string(LAYGPS_DEMO) + "/" + f, dir.path(f));
    ASSERT_EQ(run_program(native_converter_path(), dir.dir, "survey\nsurvey\nsurvey\n16.7\n10\n512\n").status, 0);
    ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
    RunOptions o;
    o.args = {"-ro", "-al", "-q", "-geom=YES", "survey.geojson"};
    RunResult r = run_program("/usr/bin/ogrinfo", dir.dir, "", o);
    ASSERT_EQ(r.status, 0) << r.err;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = r.out.find(what); p != std::string::npos; p = r.out.find(what, p + 1)) ++n;
        return n;
    };
    std::string out = dir.read("survey.out");
    size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) - 1;
    EXPECT_EQ(lines, 300u);
    EXPECT_EQ(count("  POINT ("), lines);
    EXPECT_EQ(count("  LINESTRING ("), 1u);
    // The first data line's longitude and latitude, as the table has them.
    EXPECT_NE(r.out.find("POINT (9.000240326 45.000118256)"), std::string::npos);
    EXPECT_NE(out.find(", 45.000118256,  9.000240326,"), std::string::npos);
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// A line of the output table at a trace time, and the match log's line for it with the fix matched.
std::string out_line(int n, int hh, int mm, int ss, double x) {
    char line[200];
    std::snprintf(line, sizeof line, "%d,L1,%d,%d.50,%d,%d,%d,0,%.3f,5000011.000, 45.000118256,  9.000240326, 121.200,%.3f\r\n",
                  n, n, 10 + n % 7, hh, mm, ss, 500000.0 + x, x);
    return line;
}
std::string log_line(int n, int hh, int mm, int ss, int fh, int fm, int fs) {
    char line[200];
    std::snprintf(line, sizeof line, "%2d %2d %2d %2d  0 =%2d %2d %2d     45.000      9.000      0.000     45.000      9.000 \r\n",
                  n, hh, mm, ss, fh, fm, fs);
    return line;
}

// The page: a mark for each pick, the summary, the legend, and the gaps found from the match log
// (the GPS step its matched fixes show, 10 s here: a trace 80 s from its fix lies in a gap).
TEST(Mappa, PageWithItsGaps) {
    TempDir dir;
    std::string out = kHeader + "\r\n", log;
    const int fix[] = {0, 10, 20, 20, 30};
    const int trace[] = {5, 15, 100, 110, 35};
    for (int i = 0; i < 5; ++i) {
        out += out_line(i + 1, 10, 54 + trace[i] / 60, trace[i] % 60, i * 2.5);
        log += log_line(i + 1, 10, 54 + trace[i] / 60, trace[i] % 60, 10, 54, fix[i]);
    }
    dir.write("g.out", out);
    dir.write("g.log", log);
    RunResult r = mappa(dir, {"g"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\nscritti g.geojson e g.html\n5 righe sulla mappa, 0 illeggibili, 0 senza una posizione valida\n");
    std::string page = dir.read("g.html");
    EXPECT_EQ(occurrences(page, "<circle class=\"pick"), 5u);
    EXPECT_EQ(occurrences(page, "<circle class=\"pick gap\""), 2u);
    EXPECT_NE(page.find("<p id=\"sommario\">5 righe sulla mappa, profilo di 10.00 m, dalle 10:54:05 alle 10:54:35; "
                        "passo del GPS 10 s, 2 righe in lacune.</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<li>righe da 3 a 4, dalle 10:55:40 alle 10:55:50, da 5.00 a 7.50 m</li>"), std::string::npos);
    EXPECT_NE(page.find(">campo4</text>"), std::string::npos);
    EXPECT_EQ(page.find("http:", page.find("<body>")), page.find("http://www.w3.org/2000/svg")) << "no address but SVG's own";

    // Without the match log no gaps are marked, and the page says so.
    dir.write("g.log", "");
    ::unlink(dir.path("g.log").c_str());
    ASSERT_EQ(mappa(dir, {"g"}).status, 0);
    page = dir.read("g.html");
    EXPECT_EQ(occurrences(page, "<circle class=\"pick gap\""), 0u);
    EXPECT_NE(page.find("Senza il registro delle corrispondenze le lacune non sono segnate."), std::string::npos);
}

// Beyond 20,000 lines the drawing takes one line in so many, and says so; the GeoJSON keeps all.
TEST(Mappa, PageOfALongSurveyIsDecimated) {
    TempDir dir;
    std::string out = kHeader + "\r\n";
    for (int i = 0; i < 20001; ++i) out += out_line(i + 1, 10, 54, 0, i * 0.1);
    dir.write("l.out", out);
    ASSERT_EQ(mappa(dir, {"l"}).status, 0);
    std::string page = dir.read("l.html");
    EXPECT_EQ(occurrences(page, "<circle class=\"pick"), 10001u);
    EXPECT_NE(page.find("Disegnata una riga ogni 2 (20001 righe in tutto)."), std::string::npos);
    EXPECT_EQ(occurrences(dir.read("l.geojson"), "\"type\":\"Point\""), 20001u);
}

// Headless Chromium opens the demo's page: a mark for each of its 300 picks and the legend in the
// page as the browser builds it, and a screenshot that is not blank.
TEST(Mappa, ChromiumRendersTheDemoPage) {
    if (std::system("command -v chromium >/dev/null 2>&1 && command -v gdalinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no chromium or gdalinfo (apt-get install chromium gdal-bin)";
    TempDir dir;
    for (const char* f : {"survey.bin", "survey.lay", "survey.pos"})
        std::filesystem::copy_file(std::string(LAYGPS_DEMO) + "/" + f, dir.path(f));
    ASSERT_EQ(run_program(native_converter_path(), dir.dir, "survey\nsurvey\nsurvey\n16.7\n10\n512\n").status, 0);
    ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
    std::vector<std::string> flags = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + dir.path("profile")};
    if (::geteuid() == 0) flags.push_back("--no-sandbox");  // Chromium does not start as root without it
    const std::string page = "file://" + dir.path("survey.html");
    RunOptions dump;
    dump.args = flags;
    dump.args.insert(dump.args.end(), {"--dump-dom", page});
    RunResult dom = run_program("/usr/bin/chromium", dir.dir, "", dump);
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_EQ(occurrences(dom.out, "<circle class=\"pick"), 300u);
    EXPECT_NE(dom.out.find("<div id=\"legenda\">"), std::string::npos);
    EXPECT_NE(dom.out.find(">campo4</text>"), std::string::npos);

    RunOptions shot;
    shot.args = flags;
    shot.args.insert(shot.args.end(), {"--window-size=1000,1500", "--screenshot=" + dir.path("shot.png"), page});
    ASSERT_EQ(run_program("/usr/bin/chromium", dir.dir, "", shot).status, 0);
    RunOptions stats;
    stats.args = {"-stats", "shot.png"};
    RunResult info = run_program("/usr/bin/gdalinfo", dir.dir, "", stats);
    ASSERT_EQ(info.status, 0) << info.err;
    // Some band of the picture varies: the page was drawn, not left blank.
    bool varies = false;
    for (size_t p = info.out.find("STATISTICS_STDDEV="); p != std::string::npos; p = info.out.find("STATISTICS_STDDEV=", p + 1))
        varies = varies || std::strtod(info.out.c_str() + p + 18, nullptr) > 1.0;
    EXPECT_TRUE(varies) << info.out;
}

}  // namespace
