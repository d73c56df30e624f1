// laygps-mappa end to end: the GeoJSON of an output table and its match log, byte for byte, every
// line a feature with its check, the check of every pick against the GPS log and the survey's
// findings, the page, its failures, and GDAL's and Chromium's reading of the files.
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gnss/log_reader.h"
#include "survey.h"
#include "survey_generator.h"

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
    " 1 10 54  4 56 =10 54  0     45.000      9.000      0.000     45.000      9.000 \r\n"
    " 2 10 54  9 13 =10 54  0     45.000      9.000      0.000     45.000      9.000 \r\n"
    " 3 10 54 13 70 =10 54  0     45.000      9.000      0.000     45.000      9.000 \r\n"
    " 4 10 54 18 26 =10 54  0     45.000      9.000      0.000     45.000      9.000 \r\n"
    " 4 10 54 18 26 =10 54  0     45.000      9.000      0.000     45.000      9.000 \r\n";

const std::string kFeature1 =
    "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[9.000240326,45.000118256]},"
    "\"properties\":{\"riga\":\"1,L1,0,10.00,\",\"Layer id\":1,\"scan\":\"L1\",\"twt(ns)\":0,\"amp\":10.00,"
    "\"ora\":10,\"min\":54,\"sec\":0,\"hsec\":0,\"xutm\":500008.406,\"yutm\":5000011.000,\"lat\":45.000118256,"
    "\"log\":9.000240326,\"gps_alt\":121.200,\"x(m)\":0.000,\"controllo\":null,\"scarto_m\":null,\"n_riga\":2,\"distanza_m\":null,\"istante\":null}}";
const std::string kFeature2 =
    "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[9.000249863,45.000122070]},"
    "\"properties\":{\"riga\":\"2,L1,1,10.25\",\"Layer id\":2,\"scan\":\"L1\",\"twt(ns)\":1,\"amp\":10.25,"
    "\"ora\":10,\"min\":54,\"sec\":4,\"hsec\":56,\"xutm\":500008.719,\"yutm\":5000011.000,\"lat\":45.000122070,"
    "\"log\":9.000249863,\"gps_alt\":121.200,\"x(m)\":0.060,\"controllo\":null,\"scarto_m\":null,\"n_riga\":3,\"distanza_m\":null,\"istante\":null}}";
const std::string kFeature3 =
    "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[9.000258446,45.000129700]},"
    "\"properties\":{\"riga\":\"3,L\xef\xbf\xbd\\u0001\\\"q\\\\,2,10.50,\",\"Layer id\":3,"
    "\"scan\":\"L\xef\xbf\xbd\\u0001\\\"q\\\\\",\"twt(ns)\":2,\"amp\":10.50,"
    "\"ora\":10,\"min\":54,\"sec\":9,\"hsec\":13,\"xutm\":500009.031,\"yutm\":5000011.500,\"lat\":45.000129700,"
    "\"log\":9.000258446,\"gps_alt\":null,\"x(m)\":0.120,\"controllo\":null,\"scarto_m\":null,\"n_riga\":4,\"distanza_m\":null,\"istante\":null}}";
// The lines without a position, and the line that cannot be read back, are features too, with
// geometry null and the reason in "controllo".
const std::string kFeatures456 =
    "{\"type\":\"Feature\",\"geometry\":null,\"properties\":{\"riga\":\"4,L1,3,10.75,\",\"Layer id\":4,\"scan\":\"L1\","
    "\"twt(ns)\":3,\"amp\":10.75,\"ora\":10,\"min\":54,\"sec\":13,\"hsec\":70,\"xutm\":500009.375,\"yutm\":5000012.000,"
    "\"lat\":null,\"log\":9.000267982,\"gps_alt\":121.300,\"x(m)\":0.180,\"controllo\":\"nonnumerica\",\"scarto_m\":null,\"n_riga\":5,\"distanza_m\":null,\"istante\":null}},\n"
    "{\"type\":\"Feature\",\"geometry\":null,\"properties\":{\"riga\":\"5,L1,4,11.00,\",\"Layer id\":5,\"scan\":\"L1\","
    "\"twt(ns)\":4,\"amp\":11.00,\"ora\":10,\"min\":54,\"sec\":18,\"hsec\":26,\"xutm\":0.000,\"yutm\":0.000,"
    "\"lat\":0.000000000,\"log\":0.000000000,\"gps_alt\":121.300,\"x(m)\":0.240,\"controllo\":\"impossibile\",\"scarto_m\":null,\"n_riga\":6,\"distanza_m\":null,\"istante\":null}},\n"
    "{\"type\":\"Feature\",\"geometry\":null,\"properties\":{\"riga\":\"garbage\",\"controllo\":\"illeggibile\",\"scarto_m\":null,\"n_riga\":7,\"distanza_m\":null,\"istante\":null}}";
// No GPS log named, and none beside the table.
const std::string kPartial =
    "\n{\"tipo\":\"parziale\",\"candidati\":[],\"testo\":\"Controllo parziale: senza il registro GPS valgono solo la tabella "
    "e il registro delle corrispondenze; accanto alla tabella non c'\xc3\xa8 alcun file .pos.\",\"consiglio\":\"Indicare il "
    "registro GPS (.pos) per il controllo di ogni riga.\"}";
const std::string kNoPosBeside = "registro GPS non indicato: accanto alla tabella non c'\xc3\xa8 alcun file .pos\n";
const std::string kNotNumbers =
    "{\"tipo\":\"nonnumeriche\",\"righe\":1,\"causa\":\"sconosciuta\",\"testo\":\"1 righe con una posizione che non \xc3\xa8 "
    "un numero.\",\"consiglio\":\"Rifare il registro GPS con laygps-pos (un record a ogni secondo intero), poi convertire di nuovo "
    "con il passo del GPS di 1.\"},\n"
    "{\"tipo\":\"impossibili\",\"righe\":1,\"testo\":\"1 righe hanno una latitudine o una longitudine impossibile, o "
    "entrambe zero.\",\"consiglio\":\"Controllare il registro GPS intorno alle ore di queste righe.\"}";
const std::string kCollection = "{\"type\":\"FeatureCollection\",\"properties\":{\"intestazione\":\"" + kHeader +
                                "\"},\n\"controlli\":[" + kPartial + ",\n" + kNotNumbers + "],\n\"features\":[\n";

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The program under test: the one built here, or another named by LAYGPS_MAPPA (make test-windows
// runs laygps-mappa.exe under Wine through tools/wine-laygps.sh, against the same expected bytes).
std::string mappa_program() {
    const char* other = std::getenv("LAYGPS_MAPPA");
    return other && *other ? other : LAYGPS_MAPPA_BIN;
}

RunResult mappa(const TempDir& dir, std::vector<std::string> args) {
    RunOptions o;
    o.args = std::move(args);
    return run_program(mappa_program(), dir.dir, "", o);
}

TEST(Mappa, GeoJsonOfTheTableAndItsLog) {
    TempDir dir;
    dir.write("t.out", kOut);
    dir.write("t.log", kLog);
    RunResult r = mappa(dir, {"t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "scritti t.geojson, t.kml, t-controlli.csv, t-controlli.csvt, t-punti.csv, t-punti.csvt e t.html\n3 righe sulla mappa, 1 illeggibile, "
                     "2 senza una posizione valida\n" + kNoPosBeside +
                     "controllo parziale: 3 righe dubbie, 3 osservazioni (parziale, nonnumeriche, impossibili)\nAprire t.html nel browser.\n");
    EXPECT_EQ(dir.read("t.geojson"),
              kCollection + kFeature1 + ",\n" + kFeature2 + ",\n" + kFeature3 + ",\n" + kFeatures456 + "\n]}\n");
    EXPECT_EQ(dir.read("t.out"), kOut) << "the inputs are never written";
}

TEST(Mappa, WithoutTheLogALineThatLackedItsCommaCannotBeRead) {
    TempDir dir;
    dir.write("t.out", kOut);
    RunResult r = mappa(dir, {"t.out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "scritti t.geojson, t.kml, t-controlli.csv, t-controlli.csvt, t-punti.csv, t-punti.csvt e t.html\n2 righe sulla mappa, 2 illeggibili, "
                     "2 senza una posizione valida\n" + kNoPosBeside + "nessun registro delle corrispondenze t.log\n"
                     "controllo parziale: 4 righe dubbie, 3 osservazioni (parziale, nonnumeriche, impossibili)\nAprire t.html nel browser.\n");
    EXPECT_EQ(dir.read("t.geojson"),
              kCollection + kFeature1 + ",\n" +
                  "{\"type\":\"Feature\",\"geometry\":null,\"properties\":{\"riga\":\"2,L1,1,10.2510,54,4,56,500008.719,"
                  "5000011.000, 45.000122070,  9.000249863, 121.200,0.060\",\"controllo\":\"illeggibile\",\"scarto_m\":null,"
                  "\"n_riga\":3,\"distanza_m\":null,\"istante\":null}},\n" +
                  kFeature3 + ",\n" + kFeatures456 + "\n]}\n");
}

TEST(Mappa, TheTrackOfTheGpsLog) {
    TempDir dir;
    dir.write("t.out", kHeader + "\r\n" +
                           "1,L1,0,10.00,10,54,0,0,500008.406,5000011.000, 45.000118256,  9.000240326, 121.200,0.000\r\n");
    dir.write("g.pos", "h\n45.5,9.25,500000,5000000,100,1/1/2024,10:54:00\n0,0,1,1,1,1/1/2024,10:54:10\n"
                       "45.25,-9.5,500000,5000000,100,1/1/2024,10:54:20\n45.75,9.0\n");
    RunResult r = mappa(dir, {"t", "g.pos"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "scritti t.geojson, t-traccia.geojson, t.kml, t-controlli.csv, t-controlli.csvt, t-punti.csv, t-punti.csvt "
                     "e t.html\n1 riga sulla mappa, "
                     "0 illeggibili, 0 senza una posizione valida\nregistro GPS: 3 record da g.pos\nnessun registro delle corrispondenze t.log\n"
                     "controllo: 1 riga dubbia, 1 osservazione (scarti)\nAprire t.html nel browser.\n");
    std::string geojson = dir.read("t.geojson");
    // The pick's time is the first record's, 13.84 m from the table's position.
    EXPECT_NE(geojson.find("{\"tipo\":\"scarti\",\"righe\":1,\"massimo_m\":13.84,\"mediano_m\":13.84,"), std::string::npos)
        << geojson;
    EXPECT_NE(geojson.find("\"x(m)\":0.000,\"controllo\":\"scarto\",\"scarto_m\":13.844,\"n_riga\":2,"
                           "\"distanza_m\":0.000,\"istante\":null}}"),
              std::string::npos);
    EXPECT_EQ(geojson.find("LineString"), std::string::npos) << "one kind of geometry in a file";
    // The track, in a file of its own, holds the records a map can show, at the log's own digits.
    EXPECT_EQ(dir.read("t-traccia.geojson"),
              "{\"type\":\"FeatureCollection\",\"features\":[\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\","
              "\"coordinates\":[[9.250000000,45.500000000],[-9.500000000,45.250000000]]},\"properties\":{\"traccia\":\"g.pos\"}}"
              "\n]}\n");
}

TEST(Mappa, AsksForTheNamesWhenGivenNone) {
    TempDir dir;
    dir.write("t.out", kOut);
    dir.write("t.log", kLog);
    RunResult r = run_program(mappa_program(), dir.dir, "t\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "        Mappa di un profilo convertito\n\n"
                     "nome file *.out (senza estensione): nome file *.pos (senza estensione, Invio per nessuno): "
                     "velocit\xc3\xa0 dell'onda in m/ns (Invio per nessuna): altezza dell'antenna GPS sul terreno in m "
                     "(Invio per nessuna): "
                     "\nscritti t.geojson, t.kml, t-controlli.csv, t-controlli.csvt, t-punti.csv, t-punti.csvt e t.html\n3 righe sulla mappa, 1 illeggibile, 2 senza "
                     "una posizione valida\ncontrollo parziale: 3 righe dubbie, 3 osservazioni (parziale, nonnumeriche, impossibili)\n"
                     "Aprire t.html nel browser.\n");
    EXPECT_TRUE(dir.exists("t.geojson"));
    // A table that is not there ends the dialogue before the second question.
    r = run_program(mappa_program(), dir.dir, "missing\n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "        Mappa di un profilo convertito\n\nnome file *.out (senza estensione): ");
    EXPECT_EQ(r.err, "Impossibile aprire il file missing.out\n");
}

TEST(Mappa, FailuresLeaveTheOldFilesAsTheyWere) {
    TempDir dir;
    RunResult r = mappa(dir, {"missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Impossibile aprire il file missing.out\n");
    // A table with nothing to map still gets its files, the line that cannot be read among them.
    dir.write("junk.out", kHeader + "\r\ngarbage\r\n");
    r = mappa(dir, {"junk"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(dir.read("junk.geojson").find("{\"riga\":\"garbage\",\"controllo\":\"illeggibile\",\"scarto_m\":null,"),
              std::string::npos);
    // A file that cannot be written beside the old one: the old one stays whole.
    dir.write("t.out", kOut);
    dir.write("t.geojson", "old");
    ::mkdir(dir.path("t.geojson.part").c_str(), 0755);
    r = mappa(dir, {"t"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Al posto del file temporaneo t.geojson.part c'\xc3\xa8 una cartella, un collegamento o un dispositivo: "
                     "lasciato com'\xc3\xa8\nnessun file sostituito\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("t.geojson.part"))) << "what stands in the way stays";
    EXPECT_EQ(dir.read("t.geojson"), "old");
    EXPECT_EQ(mappa(dir, {"a", "b", "c", "d"}).status, 2);
}

// GDAL's reading of the demo's files: a Point for each data line of the output table, at the
// table's longitude and latitude, the track in its own file, numeric columns typed as numbers even
// with a placeholder among them, every file converted by ogr2ogr to a shapefile, a GeoPackage and
// KML, and the KML read by GDAL's KML driver, a named placemark for each pick, and by xmllint.
TEST(Mappa, GdalReadsTheFiles) {
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ogrinfo (apt-get install gdal-bin)";
    TempDir dir;
    for (const char* f : {"survey.bin", "survey.lay", "survey.pos"})
        std::filesystem::copy_file(std::string(LAYGPS_DEMO) + "/" + f, dir.path(f));
    ASSERT_EQ(run_program(native_converter_path(), dir.dir, "survey\nsurvey\nsurvey\n16.7\n10\n512\n").status, 0);
    // A placeholder in a numeric column.
    std::string out = dir.read("survey.out");
    out.replace(out.find("\r\n3,L1,2,10.50,") + 2, 13, "3,L1,2,-,");
    dir.write("survey.out", out);
    // An outage of the GPS log: a finding for the table of findings.
    std::string pos = dir.read("survey.pos");
    size_t cut = 0;
    for (int i = 0; i < 30; ++i) cut = pos.find('\n', cut) + 1;
    size_t cut_end = cut;
    for (int i = 0; i < 6; ++i) cut_end = pos.find('\n', cut_end) + 1;
    dir.write("survey.pos", pos.erase(cut, cut_end - cut));
    ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
    auto gdal = [&](const char* program, std::vector<std::string> args) {
        RunOptions o;
        o.args = std::move(args);
        return run_program(std::string("/usr/bin/") + program, dir.dir, "", o);
    };
    RunResult r = gdal("ogrinfo", {"-ro", "-al", "-geom=YES", "survey.geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n')) - 1;
    EXPECT_EQ(lines, 300u);
    EXPECT_EQ(occurrences(r.out, "  POINT ("), lines);
    EXPECT_NE(r.out.find("POINT (9.000240326 45.000118256)"), std::string::npos);
    EXPECT_NE(out.find(", 45.000118256,  9.000240326,"), std::string::npos);
    // The demo's header names its columns: the trace number stands under "scan".
    EXPECT_NE(dir.read("survey.geojson").find("\"riga\":\"1,L1,0,10.00,\",\"n\":1,\"strato\":\"L1\",\"scan\":0,\"twt(ns)\":10.00,"),
              std::string::npos);
    for (const char* type : {"n: Integer", "strato: String", "scan: Integer", "twt(ns): Real", "yutm: Real", "controllo: String",
                             "scarto_m: Real", "n_riga: Integer"})
        EXPECT_NE(r.out.find(type), std::string::npos) << type << "\n" << r.out.substr(0, 2000);
    RunResult track = gdal("ogrinfo", {"-ro", "-al", "-q", "-geom=YES", "survey-traccia.geojson"});
    EXPECT_EQ(occurrences(track.out, "  LINESTRING ("), 1u);
    for (const char* file : {"survey.geojson", "survey-traccia.geojson"})
        for (const std::vector<std::string>& to : std::vector<std::vector<std::string>>{
                 {"-f", "ESRI Shapefile", "shp"}, {"-f", "GPKG", "g.gpkg"}, {"-f", "KML", "k.kml"}}) {
            std::filesystem::remove_all(dir.path(to[2]));
            RunResult c = gdal("ogr2ogr", {to[0], to[1], to[2], file});
            EXPECT_EQ(c.status, 0) << file << " to " << to[1] << ": " << c.err;
        }
    // The findings as a table beside the layers: a row each, every figure in its column.
    RunResult table = gdal("ogrinfo", {"-ro", "-al", "survey-controlli.csv"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("Feature Count: 1\n"), std::string::npos) << table.out;
    for (const char* cell : {"  tipo (String) = lacuna", "  inizio (String) = 10:56:40", "  fine (String) = 10:57:50", "  righe (Integer) = 15",
                             "  secondi (Real) = 70",
                             "  testo (String) = Lacuna del registro GPS dalle 10:56:40 alle 10:57:50 (70.0 s): 15 righe vi cadono."})
        EXPECT_NE(table.out.find(cell), std::string::npos) << cell << "\n" << table.out;
    RunResult kml = gdal("ogrinfo", {"-ro", "-al", "survey.kml"});
    ASSERT_EQ(kml.status, 0) << kml.err;
    EXPECT_EQ(occurrences(kml.out, "  POINT ("), lines - 0);
    EXPECT_EQ(occurrences(kml.out, "  Name (String) = 0 L1"), 1u) << kml.out.substr(0, 3000);
    EXPECT_NE(kml.out.find("  LINESTRING ("), std::string::npos);
    EXPECT_EQ(gdal("xmllint", {"--noout", "survey.kml"}).status, 0);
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
    const int fix[] = {0, 10, 20, 20, 130};
    const int trace[] = {5, 15, 100, 110, 130};
    for (int i = 0; i < 5; ++i) {
        out += out_line(i + 1, 10, 54 + trace[i] / 60, trace[i] % 60, i * 2.5);
        log += log_line(i + 1, 10, 54 + trace[i] / 60, trace[i] % 60, 10, 54 + fix[i] / 60, fix[i] % 60);
    }
    dir.write("g.out", out);
    dir.write("g.log", log);
    RunResult r = mappa(dir, {"g"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "scritti g.geojson, g.kml, g-controlli.csv, g-controlli.csvt, g-punti.csv, g-punti.csvt e g.html\n5 righe sulla mappa, 0 illeggibili, "
                     "0 senza una posizione valida\n" + kNoPosBeside + "controllo parziale: 2 righe dubbie, 1 osservazione (parziale)\n"
                     "Aprire g.html nel browser.\n");
    std::string page = dir.read("g.html");
    EXPECT_EQ(occurrences(page, "<circle class=\"pick"), 5u);
    EXPECT_EQ(occurrences(page, "<circle class=\"pick dubbio\""), 2u);
    EXPECT_NE(page.find("<p id=\"sommario\">5 righe, 5 sulla mappa, 2 dubbie; profilo di 10.00 m, dalle 10:54:05 alle "
                        "10:56:10; passo del GPS 10 s.</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<li>righe da 4 a 5 (tracce da 3 a 4): lacuna</li>"), std::string::npos);
    EXPECT_NE(page.find(">amp</text>"), std::string::npos) << "the value axis takes the header's name";
    EXPECT_LT(page.find("id=\"controlli\""), page.find("id=\"pianta\"")) << "the findings come before the plan";
    EXPECT_EQ(page.find("http:", page.find("<body>")), page.find("http://www.w3.org/2000/svg")) << "no address but SVG's own";

    // Without the match log no gaps are marked, and the page says the check was partial.
    ::unlink(dir.path("g.log").c_str());
    ASSERT_EQ(mappa(dir, {"g"}).status, 0);
    page = dir.read("g.html");
    EXPECT_EQ(occurrences(page, "<circle class=\"pick dubbio\""), 0u);
    EXPECT_NE(page.find("Controllo parziale: senza il registro GPS"), std::string::npos);
}

// A pick as the converter writes it: the layer line, the trace's time, and its position through
// single precision, as the table holds it.
std::string table_line(int n, const char* layer, double t, double x, double y, double lat, double lon) {
    char line[300];
    int s = static_cast<int>(t);
    std::snprintf(line, sizeof line, "%d,%s,%d,%d.25,%d,%d,%d,%d,%10.3f,%10.3f,%13.9f,%13.9f,%8.3f,%5.3f\r\n", n, layer, n,
                  10 + n % 5, s / 3600, s / 60 % 60, s % 60, static_cast<int>((t - s) * 100 + 0.5),
                  static_cast<double>(static_cast<float>(x)), static_cast<double>(static_cast<float>(y)),
                  static_cast<double>(static_cast<float>(lat)), static_cast<double>(static_cast<float>(lon)), 120.0,
                  n / 16.7);
    return line;
}

// A 1 Hz log from 10:00:00 on a straight track, with an outage from 10:00:20 to 10:01:00.
struct Track {
    static double x(double t) { return 500000 + (t - 36000); }
    static double y(double t) { return 5000000 + 2 * (t - 36000); }
    static double lat(double t) { return 45 + 1e-5 * (t - 36000); }
    static double lon(double t) { return 9 + 1e-5 * (t - 36000); }
};
std::string outage_log() {
    std::string pos = "header\n";
    for (int t = 36000; t <= 36070; ++t) {
        if (t > 36020 && t < 36060) continue;
        char line[200];
        std::snprintf(line, sizeof line, "%.9f,%.9f,%.3f,%.3f,120.0,12/5/2024,%d:%d:%d\n", Track::lat(t), Track::lon(t),
                      Track::x(t), Track::y(t), t / 3600, t / 60 % 60, t % 60);
        pos += line;
    }
    return pos;
}
std::string on_track(int n, double t, double dx = 0) {
    return table_line(n, "L1", t, Track::x(t) + dx, Track::y(t), Track::lat(t), Track::lon(t));
}

// Every pick against where the GPS log puts it, one reason each, and the survey's findings.
TEST(Mappa, TheCheckOfEveryPick) {
    TempDir dir;
    auto without_number = [](int n, double t) {
        std::string line = on_track(n, t);
        return line.replace(line.find(" 45.000"), 13, "         -NAN");
    };
    // Line 6 lies on the fix that opens the outage, line 7 has no number but its time lies in it.
    dir.write("c.out", kHeader + "\r\n" + on_track(1, 36005.5) + on_track(2, 36007, 5) + without_number(3, 36008) +
                           on_track(4, 36009) + on_track(5, 36020) + without_number(6, 36030) + on_track(7, 36040) +
                           on_track(8, 36006) + on_track(9, 36120));
    dir.write("c.pos", outage_log());
    RunResult r = mappa(dir, {"c", "c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "scritti c.geojson, c-traccia.geojson, c.kml, c-controlli.csv, c-controlli.csvt, c-punti.csv, c-punti.csvt e c.html\n7 righe sulla mappa, "
                     "0 illeggibili, 2 senza una posizione valida\nregistro GPS: 32 record da c.pos\nnessun registro delle corrispondenze "
                     "c.log\ncontrollo: 6 righe dubbie, 5 osservazioni (lacuna, nonnumeriche, oreimpossibili, fuori, scarti)\n"
                     "Aprire c.html nel browser.\n");
    std::string g = dir.read("c.geojson");
    std::vector<std::string> checks;
    for (size_t p = g.find("\"controllo\":"); p != std::string::npos; p = g.find("\"controllo\":", p + 1))
        checks.push_back(g.substr(p + 12, g.find(",\"scarto_m", p) - p - 12));
    // Trace 8 lies before trace 7: the radar's clock never goes back.
    EXPECT_EQ(checks, (std::vector<std::string>{"null", "\"scarto\"", "\"nonnumerica\"", "null", "null", "\"nonnumerica\"",
                                                "\"lacuna\"", "\"oraimpossibile\"", "\"fuori\""}));
    for (const char* finding :
         {"{\"tipo\":\"lacuna\",\"inizio\":\"10:00:20\",\"fine\":\"10:01:00\",\"secondi\":40.0,\"righe\":2,",
          "{\"tipo\":\"nonnumeriche\",\"righe\":2,\"causa\":\"sconosciuta\",",
          "{\"tipo\":\"oreimpossibili\",\"righe\":1,\"linee\":[9],",
          "{\"tipo\":\"fuori\",\"righe\":1,\"registro_inizio\":\"10:00:00\",\"registro_fine\":\"10:01:10\",",
          "{\"tipo\":\"scarti\",\"righe\":1,\"massimo_m\":5.00,\"mediano_m\":5.00,"})
        EXPECT_NE(g.find(finding), std::string::npos) << finding << "\n" << g;
    std::string page = dir.read("c.html");
    EXPECT_NE(page.find("<li>riga 3 (traccia 2): scarto</li>"), std::string::npos);
    EXPECT_NE(page.find("Lacuna del registro GPS dalle 10:00:20 alle 10:01:00"), std::string::npos);
    EXPECT_NE(page.find("del 12/5/2024, fuso UTM 32N"), std::string::npos);
}

// A 1 Hz GPS log on the straight track from..to (seconds of the day), dated 12/5/2024, its
// latitude moved by dlat, under the given header.
std::string track_log(int from, int to, double dlat = 0, const std::string& header = "header") {
    std::string pos = header + "\n";
    for (int t = from; t <= to; ++t) {
        char line[200];
        std::snprintf(line, sizeof line, "%.9f,%.9f,%.3f,%.3f,120.0,12/5/2024,%d:%d:%d\n", Track::lat(t) + dlat, Track::lon(t),
                      Track::x(t), Track::y(t), t / 3600, t / 60 % 60, t % 60);
        pos += line;
    }
    return pos;
}

// A table of five picks on the track from 10:00:10, ten seconds apart, and its match log.
std::pair<std::string, std::string> five_picks_at_ten() {
    std::string out = kHeader + "\r\n", log;
    for (int n = 1; n <= 5; ++n) {
        const int t = 36000 + 10 * n;
        out += on_track(n, t);
        log += log_line(n, 10, 0, t % 60, 10, 0, t % 60);
    }
    return {out, log};
}

// Without a GPS log named, LAYER.pos when it holds the match log's fixes, else the one .pos beside
// the table that covers the trace times and holds them, else LAYER.pos all the same, read as if
// named; the console and the page say which and why. None or several: the check is partial, and
// says why, naming the candidates. What is no file that reads at LAYER.pos is passed over, named.
TEST(Mappa, TheGpsLogBesideTheTable) {
    const std::string fits = track_log(35990, 36060);
    const std::string too_short = track_log(35990, 36020);   // the last picks lie after its end
    const std::string elsewhere = track_log(35990, 36060, 0.01);  // 45.010 at the first fix, not 45.000
    // The first two fixes where the match log has them, the others 0.01 degrees off.
    const std::string drifting = too_short + track_log(36021, 36060, 0.01).substr(7);
    const std::string taken = "registro GPS non indicato: preso giro.pos, l'unico .pos accanto alla tabella che copre le ore "
                              "delle tracce e ha le posizioni di t.log";
    const std::string partial = "Controllo parziale: senza il registro GPS valgono solo la tabella e il registro delle "
                                "corrispondenze; ";
    const std::string unreadable = " (t.pos non \xc3\xa8 un file che si possa leggere)";
    struct Case {
        const char* name;
        std::map<std::string, std::string> beside;  // the .pos files beside the table
        std::string console;                        // the lines on the GPS log
        std::string finding;                        // the partial check's, or "" for a full check
        std::string page;
        bool converted = true;                      // else the table and the match log are empty
        bool radar = false;                         // t.bin, trace 0 at 10:00:05
        std::string own = "";                       // at t.pos: "folder", "link" (to nothing) or "unreadable"
    };
    const Case cases[] = {
        {"LAYER.pos there, and another that fits", {{"t.pos", fits}, {"giro.pos", fits}},
         "registro GPS non indicato: preso t.pos, che ha il nome della tabella\nregistro GPS: 71 record da rilievo/t.pos\n", "",
         "; registro GPS non indicato: preso t.pos, che ha il nome della tabella."},
        {"LAYER.pos short of the match log's fixes, beside one that holds them", {{"t.pos", too_short}, {"giro.pos", fits}},
         taken + " (t.pos, che ha il nome della tabella, non le ha)\nregistro GPS: 71 record da rilievo/giro.pos\n", "",
         "; registro GPS non indicato: preso giro.pos, l&#39;unico .pos accanto alla tabella che copre le ore delle tracce e ha "
         "le posizioni di t.log (t.pos, che ha il nome della tabella, non le ha)."},
        {"LAYER.pos short of the fixes, and no other that holds them", {{"t.pos", too_short}, {"altro.pos", elsewhere}},
         "registro GPS non indicato: preso t.pos, che ha il nome della tabella, ma non ha le posizioni di t.log\n"
         "registro GPS: 31 record da rilievo/t.pos\n", "",
         "; registro GPS non indicato: preso t.pos, che ha il nome della tabella, ma non ha le posizioni di t.log."},
        {"LAYER.pos short of the fixes, and two that hold them", {{"t.pos", too_short}, {"a.pos", fits}, {"b.pos", fits}},
         "registro GPS non indicato: pi\xc3\xb9 file .pos accanto alla tabella coprono le ore delle tracce e hanno le "
         "posizioni di t.log: a.pos e b.pos (t.pos, che ha il nome della tabella, non le ha)\n",
         "\"candidati\":[\"a.pos\",\"b.pos\"],", ""},
        {"LAYER.pos a folder, beside one that fits", {{"giro.pos", fits}}, taken + unreadable + "\nregistro GPS: 71 record da "
         "rilievo/giro.pos\n", "", "", true, false, "folder"},
        {"LAYER.pos a folder, and nothing else", {},
         "registro GPS non indicato: accanto alla tabella non c'\xc3\xa8 alcun altro file .pos" + unreadable + "\n",
         "\"candidati\":[],", "", true, false, "folder"},
        {"LAYER.pos a link to nothing, beside one that fits", {{"giro.pos", fits}},
         taken + unreadable + "\nregistro GPS: 71 record da rilievo/giro.pos\n", "", "", true, false, "link"},
        {"LAYER.pos a file that may not be read, beside one that fits", {{"giro.pos", fits}},
         taken + unreadable + "\nregistro GPS: 71 record da rilievo/giro.pos\n", "", "", true, false, "unreadable"},
        {"one other .pos that fits, beside three that do not",
         {{"giro.pos", fits}, {"corto.pos", too_short}, {"altro.pos", elsewhere}, {"deriva.pos", drifting}},
         taken + "\nregistro GPS: 71 record da rilievo/giro.pos\n", "",
         "; registro GPS non indicato: preso giro.pos, l&#39;unico .pos accanto alla tabella che copre le ore delle tracce e ha "
         "le posizioni di t.log."},
        {"two that fit", {{"a.pos", fits}, {"b.pos", fits}},
         "registro GPS non indicato: pi\xc3\xb9 file .pos accanto alla tabella coprono le ore delle tracce e hanno le "
         "posizioni di t.log: a.pos e b.pos\n",
         "{\"tipo\":\"parziale\",\"candidati\":[\"a.pos\",\"b.pos\"],\"testo\":\"" + partial +
             "pi\xc3\xb9 file .pos accanto alla tabella coprono le ore delle tracce e hanno le posizioni di t.log: a.pos e "
             "b.pos.\",\"consiglio\":\"Indicare quale \xc3\xa8 il registro GPS della conversione, per il controllo di ogni riga.\"}",
         ""},
        {"one that does not cover the times", {{"corto.pos", too_short}},
         "registro GPS non indicato: nessun file .pos accanto alla tabella (corto.pos) copre le ore delle tracce e ha le "
         "posizioni di t.log\n",
         "{\"tipo\":\"parziale\",\"candidati\":[],\"testo\":\"" + partial +
             "nessun file .pos accanto alla tabella (corto.pos) copre le ore delle tracce e ha le posizioni di t.log.\","
             "\"consiglio\":\"Indicare il registro GPS (.pos) per il controllo di ogni riga.\"}",
         ""},
        {"one whose first fix disagrees, and a receiver's log named .pos", {{"altro.pos", elsewhere}, {"rtk.pos", "%  GPST  latitude(deg)\n"}},
         "registro GPS non indicato: nessun file .pos accanto alla tabella (altro.pos e rtk.pos) copre le ore delle tracce e ha "
         "le posizioni di t.log\n",
         "\"candidati\":[],", ""},
        {"one that holds the first fix and not the others", {{"deriva.pos", drifting}},
         "registro GPS non indicato: nessun file .pos accanto alla tabella (deriva.pos) copre le ore delle tracce e ha le "
         "posizioni di t.log\n",
         "\"candidati\":[],", ""},
        {"none", {}, "registro GPS non indicato: accanto alla tabella non c'\xc3\xa8 alcun file .pos\n",
         "{\"tipo\":\"parziale\",\"candidati\":[],\"testo\":\"" + partial + "accanto alla tabella non c'\xc3\xa8 alcun file .pos.\",",
         ""},
        {"nothing converted: trace 0's time from the radar data file", {{"giro.pos", fits}, {"corto.pos", track_log(36010, 36020)}},
         "file dati radar: rilievo/t.bin\nregistro GPS non indicato: preso giro.pos, l'unico .pos accanto alla tabella che copre "
         "le ore delle tracce\nregistro GPS: 71 record da rilievo/giro.pos\n", "", "", false, true},
        {"nothing converted: LAYER.pos a folder, passed over", {{"giro.pos", fits}},
         "file dati radar: rilievo/t.bin\nregistro GPS non indicato: preso giro.pos, l'unico .pos accanto alla tabella che copre "
         "le ore delle tracce" + unreadable + "\nregistro GPS: 71 record da rilievo/giro.pos\n", "", "", false, true, "folder"},
        {"nothing converted, no radar data file: no time to go by", {{"giro.pos", fits}},
         "registro GPS non indicato: senza le ore delle tracce (nessuna riga leggibile, nessun file .bin) non si sceglie tra i "
         "file .pos accanto alla tabella (giro.pos)\n", "\"candidati\":[],", "", false},
    };
    const auto [out, log] = five_picks_at_ten();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A POSIX link is not what Windows would have there, and root reads any file.
        if (c.own == "link" && mappa_program() != LAYGPS_MAPPA_BIN) continue;
        if (c.own == "unreadable" && ::geteuid() == 0) continue;
        TempDir dir;
        std::filesystem::create_directory(dir.path("rilievo"));
        dir.write("rilievo/t.out", c.converted ? out : "");
        dir.write("rilievo/t.log", c.converted ? log : "");
        if (c.radar) dir.write("rilievo/t.bin", radar_file(512, 1, {{0, {10, 0, 5, 0}}}));
        for (const auto& [name, text] : c.beside) dir.write("rilievo/" + name, text);
        if (c.own == "folder") std::filesystem::create_directory(dir.path("rilievo/t.pos"));
        if (c.own == "link") std::filesystem::create_symlink("nowhere.pos", dir.path("rilievo/t.pos"));
        if (c.own == "unreadable") {
            dir.write("rilievo/t.pos", fits);
            ::chmod(dir.path("rilievo/t.pos").c_str(), 0);
        }
        RunResult r = mappa(dir, {"rilievo/t"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("scritti rilievo/t.geojson, ", 0), 0u) << r.out;
        const std::string counts = (c.converted ? "5" : "0") + std::string(" righe sulla mappa, 0 illeggibili, 0 senza una posizione valida\n");
        ASSERT_NE(r.out.find(counts), std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(r.out.find(counts) + counts.size(), c.console.size()), c.console) << r.out;
        const std::string g = dir.read("rilievo/t.geojson");
        if (c.finding.empty()) {
            EXPECT_EQ(g.find("\"tipo\":\"parziale\""), std::string::npos) << g.substr(0, 600);
            EXPECT_EQ(r.out.find("controllo parziale"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(g.find(c.finding), std::string::npos) << g.substr(0, 800);
        }
        if (!c.page.empty()) {
            EXPECT_NE(dir.read("rilievo/t.html").find(c.page), std::string::npos) << c.page;
        }
        EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "Aprire rilievo/t.html nel browser.\n") << r.out;
    }
}

// The demo as the README runs it: its receiver's log made into giro.pos, the survey converted
// against that, and the table mapped alone. survey.pos, the demo's own 10 s log, holds the match
// log's first fix but not the others: giro.pos is taken, and every pick holds.
TEST(Mappa, TheDemoMappedAloneTakesTheLogItWasConvertedAgainst) {
    TempDir dir;
    for (const char* f : {"survey.bin", "survey.lay", "survey.pos", "survey.nmea"})
        std::filesystem::copy_file(std::string(LAYGPS_DEMO) + "/" + f, dir.path(f));
    RunOptions o;
    o.args = {"--scarto", "+01:00", "survey.nmea", "giro.pos"};
    ASSERT_EQ(run_program(LAYGPS_POS_BIN, dir.dir, "", o).status, 0);
    ASSERT_EQ(run_program(native_converter_path(), dir.dir, "survey\nsurvey\ngiro\n16.7\n1\n512\n").status, 0);
    RunResult r = mappa(dir, {"survey"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("registro GPS non indicato: preso giro.pos, l'unico .pos accanto alla tabella che copre le ore delle "
                         "tracce e ha le posizioni di survey.log (survey.pos, che ha il nome della tabella, non le ha)\n"
                         "registro GPS: 1491 record da giro.pos\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ncontrollo: 0 righe dubbie, 0 osservazioni\n"), std::string::npos) << r.out;
    EXPECT_NE(dir.read("survey.html").find("registro GPS non indicato: preso giro.pos, "), std::string::npos);
}

// A damaged .pos beside the table, one line of tens of megabytes without an end, is read through
// in little memory and does not fit; the one beside it that fits is taken.
TEST(Mappa, ALongLineBesideTheTableTakesNoMemory) {
    if (LAYGPS_SANITIZED) GTEST_SKIP() << "a sanitizer build cannot start under an address-space limit";
    TempDir dir;
    const auto [out, log] = five_picks_at_ten();
    dir.write("t.out", out);
    dir.write("t.log", log);
    dir.write("a.pos", std::string(48 << 20, '7'));
    dir.write("giro.pos", track_log(35990, 36060));
    RunOptions o;
    o.args = {"t"};
    o.address_space_limit = 40l << 20;
    RunResult r = run_program(LAYGPS_MAPPA_BIN, dir.dir, "", o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("registro GPS non indicato: preso giro.pos, l'unico .pos accanto alla tabella che copre le ore delle "
                         "tracce e ha le posizioni di t.log\n"), std::string::npos) << r.out;
}

// A line end in a name does not split the console's line: on a pipe as on a terminal it shows as
// "?", as every control byte does; the findings' table keeps the name as it is.
TEST(Mappa, ALineEndInANameStaysOnItsLine) {
    if (mappa_program() != LAYGPS_MAPPA_BIN) GTEST_SKIP() << "no Windows name holds a line end";
    TempDir dir;
    const auto [out, log] = five_picks_at_ten();
    dir.write("t.out", out);
    dir.write("t.log", log);
    for (const char* name : {"a.pos", "nl\nx.pos", "cr\rx.pos", "tab\tx.pos"}) dir.write(name, track_log(35990, 36060));
    RunResult r = mappa(dir, {"t"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("registro GPS non indicato: pi\xc3\xb9 file .pos accanto alla tabella coprono le ore delle tracce e "
                         "hanno le posizioni di t.log: a.pos, cr?x.pos, nl?x.pos e tab?x.pos\n"), std::string::npos) << r.out;
    EXPECT_NE(dir.read("t.geojson").find("\"candidati\":[\"a.pos\",\"cr\\u000dx.pos\",\"nl\\u000ax.pos\",\"tab\\u0009x.pos\"]"),
              std::string::npos);
}

// Files dropped together come in any order, each with its extension, and take their places by
// it: the table by any of its files (.out, .lay, .log beside its .out), the GPS log by .pos, the
// radar data file by .bin; a name with another extension takes the place its order gives, as
// today's two names do. Two names for one place, or none for the table, end with the usage.
TEST(Mappa, DroppedFilesToldApartByTheirExtensions) {
    TempDir dir;
    std::string out = kHeader + "\r\n";
    for (int n = 1; n <= 3; ++n) out += on_track(n, 36000 + 10 * n);
    dir.write("t.out", out);
    dir.write("t.lay", "");
    dir.write("t.log", "");
    dir.write("g.pos", track_log(35990, 36060));
    dir.write("x.bin", radar_file(512, 1, {{0, {10, 0, 5, 0}}}));
    dir.write("r.log", "not a receiver's log\n");
    const std::string gps = "registro GPS: 71 record da g.pos\n", radar = "file dati radar: x.bin\n";
    const struct {
        std::vector<std::string> names;
        std::string said;
    } cases[] = {
        {{"t", "g"}, gps},
        {{"t", "g.pos"}, gps},
        {{"g.pos", "t.out"}, gps},
        {{"x.bin", "g.pos", "t.out"}, radar + gps},
        {{"t.log", "x.bin", "t.lay", "g.pos", "t.out"}, radar + gps},
        {{"G.POS", "X.BIN", "t"}, "file dati radar: X.bin\nregistro GPS: 71 record da G.POS\n"},
        {{"t", "g", "x"}, radar + gps},
        {{"x.bin", "t", "g"}, radar + gps},
        // A .log whose .out is not there is no match log: a receiver's log, maybe, in the GPS log's place.
        {{"t", "r.log"}, "r.log: n\xc3\xa9 un registro GPS n\xc3\xa9 un registro del ricevitore che si possa leggere\n"},
    };
    dir.write("G.POS", track_log(35990, 36060));
    dir.write("X.bin", radar_file(512, 1, {{0, {10, 0, 5, 0}}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front() + " " + c.names.back());
        RunResult r = mappa(dir, c.names);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("valida\n" + c.said), std::string::npos) << r.out;
    }
    const struct {
        std::vector<std::string> names;
        std::string err;
    } wrong[] = {
        {{"t.out", "u.out"}, "laygps-mappa: due tabelle: t.out e u.out\n"},
        {{"a.pos", "t", "b.pos"}, "laygps-mappa: due registri GPS: a.pos e b.pos\n"},
        {{"t", "a.bin", "b.bin"}, "laygps-mappa: due file radar: a.bin e b.bin\n"},
        {{"g.pos", "x.bin"}, "laygps-mappa: manca la tabella STRATI.out\n"},
        {{"t", "g", "x", "y"}, ""},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.names.front() + " " + c.names.back());
        RunResult r = mappa(dir, c.names);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.err + "uso: laygps-mappa [OPZIONI] [--] STRATI [POS [BIN]]\n", 0), 0u) << r.err;
    }
}

// The KML's time stamps: where the GPS log's header names the receiver's log that laygps-pos made
// it from, the UTC instant with the trace's hundredths, the log's time less the header's shift,
// on the day that gives (over midnight either way); elsewhere the log's own clock, without a zone.
TEST(Mappa, KmlTimesInUtcWhereTheHeaderGivesTheShift) {
    const std::string ours = "latitudine,longitudine,est,nord,quota,data,ora;laygps-pos;fuso 32N;scarto ";
    const struct {
        const char* header;
        const char* date;
        int from;       // the log's first record, seconds of the day; a record a second for 40 s
        double pick[2]; // the picks' trace times
        const char* when[2];
    } cases[] = {
        {"+01:00:00;sorgente rover.nmea", "13/5/2024", 3590, {3595.25, 3605},
         {"2024-05-12T23:59:55.25Z", "2024-05-13T00:00:05.00Z"}},
        {"-05:30:00;sorgente rover.nmea", "12/5/2024", 86360, {86395.25, 86398.5},
         {"2024-05-13T05:29:55.25Z", "2024-05-13T05:29:58.50Z"}},
        {"+00:00:00;sorgente rover.nmea", "12/5/2024", 36000, {36010.07, 36020}, {"2024-05-12T10:00:10.07Z", "2024-05-12T10:00:20.00Z"}},
        {nullptr, "13/5/2024", 3590, {3595.25, 3605}, {"2024-05-13T00:59:55", "2024-05-13T01:00:05"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header ? c.header : "another header");
        TempDir dir;
        std::string pos = c.header ? ours + c.header + "\n" : std::string("header\n");
        for (int t = c.from; t < c.from + 40 && t < 86400; ++t) {
            char line[200];
            std::snprintf(line, sizeof line, "%.9f,%.9f,%.3f,%.3f,120.0,%s,%d:%d:%d\n", Track::lat(t), Track::lon(t),
                          Track::x(t), Track::y(t), c.date, t / 3600, t / 60 % 60, t % 60);
            pos += line;
        }
        dir.write("k.pos", pos);
        dir.write("k.out", kHeader + "\r\n" + on_track(1, c.pick[0]) + on_track(2, c.pick[1]));
        ASSERT_EQ(mappa(dir, {"k", "k"}).status, 0);
        const std::string kml = dir.read("k.kml");
        std::vector<std::string> when;
        for (size_t at = kml.find("<when>"); at != std::string::npos; at = kml.find("<when>", at + 1))
            when.push_back(kml.substr(at + 6, kml.find("</when>", at) - at - 6));
        EXPECT_EQ(when, (std::vector<std::string>{c.when[0], c.when[1]})) << kml;
    }
}

// Where the conversion stopped, from the last line of the match log and the layer table's lines as
// the converter counts them (a last line without its line end is not converted).
TEST(Mappa, WhereTheRunStopped) {
    std::string lay;
    for (int i = 0; i < 10; ++i) lay += "preamble\r\n";
    lay += "Layer id,trac,twt(ns),amp,\r\n";
    for (int n = 1; n <= 6; ++n) lay += std::to_string(n) + ",L1," + std::to_string(n) + ",10.5," + (n < 6 ? "\r\n" : "");
    const std::string out = kHeader + "\r\n" + on_track(1, 36001) + on_track(2, 36002);
    const std::string log = log_line(1, 10, 0, 1, 10, 0, 1) + log_line(2, 10, 0, 2, 10, 0, 2);
    const struct { const char* tail; const char* expected; } cases[] = {
        {" 3 10  0  3  0 ", "\"causa\":\"ricerca\",\"traccia\":3,"},
        {" 3 10  0  3  0 =10  0  3     45.000      9.000 ", "\"causa\":\"secondafix\",\"traccia\":3,"},
        {" 3 ", "\"causa\":\"radar\",\"traccia\":3,"},
        {"", "\"causa\":\"interruzione\",\"testo\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        TempDir dir;
        dir.write("s.lay", lay);
        dir.write("s.out", out);
        dir.write("s.log", log + c.tail);
        ASSERT_EQ(mappa(dir, {"s"}).status, 0);
        std::string g = dir.read("s.geojson");
        EXPECT_NE(g.find(std::string("{\"tipo\":\"interrotta\",\"convertite\":2,\"righe\":5,") + c.expected), std::string::npos) << g;
    }
}

// A run that stopped in its start search leaves both outputs empty: the page and the GeoJSON still
// come, and say why; without the radar data file, that trace 0's time is not known.
TEST(Mappa, NothingConvertedStillGetsItsPage) {
    TempDir dir;
    dir.write("s.out", "");
    dir.write("s.log", "");
    dir.write("s.pos", "h\n45.0,9.0,500000,5000000,100,12/5/2024,0:0:0\n45.0,9.0,500000,5000000,100,12/5/2024,0:0:10\n");
    RunResult r = mappa(dir, {"s", "s"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read("s.geojson").find("{\"tipo\":\"nessunaconversione\",\"convertite\":0,\"causa\":\"ricercainiziale\","
                                         "\"registro_inizio\":\"00:00:00\",\"registro_fine\":\"00:00:10\","),
              std::string::npos) << dir.read("s.geojson");
    EXPECT_NE(dir.read("s.html").find("Senza il file .bin l&#39;ora della traccia 0 non si conosce"), std::string::npos);
}

// A survey as it comes from the field, converted by the converter with typed answers: a GPS log on
// a winding track (seconds from midnight of 15/12/1994, a day more after midnight), a radar data
// file with a stamp for every trace, and a layer table naming the traces.
struct FieldSurvey {
    double log_from = 36000, log_to = 36600;      // the log's first and last record
    int step = 1, offset = 0;                     // a record every step s, at seconds offset + k step
    std::vector<std::pair<double, double>> gaps;  // no record strictly inside
    double radar_from = 36200, trace_every = 0.5;
    long traces = 300;
    int lungbin = 512;
    long line_every = 1;                          // the layer lines name every so many traces
    std::string answers = "16.7\n1\n512\n";       // scans per metre, GPS step, trace length
    std::string header = "latitudine,longitudine,est,nord,quota,data,ora";  // the GPS log's first line
    std::string pos;                              // the GPS log in full, in place of the one made
};

// The header of a GPS log that laygps-pos made of rover.nmea, its parts after the shift given.
const std::string kOurs = "latitudine,longitudine,est,nord,quota,data,ora;laygps-pos;fuso 32N;scarto +00:00:00;";

double field_x(double t) { return 500000 + 1.2 * (t - 36000); }
double field_y(double t) { return 5000000 + 150 * std::sin((t - 36000) / 200); }

// Where the log puts a time: between its two records, in full time, as the log's records hold it.
void field_truth(const std::vector<double>& times, double t, double& x, double& y) {
    size_t j = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    j = std::clamp<size_t>(j, 1, times.size() - 1);
    double a = times[j - 1], b = times[j], w = (t - a) / (b - a);
    auto rounded = [](double v) { return std::floor(v * 1000 + 0.5) / 1000; };  // as the log prints them
    x = rounded(field_x(a)) + (rounded(field_x(b)) - rounded(field_x(a))) * w;
    y = rounded(field_y(a)) + (rounded(field_y(b)) - rounded(field_y(a))) * w;
}

std::vector<double> field_times(const FieldSurvey& f) {
    std::vector<double> times;
    for (double t = f.log_from; t <= f.log_to; t += 1) {
        long second = static_cast<long>(t) % 60;
        if ((second - f.offset) % f.step != 0 && (second - f.offset) % f.step + f.step != 0) continue;
        bool gap = false;
        for (auto [a, b] : f.gaps) gap = gap || (t > a && t < b);
        if (!gap) times.push_back(t);
    }
    return times;
}

void write_field_survey(const TempDir& dir, const FieldSurvey& f) {
    std::string pos = f.header + "\n";
    for (double t : field_times(f)) {
        long s = static_cast<long>(t);
        char line[200];
        std::snprintf(line, sizeof line, "%.9f,%.9f,%.3f,%.3f,100.00,%ld/12/1994,%ld:%02ld:%02ld\n",
                      45 + (field_y(t) - 5000000) / 111195.0, 9 + (field_x(t) - 500000) / 78626.0, field_x(t), field_y(t),
                      15 + s / 86400, s / 3600 % 24, s / 60 % 60, s % 60);
        pos += line;
    }
    dir.write("survey.pos", f.pos.empty() ? pos : f.pos);
    std::map<long, std::array<int, 4>> stamps;
    for (long n = 0; n < f.traces; ++n) {
        long c = std::lround((f.radar_from + n * f.trace_every) * 100);
        stamps[n] = {static_cast<int>(c / 360000 % 24), static_cast<int>(c / 6000 % 60), static_cast<int>(c / 100 % 60),
                     static_cast<int>(c % 100)};
    }
    dir.write("survey.bin", radar_file(f.lungbin, f.traces, stamps));
    std::string lay;
    for (int i = 1; i <= 10; ++i) lay += "preamble line " + std::to_string(i) + "\r\n";
    lay += "Layer id,trac,twt(ns),amp,\r\n";
    for (long n = 0, k = 1; n < f.traces; n += f.line_every, ++k)
        lay += std::to_string(k) + ",L1," + std::to_string(n) + "," + std::to_string(10 + n % 7) + ".5,\r\n";
    dir.write("survey.lay", lay);
    run_program(native_converter_path(), dir.dir, "survey\nsurvey\nsurvey\n" + f.answers);
}

// Every early end with its one true cause, the step answered told from the matches, a log off the
// multiples of its step, the times of the log's span, the outages ahead of a run that stopped, the
// date across midnight, the layer file's trace number and the trace length answered wrong: each
// checked for its word, figures and advice, and for the findings it must not give.
TEST(Mappa, WhatTheCheckSaysOfRealSurveys) {
    struct Case {
        const char* name;
        FieldSurvey survey;
        std::vector<std::string> found, absent;
        const char* removed = nullptr;       // a file taken away after the conversion
        std::vector<std::string> page = {};  // texts of the page
    };
    auto survey = [](auto change) {
        FieldSurvey f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"the log ends before the radar",
         survey([](FieldSurvey& f) { f.log_to = 36298; f.traces = 400; f.line_every = 10; }),
         {"{\"tipo\":\"interrotta\",\"convertite\":20,\"righe\":40,\"causa\":\"registrofinito\",\"traccia\":200,"
          "\"ora_traccia\":\"10:05:00.00\",\"registro_inizio\":\"10:00:00\",\"registro_fine\":\"10:04:58\",",
          "\"consiglio\":\"Usare un registro GPS che copra il resto del rilievo, dalle 10:05:00.\""},
         {"\"causa\":\"ricerca\"", "\"tipo\":\"lacuna\"", "fine di un minuto"}},
        {"the log ends at the trace's fix", survey([](FieldSurvey& f) { f.log_to = 36300; f.traces = 400; }),
         {"{\"tipo\":\"interrotta\",\"convertite\":200,\"righe\":400,\"causa\":\"secondafix\",\"traccia\":200,"
          "\"ora_traccia\":\"10:05:00.00\",\"registro_inizio\":\"10:00:00\",\"registro_fine\":\"10:05:00\",",
          "Usare un registro GPS che continui oltre l'ultima traccia."},
         {"\"causa\":\"ricerca\""}},
        {"the radar starts after the log", survey([](FieldSurvey& f) { f.log_to = 36300; f.radar_from = 37000; }),
         {"{\"tipo\":\"nessunaconversione\",\"convertite\":0,\"righe\":300,\"causa\":\"registrofinito\","
          "\"traccia0\":\"10:16:40.00\",\"minuto_cercato\":\"10:14\",\"registro_inizio\":\"10:00:00\",\"registro_fine\":\"10:05:00\","},
         {"mezzanotte"}},
        {"trace 0 just after midnight, the minutes before missing",
         survey([](FieldSurvey& f) { f.log_from = 86400; f.log_to = 86900; f.radar_from = 86430; }),
         {"\"causa\":\"mezzanotte\",\"traccia0\":\"00:00:30.00\",\"minuto_cercato\":\"23:58\",", "del giorno prima"}, {}},
        {"the log starts late", survey([](FieldSurvey& f) { f.log_from = 36180; f.radar_from = 36200; }),
         {"\"causa\":\"ricercainiziale\",\"traccia0\":\"10:03:20.00\",\"minuto_cercato\":\"10:01\","
          "\"registro_inizio\":\"10:03:00\","},
         {"mezzanotte"}},
        {"a 3 s log at seconds 1, 4, ..., 58, 3 s answered",
         survey([](FieldSurvey& f) { f.step = 3; f.offset = 1; f.answers = "16.7\n3\n512\n"; }),
         {"{\"tipo\":\"disallineato\",\"passo_registro\":3,\"secondi\":\"1, 4, 7, \xe2\x80\xa6, 58\",\"record\":200,",
          "Rifare il registro GPS con laygps-pos (un record a ogni secondo intero) e convertire di nuovo con il passo del GPS di 1."},
         {"\"tipo\":\"passo\""}},
        {"10 s answered on a 5 s log", survey([](FieldSurvey& f) { f.step = 5; f.answers = "16.7\n10\n512\n"; }),
         {"{\"tipo\":\"passo\",\"righe\":", "\"passo_registro\":5,", "Convertire di nuovo con il passo del GPS di 5 s."},
         {"\"tipo\":\"disallineato\""}},
        {"5 s answered on a 5 s log", survey([](FieldSurvey& f) { f.step = 5; f.answers = "16.7\n5\n512\n"; }),
         {"\"controlli\":[],"}, {}},
        {"outages ahead of a run that stopped at one",
         survey([](FieldSurvey& f) { f.gaps = {{36290, 36310}, {36400, 36420}, {36500, 36520}}; f.traces = 500; }),
         {"\"causa\":\"ricerca\",\"traccia\":183,\"ora_traccia\":\"10:04:51.50\",", "\"lacuna_inizio\":\"10:04:50\",\"lacuna_fine\":\"10:05:10\"",
          "{\"tipo\":\"lacuna\",\"inizio\":\"10:04:50\",\"fine\":\"10:05:10\",",
          "{\"tipo\":\"lacuna\",\"inizio\":\"10:06:40\",\"fine\":\"10:07:00\",",
          "{\"tipo\":\"lacuna\",\"inizio\":\"10:08:20\",\"fine\":\"10:08:40\","},
         {"registrofinito"}, nullptr, {"\">interrotta</text>"}},
        {"picks across midnight", survey([](FieldSurvey& f) { f.log_from = 86100; f.log_to = 86800; f.radar_from = 86340; }),
         {"\"controlli\":[],"}, {}, nullptr, {"dalle 23:59:00 alle 00:01:29, dal 15/12/1994 al 16/12/1994, fuso UTM 32N"}},
        {"trace 37600, logged as -27936",
         survey([](FieldSurvey& f) {
             f.traces = 37601; f.trace_every = 0.01; f.lungbin = 16; f.line_every = 100; f.log_to = 36575;
             f.answers = "16.7\n1\n16\n";
         }),
         {"\"causa\":\"secondafix\",\"traccia\":37600,"}, {"-27936"}},
        {"trace 37600 without the layer table",
         survey([](FieldSurvey& f) {
             f.traces = 37601; f.trace_every = 0.01; f.lungbin = 16; f.line_every = 100; f.log_to = 36575;
             f.answers = "16.7\n1\n16\n";
         }),
         {"\"causa\":\"secondafix\",\"traccia\":37600,"}, {"-27936"}, "survey.lay"},
        {"16,7 typed", survey([](FieldSurvey& f) { f.answers = "16,7\n1\n512\n"; }),
         {"\"convertite\":1,\"righe\":300,\"causa\":\"oraimpossibile\",\"traccia\":1,\"ora_traccia\":\"00:00:00.00\","
          "\"lunghezza_traccia\":512,",
          "Convertire di nuovo con la lunghezza della traccia di 512, e i numeri con il punto decimale (16.7, non 16,7)."},
         {"\"causa\":\"ricerca\"", "fine di un minuto"}, nullptr, {"\">inizio e interrotta</text>"}},
        {"16,7 typed, no radar file", survey([](FieldSurvey& f) { f.answers = "16,7\n1\n512\n"; }),
         {"\"causa\":\"oraimpossibile\",", "Senza il file .bin la lunghezza della traccia non si è potuta controllare."},
         {"\"lunghezza_traccia\""}, "survey.bin"},
        {"1024 answered for traces of 512 bytes", survey([](FieldSurvey& f) { f.answers = "16.7\n1\n1024\n"; }),
         {"\"causa\":\"oraimpossibile\",", "\"lunghezza_traccia\":512,"}, {}},
        // The converter meets the start search first: the minute it looks for lies before the log.
        {"the radar starts after the log ends, the minute searched before its start",
         survey([](FieldSurvey& f) { f.log_from = 36090; f.log_to = 36110; f.radar_from = 36120; }),
         {"\"causa\":\"ricercainiziale\",\"traccia0\":\"10:02:00.00\",\"minuto_cercato\":\"10:00\","}, {"registrofinito"}},
        // The advice for a GPS log that laygps-pos made names its option, never laygps-pos alone.
        {"a log of laygps-pos that starts late",
         survey([](FieldSurvey& f) { f.log_from = 36180; f.header = kOurs + "sorgente rover.nmea"; }),
         {"\"causa\":\"ricercainiziale\",", "\"consiglio\":\"Rifare il registro GPS con laygps-pos --radar survey.bin: controlla il "
          "minuto delle 10:01 e,"},
         {"rifarlo con laygps-pos", "scarto_probabile"}},
        {"a log of laygps-pos an hour behind the radar",
         survey([](FieldSurvey& f) { f.log_from = 32400; f.log_to = 33000; f.header = kOurs + "sorgente rover.nmea"; }),
         {"\"causa\":\"registrofinito\",", "\"scarto_probabile\":\"+01:00:00\",",
          "\"consiglio\":\"Rifare il registro GPS con laygps-pos --scarto +01:00:00: con le ore spostate così, il registro "
          "ha il minuto delle 10:01.\""},
         {}},
        {"an outage that laygps-pos left",
         survey([](FieldSurvey& f) { f.gaps = {{36262, 36278}}; f.header = kOurs + "sorgente rover.nmea"; }),
         {"{\"tipo\":\"lacuna\",\"inizio\":\"10:04:22\",\"fine\":\"10:04:38\",",
          "o rifare il registro GPS con laygps-pos --colma 16, che la colma con una retta.\""},
         {"fino a 10 minuti"}},
        {"5 s answered on a 3 s log", survey([](FieldSurvey& f) { f.step = 3; f.answers = "16.7\n5\n512\n"; }),
         {"{\"tipo\":\"passo\",\"righe\":", "\"passo_registro\":3,"}, {}},
        {"2 s answered on a 3 s log at seconds 1, 4, ..., 58",
         survey([](FieldSurvey& f) { f.step = 3; f.offset = 1; f.answers = "16.7\n2\n512\n"; }),
         {"{\"tipo\":\"passo\",\"righe\":", "\"passo_registro\":3,\"passo_dato\":2,", "{\"tipo\":\"disallineato\","}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_field_survey(dir, c.survey);
        if (c.removed) ::unlink(dir.path(c.removed).c_str());
        RunResult r = mappa(dir, {"survey", "survey"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string g = dir.read("survey.geojson");
        std::string findings = g.substr(0, g.find("\"features\":["));
        for (const std::string& f : c.found) EXPECT_NE(findings.find(f), std::string::npos) << f << "\n" << findings;
        for (const std::string& f : c.absent) EXPECT_EQ(findings.find(f), std::string::npos) << f << "\n" << findings;
        std::string page = dir.read("survey.html");
        for (const std::string& f : c.page) EXPECT_NE(page.find(f), std::string::npos) << f;
        // One finding of an early end, at most, and the console counts as many findings as the CSV.
        EXPECT_LE(occurrences(findings, "\"tipo\":\"interrotta\"") + occurrences(findings, "\"tipo\":\"nessunaconversione\""), 1u);
        std::string csv = dir.read("survey-controlli.csv");
        const size_t rows = occurrences(csv, "\r\n") - 1;
        EXPECT_NE(r.out.find(", " + std::to_string(rows) + (rows == 1 ? " osservazione" : " osservazioni")), std::string::npos)
            << r.out;
    }
}

// The findings table's types beside it, in GDAL's form: counts as Integer, seconds and metres as
// Real, times, words and lists as String; a figure some rows lack is still typed.
TEST(Mappa, TheFindingsTableHasItsTypes) {
    TempDir dir;
    dir.write("c.out", kHeader + "\r\n" + on_track(1, 36005.5) + on_track(2, 36007, 5) + on_track(3, 36040) + on_track(4, 36006) +
                           on_track(5, 36120));
    dir.write("c.pos", outage_log());
    ASSERT_EQ(mappa(dir, {"c", "c"}).status, 0);
    const std::string csv = dir.read("c-controlli.csv");
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "\xef\xbb\xbftipo,inizio,fine,secondi,righe,linee,registro_inizio,registro_fine,massimo_m,mediano_m,testo,consiglio");
    EXPECT_EQ(dir.read("c-controlli.csvt"),
              "\"String\",\"String\",\"String\",\"Real\",\"Integer\",\"String\",\"String\",\"String\",\"Real\",\"Real\","
              "\"String\",\"String\"\r\n");
    // GDAL reads the types: ogrinfo is one of the tools the tests need (tools/ensure-deps.sh test).
    RunOptions o;
    o.args = {"-ro", "-al", "-so", "c-controlli.csv"};
    RunResult r = run_program("/usr/bin/ogrinfo", dir.dir, "", o);
    ASSERT_EQ(r.status, 0) << "ogrinfo (gdal-bin) is needed: sh tools/ensure-deps.sh test\n" << r.err;
    for (const char* column : {"tipo: String", "inizio: String", "secondi: Real", "righe: Integer", "linee: String",
                               "massimo_m: Real", "mediano_m: Real", "testo: String"})
        EXPECT_NE(r.out.find(std::string("\n") + column + " ("), std::string::npos) << column << "\n" << r.out;
    // A column whose figures are numbers in some findings and words in others is text: the seconds
    // of an outage (70.0) and those a log off its step's multiples uses ("1, 4, 7, ..., 58").
    FieldSurvey f;
    f.step = 3;
    f.offset = 1;
    f.answers = "16.7\n3\n512\n";
    f.gaps = {{36301, 36340}};
    TempDir field;
    write_field_survey(field, f);
    ASSERT_EQ(mappa(field, {"survey", "survey"}).status, 0);
    const std::string table = field.read("survey-controlli.csv"), types = field.read("survey-controlli.csvt");
    EXPECT_NE(table.find("\r\nlacuna,"), std::string::npos) << table;
    EXPECT_NE(table.find("\r\ndisallineato,"), std::string::npos) << table;
    EXPECT_EQ(table.substr(0, table.find("\r\n")),
              "\xef\xbb\xbftipo,inizio,fine,secondi,righe,passo_registro,record,massimo_m,mediano_m,testo,consiglio");
    EXPECT_EQ(types, "\"String\",\"String\",\"String\",\"String\",\"Integer\",\"Integer\",\"Integer\",\"Real\",\"Real\","
                     "\"String\",\"String\"\r\n");
}

// Every feature's scarto_m is the distance from where the log puts its trace time, in full time
// between the log's records, to the table's position: here on a log off the multiples of its step,
// whose picks at the minutes' ends the converter misplaces.
TEST(Mappa, ScartoIsTheDistanceFromTheLog) {
    FieldSurvey f;
    f.step = 10;
    f.offset = 5;
    f.answers = "16.7\n10\n512\n";
    TempDir dir;
    write_field_survey(dir, f);
    ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
    const std::vector<double> times = field_times(f);
    std::string out = dir.read("survey.out"), g = dir.read("survey.geojson");
    size_t line = out.find('\n') + 1, at = 0;
    int checked = 0;
    double largest = 0;
    for (; line < out.size(); line = out.find('\n', line) + 1) {
        std::vector<double> v;
        for (size_t p = line, c; (c = out.find_first_of(",\r", p)) < out.find('\n', line); p = c + 1)
            v.push_back(std::strtod(out.c_str() + p, nullptr));
        v.push_back(std::strtod(out.c_str() + out.rfind(',', out.find('\n', line)) + 1, nullptr));
        ASSERT_GE(v.size(), 14u);
        double x, y;
        field_truth(times, v[4] * 3600 + v[5] * 60 + v[6] + v[7] / 100, x, y);
        at = g.find("\"scarto_m\":", at) + 11;
        double scarto = std::strtod(g.c_str() + at, nullptr);
        EXPECT_NEAR(scarto, std::hypot(v[8] - x, v[9] - y), 0.01) << out.substr(line, 120);
        largest = std::max(largest, scarto);
        ++checked;
    }
    EXPECT_EQ(checked, 300);
    EXPECT_GT(largest, 3.0) << "picks misplaced at the minutes' ends";
}

// Three layers, a wild coordinate, a value of 1e999 and a negative hour: every layer in its own
// colour on the plan and in the profile, a scale that the wild value leaves alone, and nothing that
// is not a finite number in the page.
TEST(Mappa, LayersAndOddValues) {
    TempDir dir;
    std::string out = "Layer id,scan,twt(ns),amp,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n";
    int n = 0;
    for (const char* layer : {"L1", "L2", "L3"})
        for (int k = 0; k < 40; ++k, ++n) {
            double t = 36000 + k;
            std::string line = table_line(n + 1, layer, t, Track::x(t), Track::y(t), Track::lat(t), Track::lon(t));
            if (n == 5) line.replace(line.find("500005.000"), 10, "    3.4e38");
            if (n == 7) line.replace(line.find(",13.25,"), 7, ",1e999,");
            if (n == 9) line.replace(line.find(",10,0,9,"), 8, ",-55,0,9,");
            out += line;
        }
    dir.write("m.out", out);
    ASSERT_EQ(mappa(dir, {"m"}).status, 0);
    std::string page = dir.read("m.html");
    EXPECT_EQ(occurrences(page, "<polyline class=\"strato\""), 3u);
    for (const char* colour : {"stroke=\"#1f77b4\"", "stroke=\"#d62728\"", "stroke=\"#2ca02c\""})
        EXPECT_EQ(occurrences(page, colour), 1u) << colour;
    for (const char* g : {"id=\"strato-1\"", "id=\"strato-2\"", "id=\"strato-3\""}) EXPECT_NE(page.find(g), std::string::npos);
    EXPECT_NE(page.find(">amp</text>"), std::string::npos);
    for (const char* bad : {"NAN", "INF", "nan", "inf\"", "2147483648", ":-", "-5"})
        EXPECT_EQ(page.find(bad, page.find("<body>")), std::string::npos) << bad;
    // The scale bar: a round length of at most a quarter of the 39 m the picks span across.
    size_t bar = page.find("<g id=\"scala\">");
    ASSERT_NE(bar, std::string::npos);
    std::string label = page.substr(page.find("font-size=\"18\">", bar) + 15, 6);
    EXPECT_EQ(label.substr(0, 4), "5 m<") << label;
    EXPECT_NE(dir.read("m.geojson").find("{\"tipo\":\"fuoriscala\",\"righe\":1,\"linee\":[7],"), std::string::npos);
}

// A day's log draws only the survey's stretch of its track; a log without map coordinates puts
// the plan on a local metric scale from latitude and longitude.
TEST(Mappa, DayLogWithoutMapCoordinates) {
    TempDir dir;
    std::string pos = "header\n";
    for (int t = 0; t < 86400; t += 10) {
        char line[200];
        std::snprintf(line, sizeof line, "%.9f,%.9f,0,0,120.0,12/5/2024,%d:%d:%d\n", Track::lat(t), Track::lon(t),
                      t / 3600, t / 60 % 60, t % 60);
        pos += line;
    }
    dir.write("d.pos", pos);
    std::string out = kHeader + "\r\n";
    for (int k = 0; k < 60; ++k) {
        double t = 36000 + k;
        out += table_line(k + 1, "L1", t, 0, 0, Track::lat(t), Track::lon(t));
    }
    dir.write("d.out", out);
    ASSERT_EQ(mappa(dir, {"d", "d"}).status, 0);
    std::string page = dir.read("d.html");
    size_t track = page.find("points=\"", page.find("<polyline class=\"track\""));
    ASSERT_NE(track, std::string::npos);
    std::string points = page.substr(track, page.find('"', track + 8) - track);
    EXPECT_LT(occurrences(points, ","), 40u) << "the track within the survey's span and its margin";
    EXPECT_NE(page.find("pianta in metri locali"), std::string::npos);
    EXPECT_EQ(occurrences(dir.read("d.geojson"), "\"controllo\":null"), 60u) << "every pick where the log puts it";
}

// Properties named from the header, every field under its name even after an empty one, and
// types a GIS keeps: numbers in the form JSON writes, placeholders and infinities as null, a text
// column text throughout.
TEST(Mappa, NamesAndTypesForAGis) {
    TempDir dir;
    const std::string header = "Layer id,scan,traccia,twt(ns),amp,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)";
    std::string out = header + "\r\n";
    const char* const layer_lines[] = {"1,L1,5,+5,0.405,", "2,L1,6,.5,-,", "3,2,7,007,1e999,", "4,L1,8,,0.7,",
                                       "5,L1,9,5.,0.25,"};
    for (int i = 0; i < 5; ++i) {
        std::string line = on_track(i + 1, 36001 + i);
        line.replace(0, line.find(",", line.find(".25,")) + 1, layer_lines[i]);
        out += line;
    }
    dir.write("n.out", out);
    ASSERT_EQ(mappa(dir, {"n"}).status, 0);
    std::string g = dir.read("n.geojson");
    for (const char* props : {"\"Layer id\":1,\"scan\":\"L1\",\"traccia\":5,\"twt(ns)\":5,\"amp\":0.405,\"ora\":10,",
                              "\"Layer id\":2,\"scan\":\"L1\",\"traccia\":6,\"twt(ns)\":0.5,\"amp\":null,",
                              "\"Layer id\":3,\"scan\":\"2\",\"traccia\":7,\"twt(ns)\":7,\"amp\":null,",
                              "\"Layer id\":4,\"scan\":\"L1\",\"traccia\":8,\"twt(ns)\":null,\"amp\":0.7,",
                              "\"Layer id\":5,\"scan\":\"L1\",\"traccia\":9,\"twt(ns)\":5,\"amp\":0.25,"})
        EXPECT_NE(g.find(props), std::string::npos) << props << "\n" << g;
    // A header that gives as many names as a line has fields, twice over: no name, campoN.
    dir.write("r.out", "a,a,b,c,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n" + on_track(1, 36001));
    ASSERT_EQ(mappa(dir, {"r"}).status, 0);
    EXPECT_NE(dir.read("r.geojson").find("\"campo1\":1,\"campo2\":\"L1\",\"b\":1,\"c\":11.25,"), std::string::npos)
        << dir.read("r.geojson");
}

// A match log of another conversion is refused, named with its first disagreeing line, and the
// picks are checked as without it.
TEST(Mappa, AForeignMatchLogIsRefused) {
    TempDir dir;
    const int fix[] = {0, 10, 20, 20, 130};
    const int trace[] = {5, 15, 100, 110, 130};
    std::string out = kHeader + "\r\n", log, foreign;
    for (int i = 0; i < 5; ++i) {
        out += out_line(i + 1, 10, 54 + trace[i] / 60, trace[i] % 60, i * 2.5);
        log += log_line(i + 1, 10, 54 + trace[i] / 60, trace[i] % 60, 10, 54 + fix[i] / 60, fix[i] % 60);
        foreign += log_line(i + 1, 11, 54 + trace[i] / 60, trace[i] % 60, 11, 54 + fix[i] / 60, fix[i] % 60);
    }
    dir.write("g.out", out);
    dir.write("g.log", foreign);
    RunResult r = mappa(dir, {"g"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Il registro delle corrispondenze g.log non corrisponde alla tabella dalla sua riga 1: non usato\n");
    std::string refused = dir.read("g.geojson");
    EXPECT_NE(refused.find("{\"tipo\":\"registroestraneo\",\"riga\":1,"), std::string::npos);
    EXPECT_EQ(occurrences(refused, "\"controllo\":null"), 5u) << "as without a log: no gap can be told";
    // The same log with its lines right but the last: refused at that line. The right log is used.
    dir.write("g.log", log.substr(0, log.rfind(" 5 ")) + foreign.substr(foreign.rfind(" 5 ")));
    EXPECT_NE(mappa(dir, {"g"}).err.find("dalla sua riga 5"), std::string::npos);
    dir.write("g.log", log + " 6 10 ");  // and the cut-short line of a run that stopped
    r = mappa(dir, {"g"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(occurrences(dir.read("g.geojson"), "\"controllo\":\"lacuna\""), 2u);
}

// A GGA and an RMC sentence of a fix, the time as hhmmss.ss, the date as ddmmyy.
std::string gga_rmc(const char* when, double lat, double lon, const char* date = "120524") {
    const int la = static_cast<int>(lat), lo = static_cast<int>(lon);
    char gga[120], rmc[120];
    std::snprintf(gga, sizeof gga, "GPGGA,%s,%02d%010.7f,N,%03d%010.7f,E,4,08,0.9,100.0,M,47.0,M,,", when, la,
                  (lat - la) * 60, lo, (lon - lo) * 60);
    std::snprintf(rmc, sizeof rmc, "GPRMC,%s,A,%02d%010.7f,N,%03d%010.7f,E,0.5,0.0,%s,,,A", when, la, (lat - la) * 60,
                  lo, (lon - lo) * 60, date);
    return with_checksum(gga) + with_checksum(rmc);
}

// A survey made from a receiver's log: laygps-pos makes survey.pos of rover.nmea (with the options
// given), then a radar file of traces from 10:02:10.00 every so many hundredths, a layer line for
// each, and the conversion with a GPS step of 1. The GPS log can be changed before the conversion.
void survey_from_receivers_log(const TempDir& dir, const std::string& nmea, long traces, long every,
                               std::vector<std::string> options = {},
                               std::string (*change)(const std::string& pos) = nullptr,
                               const std::string& name = "rover.nmea") {
    dir.write(name, nmea);
    RunOptions o;
    o.args = std::move(options);
    o.args.insert(o.args.end(), {name, "survey.pos"});
    ASSERT_EQ(run_program(LAYGPS_POS_BIN, dir.dir, "", o).status, 0);
    if (change) dir.write("survey.pos", change(dir.read("survey.pos")));
    std::map<long, std::array<int, 4>> stamps;
    for (long n = 0; n < traces; ++n) {
        long c = 3613000 + n * every;
        stamps[n] = {static_cast<int>(c / 360000), static_cast<int>(c / 6000 % 60), static_cast<int>(c / 100 % 60),
                     static_cast<int>(c % 100)};
    }
    dir.write("survey.bin", radar_file(512, traces, stamps));
    std::string lay;
    for (int i = 1; i <= 10; ++i) lay += "preamble\r\n";
    lay += "Layer id,trac,twt(ns),amp,\r\n";
    for (long n = 0; n < traces; ++n) lay += std::to_string(n + 1) + ",L1," + std::to_string(n) + ",10.5,\r\n";
    dir.write("survey.lay", lay);
    ASSERT_EQ(run_program(native_converter_path(), dir.dir, "survey\nsurvey\nsurvey\n16.7\n1\n512\n").status, 0);
}

// A GPS log that laygps-pos made from a receiver's log bridges an outage of 30 s: with the
// receiver's log beside it, the picks in the span are found in the gap; without it, as before.
TEST(Mappa, BridgedSpansFoundInTheReceiversLog) {
    TempDir dir;
    std::string nmea;
    for (int k = 0; k <= 300; ++k) {
        if (k > 180 && k < 210) continue;  // the receiver's outage, 10:03:00 to 10:03:30
        int t = 36000 + k;
        char when[24];
        std::snprintf(when, sizeof when, "%02d%02d%02d.00", t / 3600, t / 60 % 60, t % 60);
        nmea += gga_rmc(when, 45 + k * 1e-5, 9 + k * 2e-5 + 1e-4 * std::sin(k / 20.0));
    }
    survey_from_receivers_log(dir, nmea, 300, 50);  // every half second
    if (HasFatalFailure()) return;
    RunResult r = mappa(dir, {"survey", "survey"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("registro del ricevitore: 272 posizioni da rover.nmea\n"), std::string::npos) << r.out;
    std::string g = dir.read("survey.geojson");
    EXPECT_NE(g.find("{\"tipo\":\"lacuna\",\"inizio\":\"10:03:00\",\"fine\":\"10:03:30\",\"secondi\":30.0,\"righe\":59,"
                     "\"registro\":\"rover.nmea\","),
              std::string::npos)
        << g.substr(0, 2000);
    EXPECT_EQ(occurrences(g, "\"controllo\":\"lacuna\""), 59u);
    // The span's length as laygps-pos's report gives it.
    EXPECT_NE(dir.read("survey-pos.txt").find("al 12/05/2024 10:03:30 (30 s)"), std::string::npos);
    EXPECT_NE(g.find("dalle 10:03:00 alle 10:03:30 (30 s), colmata con una retta"), std::string::npos) << g.substr(0, 2000);
    EXPECT_NE(dir.read("survey.html").find("lacune dal registro del ricevitore rover.nmea"), std::string::npos);
    EXPECT_NE(dir.read("survey.html").find(", fuso UTM 32N"), std::string::npos) << "the zone of the log's header";
    // The receiver's log in place of the GPS log: the same span, and nothing else against the picks.
    r = mappa(dir, {"survey", "rover.nmea"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("registro del ricevitore: 272 posizioni da rover.nmea\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("registro GPS"), std::string::npos) << r.out;
    g = dir.read("survey.geojson");
    EXPECT_NE(g.find("\"secondi\":30.0,\"righe\":59,\"registro\":\"rover.nmea\","), std::string::npos) << g.substr(0, 2000);
    EXPECT_NE(g.find("{\"tipo\":\"parziale\",\"registro\":\"rover.nmea\","), std::string::npos);
    EXPECT_EQ(occurrences(g, "\"controllo\":\"lacuna\""), 59u);
    EXPECT_EQ(occurrences(g, "\"controllo\":\""), 59u) << "the picks outside the outage are where the receiver was";
    EXPECT_NE(dir.read("survey.html").find("dal registro del ricevitore rover.nmea, senza il registro GPS"), std::string::npos);
    ::unlink(dir.path("rover.nmea").c_str());
    r = mappa(dir, {"survey", "survey"});
    EXPECT_EQ(r.out.find("registro del ricevitore"), std::string::npos);
    EXPECT_EQ(occurrences(dir.read("survey.geojson"), "\"controllo\":\"lacuna\""), 0u) << "the span bridged looks measured";
}

// The receiver's own fixes are the truth where the GPS log was made from them: a 10 Hz log of a
// vehicle on a tight circle, which the GPS log's records at whole seconds cut across by up to
// about 2 m, puts most picks away from where the receiver was; the GPS log alone cannot tell.
TEST(Mappa, PicksCheckedAgainstTheReceiversFixes) {
    TempDir dir;
    std::string nmea;
    for (int k = 0; k <= 1800; ++k) {
        const double t = 36000 + k / 10.0, a = 20 * (t - 36000) / 30;  // 20 m/s on a circle of 30 m
        const double lat = 45 + 30 * std::sin(a) / 111195, lon = 9 + 30 * std::cos(a) / (111195 * 0.7071067811865476);
        const int s = static_cast<int>(t);
        char when[24];
        std::snprintf(when, sizeof when, "%02d%02d%02d.%d0", s / 3600, s / 60 % 60, s % 60, k % 10);
        nmea += gga_rmc(when, lat, lon);
    }
    survey_from_receivers_log(dir, nmea, 200, 33);  // every 0.33 s
    if (HasFatalFailure()) return;
    ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
    std::string g = dir.read("survey.geojson");
    size_t at = g.find("{\"tipo\":\"scarti\",\"righe\":");
    ASSERT_NE(at, std::string::npos) << g.substr(0, 1500);
    EXPECT_GT(std::strtol(g.c_str() + at + 25, nullptr, 10), 100);
    double most = std::strtod(g.c_str() + g.find("\"massimo_m\":", at) + 12, nullptr);
    EXPECT_GT(most, 1.0);
    EXPECT_LT(most, 2.5);
    EXPECT_NE(g.find("\"registro\":\"rover.nmea\"", at), std::string::npos) << "the findings name the truth";
    // The receiver's log in place of the GPS log finds the same picks away from it.
    ASSERT_EQ(mappa(dir, {"survey", "rover.nmea"}).status, 0);
    std::string alone = dir.read("survey.geojson");
    const size_t there = alone.find("{\"tipo\":\"scarti\",\"righe\":");
    ASSERT_NE(there, std::string::npos) << alone.substr(0, 1500);
    EXPECT_EQ(g.substr(at, g.find('}', at) - at), alone.substr(there, alone.find('}', there) - there));
    ::unlink(dir.path("rover.nmea").c_str());
    ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
    EXPECT_EQ(dir.read("survey.geojson").find("\"tipo\":\"scarti\""), std::string::npos) << "the GPS log alone";
}

// Damaged and hostile inputs end well: an extent of 1e308 is drawn and the run ends, a table of
// two fields keeps its own match log, a match log cut short is another's, names and XML hold for
// any bytes, findings of a kind are capped, and whatever stands at a temporary file's name is left
// alone.
TEST(Mappa, DamagedInputsEndWell) {
    const std::string h = kHeader + "\r\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> args;
        int status;
        std::vector<std::pair<std::string, std::string>> found;  // file ("" for the console) and text
        std::vector<std::pair<std::string, std::string>> absent;
    };
    std::string many_outages = "h\n", many_layers = h, long_header = "", many_picks = h;
    for (int t = 36000; t < 36000 + 9000; t += 10)
        if (t % 60 < 30)  // three records, then an outage of 40 s: 150 of them
            many_outages += "45.0,9.0,500000," + std::to_string(5000000 + t - 36000) + ",100,12/5/2024," +
                            std::to_string(t / 3600) + ":" + std::to_string(t / 60 % 60) + ":" + std::to_string(t % 60) + "\n";
    for (int k = 0; k < 300; ++k) many_picks += on_track(k + 1, 36000 + k * 30 + 5);
    for (int k = 0; k < 1002; ++k) {
        std::string line = on_track(k + 1, 36000 + k * 0.01);
        many_layers += line.replace(line.find(",L1,"), 4, ",S" + std::to_string(k) + ",");
    }
    for (int k = 0; k < 20000; ++k) long_header += "n" + std::to_string(k) + ",";
    std::string two_fields = "1,L1," + on_track(1, 36001).substr(on_track(1, 36001).find(",10,0,1,") + 1);
    std::string noncharacters = on_track(1, 36001);
    noncharacters.replace(noncharacters.find(",L1,"), 4, ",L\xef\xbf\xbe\xef\xbf\xbf,");
    const Case cases[] = {
        {"an extent of 1e308",
         {{"s.out", h + "1,L1,0,1,10,54,0,0,1e308,0, 45.0, 9.0, 121.2,0\n2,L1,1,1,10,54,5,0,-1e308,0, 45.0, 9.0, 121.2,1\n"},
          {"p.pos", "h\n45,9,1e308,0,1,1/1/2024,10:54:00\n45,9,-1e308,0,1,1/1/2024,10:54:10\n"}},
         {"s", "p"}, 0, {{"s.html", "</html>"}}, {}},
        {"a table of two fields and its own log",
         {{"s.out", h + two_fields},
          {"s.log", " 0 10  0  1  0 =10  0  1     45.000      9.000      0.000     45.000      9.000 \r\n"}},
         {"s"}, 0, {}, {{"s.geojson", "registroestraneo"}, {"", "non corrisponde"}}},
        {"a match log cut short", {{"s.out", h + on_track(1, 36001) + on_track(2, 36002)}, {"s.log", " 1 10  0  1  0 ="}},
         {"s"}, 0, {{"s.geojson", "{\"tipo\":\"registroestraneo\",\"riga\":1,"}}, {{"s.geojson", "interrotta"}}},
        {"U+FFFE and U+FFFF in a layer's name", {{"s.out", h + noncharacters}}, {"s"}, 0, {},
         {{"s.kml", "\xef\xbf\xbe"}, {"s.kml", "\xef\xbf\xbf"}, {"s.html", "\xef\xbf\xbe"}, {"s.html", "\xef\xbf\xbf"}}},
        {"a header name campo2", {{"s.out", "a,campo2,b,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n" + on_track(1, 36001)}},
         {"s"}, 0, {{"s.geojson", "\"campo1\":1,\"campo2\":\"L1\",\"campo3\":1,\"campo4\":11.25,"}}, {}},
        {"a header of 20,000 names", {{"s.out", long_header + "ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n" + on_track(1, 36001)}},
         {"s"}, 0, {{"s.geojson", "\"campo4\":11.25,"}}, {}},
        {"an outage every 30 s", {{"s.out", many_picks}, {"s.pos", many_outages}}, {"s", "s"}, 0,
         {{"s.geojson", "{\"tipo\":\"altre\",\"di\":\"lacuna\",\"numero\":"}, {"s.html", "e altre "},
          {"s-controlli.csv", "\r\nlacuna,"}},
         {}},
        {"1,002 layers", {{"s.out", many_layers}}, {"s"}, 0, {{"s.kml", "<name>1001 S1000</name>"}, {"s.kml", "<name>1002 S1001</name>"}}, {}},
        {"a folder for the GPS log", {{"s.out", h + on_track(1, 36001)}}, {"s", "d"}, 0,
         {{"", "registro GPS d.pos: non \xc3\xa8 un file che si possa leggere\n"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
        ::mkdir(dir.path("d.pos").c_str(), 0755);
        RunResult r = mappa(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const auto& [file, text] : c.found)
            EXPECT_NE((file.empty() ? r.out + r.err : dir.read(file)).find(text), std::string::npos) << file << ": " << text;
        for (const auto& [file, text] : c.absent)
            EXPECT_EQ((file.empty() ? r.out + r.err : dir.read(file)).find(text), std::string::npos) << file << ": " << text;
        for (const char* part : {"s.geojson.part", "s.kml.part", "s.html.part", "s-controlli.csv.part"})
            EXPECT_FALSE(dir.exists(part)) << part;
    }
    // Findings of a kind: at most 100 in the GeoJSON, every one in the CSV.
    TempDir dir;
    dir.write("s.out", many_picks);
    dir.write("s.pos", many_outages);
    ASSERT_EQ(mappa(dir, {"s", "s"}).status, 0);
    const std::string g = dir.read("s.geojson");
    EXPECT_EQ(occurrences(g, "{\"tipo\":\"lacuna\""), 100u);
    EXPECT_NE(g.find("{\"tipo\":\"altre\",\"di\":\"lacuna\",\"numero\":49,"), std::string::npos);
    EXPECT_EQ(occurrences(dir.read("s-controlli.csv"), "\r\nlacuna,"), 149u);
}

// A link, a named pipe or a folder at a temporary file's name is never followed, opened or
// removed: the run says so and replaces nothing.
TEST(Mappa, WhatStandsAtATemporaryNameIsLeftAlone) {
    TempDir dir;
    dir.write("t.out", kOut);
    dir.write("target", "precious");
    ASSERT_EQ(::symlink(dir.path("target").c_str(), dir.path("t.html.part").c_str()), 0);
    RunResult r = mappa(dir, {"t"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("t.html.part"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("target"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("t.html.part")));
    EXPECT_FALSE(dir.exists("t.geojson"));
    ::unlink(dir.path("t.html.part").c_str());
    ASSERT_EQ(::mkfifo(dir.path("t.kml.part").c_str(), 0644), 0);
    r = mappa(dir, {"t"});  // never waits on the pipe
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path("t.kml.part")));
    ::unlink(dir.path("t.kml.part").c_str());
    dir.write("t.kml.part", "stale");  // a plain file left by a run that was killed: replaced
    EXPECT_EQ(mappa(dir, {"t"}).status, 0);
    EXPECT_FALSE(dir.exists("t.kml.part"));
}

// Ctrl-C, a termination request and a hang-up stop the run at once, wherever it is: no temporary
// file left, nothing replaced, the status of an interruption.
TEST(Mappa, SignalsStopTheRun) {
    TempDir dir;
    std::string out = kHeader + "\r\n";
    for (int i = 0; i < 300000; ++i) out += out_line(i + 1, 10, 54, i % 60, i * 0.01);
    dir.write("m.out", out);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        dir.write("m.geojson", "old");
        RunOptions o;
        o.args = {"m"};
        o.signal = sig;
        o.signal_when = "m.geojson.part";
        RunResult r = run_program(mappa_program(), dir.dir, "", o);
        EXPECT_EQ(r.status, 255) << r.err;
        EXPECT_EQ(dir.read("m.geojson"), "old");
        for (const char* part : {"m.geojson.part", "m.kml.part", "m.html.part", "m-controlli.csv.part", "m-controlli.csvt.part"})
            EXPECT_FALSE(dir.exists(part)) << part;
    }
}

// The arguments: --help, unknown options, "--" before a name that begins with "-", and names with
// the quotes and blanks that a dropped file brings.
TEST(Mappa, ArgumentsAndQuotedNames) {
    TempDir dir;
    dir.write("-t.out", kOut);
    dir.write("t.out", kOut);
    RunResult r = mappa(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("uso: laygps-mappa [OPZIONI] [--] STRATI [POS [BIN]]\n", 0), 0u) << r.out;
    EXPECT_EQ(mappa(dir, {"-h"}).status, 0);
    r = mappa(dir, {"-x", "t"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("uso: laygps-mappa"), std::string::npos);
    EXPECT_EQ(mappa(dir, {"--", "-t"}).status, 0);
    EXPECT_TRUE(dir.exists("-t.geojson"));
    r = mappa(dir, {" \"t.out\" "});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_program(mappa_program(), dir.dir, "\"t.out\"  \n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("scritti t.geojson, t.kml, t-controlli.csv, t-controlli.csvt, t-punti.csv, t-punti.csvt e t.html"), std::string::npos) << r.out;
}

// All the files or none: when one cannot be written, no file is replaced and no temporary file is
// left.
TEST(Mappa, AllFilesOrNone) {
    TempDir dir;
    dir.write("t.out", kOut);
    dir.write("t.geojson", "old");
    dir.write("t.kml", "old");
    ::mkdir(dir.path("t.html.part").c_str(), 0755);  // the page's temporary file cannot be made
    RunResult r = mappa(dir, {"t"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Al posto del file temporaneo t.html.part c'\xc3\xa8 una cartella, un collegamento o un dispositivo: "
                     "lasciato com'\xc3\xa8\nnessun file sostituito\n");
    EXPECT_EQ(dir.read("t.geojson"), "old");
    EXPECT_EQ(dir.read("t.kml"), "old");
    EXPECT_FALSE(dir.exists("t.geojson.part"));
    EXPECT_FALSE(dir.exists("t.kml.part"));
    EXPECT_FALSE(dir.exists("t.html"));
}

// Out of memory, one message and status 1, never a signal; with room enough, the whole files.
TEST(Mappa, LittleMemoryNeverAborts) {
    if (LAYGPS_SANITIZED) GTEST_SKIP() << "a sanitizer build cannot start under an address-space limit";
    TempDir dir;
    std::string out = kHeader + "\r\n";
    for (int i = 0; i < 400000; ++i) out += out_line(i + 1, 10, 54, i % 60, i * 0.01);
    dir.write("m.out", out);
    for (long limit : {24l << 20, 40l << 20, 64l << 20, 1l << 30}) {
        SCOPED_TRACE(limit);
        RunOptions o;
        o.args = {"m"};
        o.address_space_limit = limit;
        RunResult r = run_program(LAYGPS_MAPPA_BIN, dir.dir, "", o);
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err;
        if (r.status == 1) {
            EXPECT_EQ(r.err, "Memoria insufficiente\n");
            EXPECT_FALSE(dir.exists("m.geojson.part"));
        } else {
            EXPECT_EQ(occurrences(dir.read("m.geojson"), "\"type\":\"Point\""), 400000u);
        }
        if (limit == 1l << 30) {
            EXPECT_EQ(r.status, 0);
        }
    }
}

// The manual's promise, in address space, which counts every block as it is taken: a table of short
// lines (300,000 of 58 bytes) is mapped within twice its size plus 32 MiB, its picks held in one
// block of their size rather than grown by copying into one twice as large.
TEST(Mappa, ShortLinesWithinTwiceTheTablePlus32MiB) {
    if (LAYGPS_SANITIZED) GTEST_SKIP() << "a sanitizer build cannot start under an address-space limit";
    TempDir dir;
    std::string out = kHeader + "\r\n";
    for (int i = 0; i < 300000; ++i) {
        const int c = 3600000 + i * 5;  // hundredths of the day, a trace every 0.05 s
        char line[100];
        std::snprintf(line, sizeof line, "%d,L,%d,1,%d,%d,%d,%d,%d.0,%d.0,45.%d,9.%d,1.0,%d.0\r\n", i % 9, i, c / 360000,
                      c / 6000 % 60, c / 100 % 60, c % 100, i % 1000, i % 777, 100 + i % 900, 100 + i % 897, i % 100);
        out += line;
    }
    dir.write("m.out", out);
    RunOptions o;
    o.args = {"m"};
    o.address_space_limit = static_cast<long>(2 * out.size()) + (32l << 20);
    RunResult r = run_program(LAYGPS_MAPPA_BIN, dir.dir, "", o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(occurrences(dir.read("m.geojson"), "\"type\":\"Point\""), 300000u);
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
    EXPECT_NE(page.find("Disegnate 10001 righe su 20001, una ogni tante per strato, e in pi\xc3\xb9 fino a 2000 dubbie."), std::string::npos);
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
    EXPECT_NE(dom.out.find(">twt(ns)</text>"), std::string::npos);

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

// What headless Chromium measures on the plan of a page, at a window 800 px wide: a script put at
// the end of the page writes into it, before the DOM is dumped, the window's width and the counts
// of marks and texts, then one line for each fault: a mark (pick or ring) outside the frame, a
// text under 10 px or cut off by the picture's edge, "inizio" or "fine" outside the frame or over
// a mark, two texts over each other, a frame much wider or higher than the picks and the stretch
// of the track it holds.
const char* const kPlanMeasures = R"(<script>
(function () {
  var plan = document.getElementById('pianta'), out = [], e = 0.5;
  var svg = plan.getBoundingClientRect(), frame = plan.querySelector('rect[stroke="#ddd"]').getBoundingClientRect();
  function within(b, f) { return b.left >= f.left - e && b.right <= f.right + e && b.top >= f.top - e && b.bottom <= f.bottom + e; }
  function meet(a, b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; }
  function where(b) { return Math.round(b.left) + ',' + Math.round(b.top) + ' ' + Math.round(b.width) + 'x' + Math.round(b.height); }
  var marks = [], all = {left: 1e9, top: 1e9, right: -1e9, bottom: -1e9};
  plan.querySelectorAll('circle').forEach(function (c) {
    var b = c.getBoundingClientRect();
    marks.push(b);
    all.left = Math.min(all.left, b.left); all.right = Math.max(all.right, b.right);
    all.top = Math.min(all.top, b.top); all.bottom = Math.max(all.bottom, b.bottom);
    if (!within(b, frame)) out.push('cerchio fuori dal riquadro ' + where(frame) + ': ' + where(b));
  });
  plan.querySelectorAll('polyline').forEach(function (line) {
    var m = line.getScreenCTM();
    for (var k = 0; k < line.points.numberOfItems; ++k) {
      var q = line.points.getItem(k).matrixTransform(m);
      if (q.x < frame.left || q.x > frame.right || q.y < frame.top || q.y > frame.bottom) continue;
      all.left = Math.min(all.left, q.x); all.right = Math.max(all.right, q.x);
      all.top = Math.min(all.top, q.y); all.bottom = Math.max(all.bottom, q.y);
    }
  });
  var texts = Array.prototype.slice.call(plan.querySelectorAll('text'));
  texts.forEach(function (t) {
    var px = parseFloat(getComputedStyle(t).fontSize) * t.getScreenCTM().a;
    if (!(px >= 10)) out.push(t.textContent + ': ' + px.toFixed(1) + ' px');
    if (!within(t.getBoundingClientRect(), svg)) out.push(t.textContent + ': tagliato ' + where(t.getBoundingClientRect()));
  });
  var ends = plan.querySelectorAll('#estremi text');
  ends.forEach(function (t) {
    var b = t.getBoundingClientRect(), covered = marks.filter(function (m) { return meet(b, m); }).length;
    if (!within(b, frame)) out.push(t.textContent + ': fuori dal riquadro ' + where(frame) + ': ' + where(b));
    if (covered) out.push(t.textContent + ': sopra ' + covered + ' cerchi');
  });
  for (var i = 0; i < texts.length; ++i)
    for (var j = i + 1; j < texts.length; ++j)
      if (meet(texts[i].getBoundingClientRect(), texts[j].getBoundingClientRect()))
        out.push(texts[i].textContent + ' sopra ' + texts[j].textContent);
  if (marks.length && frame.width - (all.right - all.left) > svg.width / 4 && frame.width > svg.width / 5)
    out.push('riquadro largo ' + Math.round(frame.width) + ' per una pianta larga ' + Math.round(all.right - all.left));
  if (marks.length && frame.height - (all.bottom - all.top) > svg.width / 4 && frame.height > svg.width / 5)
    out.push('riquadro alto ' + Math.round(frame.height) + ' per una pianta alta ' + Math.round(all.bottom - all.top));
  out.unshift('finestra ' + innerWidth + ', cerchi ' + marks.length + ', scritte ' + texts.length + ', estremi ' + ends.length);
  var pre = document.createElement('pre');
  pre.id = 'misure';
  pre.textContent = out.join('\n');
  document.body.appendChild(pre);
})();
</script>
)";

// A survey walked at 1 m/s through corners (metres east and north of 500000, 5000000) from 10:00:00,
// a pick every second: its table, and its GPS log at 1 Hz from ten seconds before to ten after.
void write_walk(const TempDir& dir, const std::vector<std::pair<double, double>>& corners) {
    std::vector<double> along = {0};
    for (size_t i = 1; i < corners.size(); ++i)
        along.push_back(along.back() + std::hypot(corners[i].first - corners[i - 1].first, corners[i].second - corners[i - 1].second));
    auto place = [&](double d, double& x, double& y) {
        d = std::clamp(d, 0.0, along.back());
        size_t i = 1;
        while (i + 1 < along.size() && along[i] < d) ++i;
        double w = (d - along[i - 1]) / std::max(along[i] - along[i - 1], 1e-9);
        x = 500000 + corners[i - 1].first + (corners[i].first - corners[i - 1].first) * w;
        y = 5000000 + corners[i - 1].second + (corners[i].second - corners[i - 1].second) * w;
    };
    std::string pos = "header\n", out = kHeader + "\r\n";
    const int seconds = static_cast<int>(along.back());
    for (int k = -10; k <= seconds + 10; ++k) {
        double x, y, t = 36000 + k;
        place(k, x, y);
        const double lat = 45 + (y - 5000000) / 111195.0, lon = 9 + (x - 500000) / 78626.0;
        char line[200];
        std::snprintf(line, sizeof line, "%.9f,%.9f,%.3f,%.3f,120.0,12/5/2024,%d:%d:%d\n", lat, lon, x, y, static_cast<int>(t) / 3600,
                      static_cast<int>(t) / 60 % 60, static_cast<int>(t) % 60);
        pos += line;
        if (k >= 0 && k <= seconds) out += table_line(k + 1, "L1", t, x, y, lat, lon);
    }
    dir.write("survey.pos", pos);
    dir.write("survey.out", out);
}

// A survey of survey_gen's, converted as tools/test-windows.sh converts them.
void write_generated(const TempDir& dir, long lines, long fixes, uint64_t seed, bool messy) {
    SurveyPlan plan;
    plan.lines = lines;
    plan.fixes = fixes;
    plan.seed = seed;
    plan.messy = messy;
    ASSERT_TRUE(write_survey(dir.dir, plan));
    ASSERT_EQ(run_program(native_converter_path(), dir.dir, survey_answers(plan, 1)).status, 0);
}

// The plan at a window 800 px wide, as headless Chromium draws it: every pick and ring inside the
// frame, "inizio" and "fine" inside it and over no pick, no text under 10 px, cut off or over
// another, and a frame that fits the picks, on the demo and on long, short, straight, turning and
// closed tracks.
TEST(Mappa, ChromiumFindsThePlanFits) {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "no chromium (apt-get install chromium)";
    struct Case {
        const char* name;
        void (*make)(const TempDir&);
    };
    const Case cases[] = {
        {"demo",
         [](const TempDir& dir) {
             for (const char* f : {"survey.bin", "survey.lay", "survey.pos"})
                 std::filesystem::copy_file(std::string(LAYGPS_DEMO) + "/" + f, dir.path(f));
             ASSERT_EQ(run_program(native_converter_path(), dir.dir, "survey\nsurvey\nsurvey\n16.7\n10\n512\n").status, 0);
         }},
        {"generated, long", [](const TempDir& dir) { write_generated(dir, 400, 3000, 1, false); }},
        {"generated, short", [](const TempDir& dir) { write_generated(dir, 40, 140, 1, false); }},
        {"generated, messy", [](const TempDir& dir) { write_generated(dir, 400, 900, 1, true); }},
        {"there and back", [](const TempDir& dir) { write_walk(dir, {{0, 0}, {100, 0}, {100, 4}, {0, 4}}); }},
        {"round to the start", [](const TempDir& dir) { write_walk(dir, {{0, 0}, {60, 0}, {60, 60}, {0, 60}, {0, 0}}); }},
        {"east", [](const TempDir& dir) { write_walk(dir, {{0, 0}, {400, 0}}); }},
        {"north", [](const TempDir& dir) { write_walk(dir, {{0, 0}, {0, 400}}); }},
        {"a few metres", [](const TempDir& dir) { write_walk(dir, {{0, 0}, {3, 2}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
        std::string page = dir.read("survey.html");
        ASSERT_NE(page.find("</body>"), std::string::npos);
        dir.write("misure.html", page.insert(page.find("</body>"), kPlanMeasures));
        RunOptions dump;
        dump.args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--user-data-dir=" + dir.path("profile"),
                     "--window-size=800,1000", "--run-all-compositor-stages-before-draw", "--virtual-time-budget=5000"};
        if (::geteuid() == 0) dump.args.push_back("--no-sandbox");  // Chromium does not start as root without it
        dump.args.insert(dump.args.end(), {"--dump-dom", "file://" + dir.path("misure.html")});
        RunResult dom = run_program("/usr/bin/chromium", dir.dir, "", dump);
        ASSERT_EQ(dom.status, 0) << dom.err;
        size_t from = dom.out.find("<pre id=\"misure\">");
        ASSERT_NE(from, std::string::npos) << "the script wrote no measures";
        from += 17;
        std::string measures = dom.out.substr(from, dom.out.find("</pre>", from) - from);
        std::string counts = measures.substr(0, measures.find('\n'));
        EXPECT_EQ(counts.rfind("finestra 800, cerchi ", 0), 0u) << counts;
        EXPECT_EQ(counts.find(", cerchi 0,"), std::string::npos) << counts;
        EXPECT_EQ(counts.find(", estremi 0"), std::string::npos) << counts;
        const std::string faults = measures.substr(counts.size());
        EXPECT_TRUE(faults.empty()) << counts << ", faults of the plan:" << faults;
    }
}

// A logger that appends every recording to one file: two days at the same hours, the second's
// track a kilometre east. The converter takes the first day that has the minute it searches, and
// the check, which follows it, says that the picks' time fits both days; a GPS log of the second
// day alone, as laygps-pos --giorno writes it, names the day and puts the picks there.
std::string two_days_record(int day, int t, bool nmea) {
    const double x = field_x(t) + (day == 13 ? 1000 : 0), y = field_y(t);
    const double lat = 45 + (y - 5000000) / 111195.0, lon = 9 + (x - 500000) / 78626.0;
    char line[200];
    if (nmea) {
        std::snprintf(line, sizeof line, "%02d%02d%02d.00", t / 3600, t / 60 % 60, t % 60);
        return gga_rmc(line, lat, lon, day == 12 ? "120524" : "130524");
    }
    std::snprintf(line, sizeof line, "%.9f,%.9f,%.3f,%.3f,100.00,%02d/05/2024,%d:%02d:%02d\n", lat, lon, x, y, day, t / 3600,
                  t / 60 % 60, t % 60);
    return line;
}

TEST(Mappa, ALogOfTwoDaysAtTheSameHours) {
    std::string both = "latitudine,longitudine,est,nord,quota,data,ora\n", nmea;
    std::string second = kOurs + "giorno 13/05/2024;sorgente rover.nmea\n";
    for (int day : {12, 13})
        for (int t = 36000; t <= 36600; ++t) {
            both += two_days_record(day, t, false);
            nmea += two_days_record(day, t, true);
            if (day == 13) second += two_days_record(day, t, false);
        }
    struct Case {
        const char* name;
        std::string pos;
        std::vector<std::string> args;
        std::vector<std::string> found, absent;
        const char* page;
    };
    const Case cases[] = {
        {"both days, the GPS log", both, {"survey", "survey"},
         {"\"controlli\":[\n{\"tipo\":\"giorni\",\"righe\":300,\"giorni\":\"12/05/2024, 13/05/2024\",",
          "la conversione prende il primo giorno che ha il minuto cercato, il 12/05/2024,",
          "\"consiglio\":\"Rifare il registro GPS con laygps-pos --giorno GG/MM/AAAA", "\"xutm\":500240.000,"},
         {}, "del 12/5/2024"},
        {"both days, the receiver's log in place", both, {"survey", "rover.nmea"},
         {"{\"tipo\":\"giorni\",\"righe\":300,\"giorni\":\"12/05/2024, 13/05/2024\",\"registro\":\"rover.nmea\","},
         {"\"controllo\":\""}, "del 12/5/2024"},
        // The second day alone, checked against the receiver's fixes of both days: on the 13th.
        {"the day kept with --giorno", second, {"survey", "survey"}, {"\"controlli\":[],", "\"xutm\":501240.000,"},
         {"\"controllo\":\""}, "del 13/5/2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FieldSurvey f;
        f.pos = c.pos;
        write_field_survey(dir, f);
        dir.write("rover.nmea", nmea);
        RunResult r = mappa(dir, c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string g = dir.read("survey.geojson");
        for (const std::string& t : c.found) EXPECT_NE(g.find(t), std::string::npos) << t << "\n" << g.substr(0, 1500);
        for (const std::string& t : c.absent) EXPECT_EQ(g.find(t), std::string::npos) << t;
        const std::string page = dir.read("survey.html");
        EXPECT_NE(page.find(c.page), std::string::npos) << c.page;
        EXPECT_EQ(page.find("Nessun problema") == std::string::npos, g.find("\"controlli\":[]") == std::string::npos)
            << "a survey whose days are in doubt is never called clean";
    }
}

// A lead-in in a GPS log of laygps-pos (as --radar writes it when trace 0 lies before the first
// fix): a record at every second from the converter's start minute to the first fix, at that fix's
// position, and the span in the header. The survey converts, and its picks there are lacuna, with
// the receiver's log beside the GPS log or without it.
// The header of a GPS log of laygps-pos (its lines end in CR LF), read, changed and written again.
std::string with_header(const std::string& pos, void (*change)(PosHeader& h)) {
    const size_t end = pos.find("\r\n");
    PosHeader h = pos_header_of(pos.substr(0, end));
    change(h);
    return pos_header_text(h) + pos.substr(end);
}

std::string with_lead_in(const std::string& pos) {
    const size_t first = pos.find('\n') + 1, first_end = pos.find('\n', first) + 1;
    const std::string record = pos.substr(first, first_end - first);  // the first fix's, at 10:02:40
    std::string lead;
    for (int t = 36000; t < 36160; ++t) {
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d\r\n", t / 3600, t / 60 % 60, t % 60);
        lead += record.substr(0, record.rfind(',') + 1) + clock;
    }
    return with_header(pos.substr(0, first) + lead + pos.substr(first),
                       [](PosHeader& h) { h.lead_in = "10:00:00-10:02:39"; });
}

TEST(Mappa, TheLeadInIsNoMeasuredPosition) {
    TempDir dir;
    std::string nmea;
    for (int t = 36160; t <= 36400; ++t) {  // from 10:02:40, 30 s after trace 0
        char when[24];
        std::snprintf(when, sizeof when, "%02d%02d%02d.00", t / 3600, t / 60 % 60, t % 60);
        nmea += gga_rmc(when, 45 + (t - 36160) * 1e-5, 9 + (t - 36160) * 2e-5);
    }
    survey_from_receivers_log(dir, nmea, 300, 50, {}, with_lead_in);
    if (HasFatalFailure()) return;
    EXPECT_NE(dir.read("survey.out").find("\r\n1,L1,0,10.5,10,2,10,0,"), std::string::npos) << "trace 0 converted";
    for (bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "with the receiver's log" : "without it");
        if (!beside) ::unlink(dir.path("rover.nmea").c_str());
        RunResult r = mappa(dir, {"survey", "survey"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("registro del ricevitore") != std::string::npos, beside) << r.out;
        const std::string g = dir.read("survey.geojson");
        EXPECT_NE(g.find("{\"tipo\":\"lacuna\",\"inizio\":\"10:00:00\",\"fine\":\"10:02:39\",\"secondi\":159.0,\"righe\":60,"
                         "\"avvio\":true,\"testo\":\"Avvio del registro GPS dalle 10:00:00 alle 10:02:39 (2 min 39 s):"),
                  std::string::npos)
            << g.substr(0, 1500);
        EXPECT_EQ(occurrences(g, "\"controllo\":\"lacuna\""), 60u) << "traces 0 to 59, 10:02:10.00 to 10:02:39.50";
        EXPECT_EQ(occurrences(g, "\"controllo\":\""), 60u);
    }
}

// Each coordinate within two float steps of its own value: at 140 degrees east a longitude's
// steps are 1.5e-5 degrees, 1.7 m of latitude, which once let a latitude 2 m off through; a
// latitude's own steps are 4 times finer. (A longitude there cannot be told to better than its
// own steps: 2 of them are 2.8 m.)
TEST(Mappa, EachCoordinateWithinItsOwnFloatSteps) {
    TempDir dir;
    auto lat = [](double t) { return 35.68 + 1e-5 * (t - 36000); };
    auto lon = [](double t) { return 139.76 + 1e-5 * (t - 36000); };
    std::string pos = "header\n";
    for (int t = 36000; t <= 36060; ++t) {
        char line[200];
        std::snprintf(line, sizeof line, "%.9f,%.9f,0,0,40.0,12/5/2024,%d:%d:%d\n", lat(t), lon(t), t / 3600, t / 60 % 60, t % 60);
        pos += line;
    }
    dir.write("j.pos", pos);
    const struct { double north, east; const char* check; } picks[] = {
        {0, 0, "null"}, {0.5, 0, "null"}, {2, 0, "\"scarto\""}, {-2, 0, "\"scarto\""}, {0, 2, "null"}, {0, 4, "\"scarto\""},
    };
    const double metres = 111195, across = 0.8122;  // metres in a degree of latitude; the cosine of 35.68 degrees
    std::string out = kHeader + "\r\n";
    for (int k = 0; k < 6; ++k) {
        const double t = 36010.5 + 5 * k;
        out += table_line(k + 1, "L1", t, 0, 0, lat(t) + picks[k].north / metres, lon(t) + picks[k].east / (metres * across));
    }
    dir.write("j.out", out);
    ASSERT_EQ(mappa(dir, {"j", "j"}).status, 0);
    const std::string g = dir.read("j.geojson");
    size_t at = 0;
    for (const auto& p : picks) {
        at = g.find("\"controllo\":", at) + 12;
        EXPECT_EQ(g.substr(at, g.find(',', at) - at), p.check) << p.north << " m north, " << p.east << " m east";
    }
}

// An RTK solution named .pos, as its post-processing software names it, given in place of the GPS
// log: read by its content as a receiver's log, and every pick checked against its fixes.
TEST(Mappa, AReceiversLogNamedPosIsReadAsOne) {
    TempDir dir;
    std::string rtk = "%  UTC                   latitude(deg) longitude(deg)  height(m)   Q  ns\n";
    for (int k = 0; k <= 300; ++k) {
        const int t = 36000 + k;
        char line[160];
        std::snprintf(line, sizeof line, "2024/05/12 %02d:%02d:%02d.000   %.9f   %.9f   100.0000   1   9\n", t / 3600,
                      t / 60 % 60, t % 60, 45 + k * 1e-5, 9 + k * 2e-5);
        rtk += line;
    }
    survey_from_receivers_log(dir, rtk, 200, 50, {}, nullptr, "rover.pos");
    if (HasFatalFailure()) return;
    for (const char* given : {"rover", "rover.pos"}) {
        SCOPED_TRACE(given);
        RunResult r = mappa(dir, {"survey", given});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("registro del ricevitore: 301 posizioni da rover.pos\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("registro GPS"), std::string::npos) << r.out;
        const std::string g = dir.read("survey.geojson");
        EXPECT_NE(g.find("\"controlli\":[\n{\"tipo\":\"parziale\",\"registro\":\"rover.pos\","), std::string::npos) << g.substr(0, 800);
        EXPECT_EQ(occurrences(g, "\"controllo\":null"), 200u) << "every pick where the receiver was";
    }
}

// A receiver's log without dates of its own (GGA alone), dated with laygps-pos --data: the GPS
// log's header records the day, and the map reads the receiver's log beside it on that day, so
// that the span the GPS log bridged is found in it.
std::string with_date(const std::string& pos) {
    return with_header(pos, [](PosHeader& h) { h.date = "12/05/2024"; });  // as laygps-pos writes --data's day
}

TEST(Mappa, TheHeadersDateReadsAReceiversLogWithoutDates) {
    TempDir dir;
    std::string nmea;
    for (int k = 0; k <= 300; ++k) {
        if (k > 180 && k < 210) continue;  // the receiver's outage, 10:03:00 to 10:03:30
        int t = 36000 + k;
        char when[24];
        std::snprintf(when, sizeof when, "%02d%02d%02d.00", t / 3600, t / 60 % 60, t % 60);
        const std::string both = gga_rmc(when, 45 + k * 1e-5, 9 + k * 2e-5);
        nmea += both.substr(0, both.find('\n') + 1);  // the GGA sentence alone: no date
    }
    survey_from_receivers_log(dir, nmea, 300, 50, {"--data", "12/05/2024"}, with_date);
    if (HasFatalFailure()) return;
    EXPECT_NE(dir.read("survey.pos").find(";data 12/05/2024;"), std::string::npos);
    RunResult r = mappa(dir, {"survey", "survey"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string g = dir.read("survey.geojson");
    EXPECT_NE(g.find("{\"tipo\":\"lacuna\",\"inizio\":\"10:03:00\",\"fine\":\"10:03:30\",\"secondi\":30.0,\"righe\":59,"
                     "\"registro\":\"rover.nmea\","),
              std::string::npos)
        << g.substr(0, 1500);
    EXPECT_EQ(occurrences(g, "\"controllo\":\"lacuna\""), 59u);
}

// A receiver's log on UTC given in place for a survey on the radar's local clock, two hours ahead:
// every pick lies outside it, and the finding gives the shift that puts them all on it as the
// likely cause. The GPS log of the conversion, which carries the shift, finds them all in place.
TEST(Mappa, AReceiversLogHoursOffTheRadarNamesTheShift) {
    TempDir dir;
    std::string nmea;
    for (int k = 0; k <= 300; ++k) {
        int t = 28800 + k;  // 08:00:00 UTC
        char when[24];
        std::snprintf(when, sizeof when, "%02d%02d%02d.00", t / 3600, t / 60 % 60, t % 60);
        nmea += gga_rmc(when, 45 + k * 1e-5, 9 + k * 2e-5);
    }
    survey_from_receivers_log(dir, nmea, 200, 50, {"--scarto", "+02"});
    if (HasFatalFailure()) return;
    ASSERT_EQ(mappa(dir, {"survey", "rover.nmea"}).status, 0);
    std::string g = dir.read("survey.geojson");
    EXPECT_NE(g.find("{\"tipo\":\"fuori\",\"righe\":200,\"registro_inizio\":\"08:00:00\",\"registro_fine\":\"08:05:00\","
                     "\"scarto_probabile\":\"+02:00:00\",\"testo\":"),
              std::string::npos)
        << g.substr(0, 1500);
    EXPECT_NE(g.find("laygps-pos --scarto +02:00:00."), std::string::npos);
    ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
    g = dir.read("survey.geojson");
    EXPECT_EQ(occurrences(g, "\"controllo\":null"), 200u) << g.substr(0, 1500);
    EXPECT_EQ(g.find("scarto_probabile"), std::string::npos);
}

}  // namespace

// The options of the picks' values, their faults at status 2 with what is wrong and the usage, and
// a velocity that finds no two-way times naming the header's fields.
TEST(Mappa, OptionsOfThePicksValues) {
    TempDir dir;
    dir.write("t.out", kOut);
    dir.write("n.out", "a,b,c,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } wrong[] = {
        {{"--velocita", "0", "t"}, "laygps-mappa: velocit\xc3\xa0 non valida: 0 (in m/ns"},
        {{"--velocita=0.31", "t"}, "laygps-mappa: velocit\xc3\xa0 non valida: 0.31"},
        {{"--velocita", "1e-1", "t"}, "laygps-mappa: velocit\xc3\xa0 non valida: 1e-1"},
        {{"t", "--antenna"}, "laygps-mappa: manca il valore di --antenna\n"},
        {{"--antenna", "-1", "t"}, "laygps-mappa: altezza dell'antenna non valida: -1"},
        {{"--offset", "x", "t"}, "laygps-mappa: distanza non valida per --offset: x"},
        {{"--sito", "s", "--sito", "u", "t"}, "laygps-mappa: due volte --sito: s e u\n"},
        {{"--quota", "1", "t"}, "laygps-mappa: opzione sconosciuta: --quota\n"},
        {{"--gps", "g", "t", "h"}, "laygps-mappa: due registri GPS: --gps g e h\n"},
        {{"--sito", "t", "t", "u"}, "laygps-mappa: il sito t ha il nome di una sua tabella"},
        {{"--velocita", "0.1", "--twt", "tempo", "t"},
         "laygps-mappa: --twt tempo: nessun campo dell'intestazione di t.out si chiama cos\xc3\xac; i campi sono: Layer id, scan, "
         "twt(ns), amp, ora, min, sec, hsec, xutm, yutm, lat, log, gps_alt, x(m)\n"},
        {{"--velocita", "0.1", "n"},
         "laygps-mappa: --velocita senza i tempi di andata e ritorno: nessun campo dell'intestazione di n.out comincia con "
         "twt (--twt NOME per dirlo); i campi sono: a, b, c, ora, min, sec, hsec, xutm, yutm, lat, log, gps_alt, x(m)\n"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        RunResult r = mappa(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_FALSE(dir.exists("t.geojson"));
    }
    // A decimal comma, as an Italian keyboard types it, and the value after "=".
    EXPECT_EQ(mappa(dir, {"--velocita=0,1", "--antenna", "1,5", "--offset", "-0.5", "t"}).status, 0);
}

// Each pick's values without a GPS log: the table's position and map coordinates as it writes
// them (in a zone it does not name), its gps_alt less the antenna's height, the depth from the field of the
// two-way times; no distance and no instant. The names the program adds are kept out of the
// header's own, and the GeoJSON carries the depth and elevations only when asked for.
TEST(Mappa, EachPicksValuesFromTheTableAlone) {
    TempDir dir;
    const std::string header = "n,strato,scan,Twt ns,distanza_m,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)";
    dir.write("t.out", header + "\r\n"
                                "1,L1,0,20.5,7,10,54,0,0,500008.406,5000011.000, 45.000118256,  9.000240326, 121.200,0.000\r\n"
                                "2,L\"2,1,-,7,10,54,4,56,500008.719,5000011.000, 45.000122070,  9.000249863,    -NAN,0.060\r\n"
                                "garbage\r\n");
    ASSERT_EQ(mappa(dir, {"--velocita", "0.1", "--antenna", "1.5", "t"}).status, 0);
    const std::string points = dir.read("t-punti.csv");
    EXPECT_EQ(points,
              "\xEF\xBB\xBFn_riga,traccia,strato,controllo,scarto_m,lat,lon,fuso,est,nord,distanza_m,istante,profondita_m,"
              "quota_suolo_m,quota_strato_m\r\n"
              "2,0,L1,,,45.000118256,9.000240326,,500008.406,5000011.000,,,1.025,119.700,118.675\r\n"
              "3,1,\"L\"\"2\",,,45.000122070,9.000249863,,500008.719,5000011.000,,,,,\r\n"
              "4,1,,illeggibile,,,,,,,,,,,\r\n");
    EXPECT_EQ(dir.read("t-punti.csvt"), "\"Integer\",\"Integer\",\"String\",\"String\",\"Real\",\"Real\",\"Real\",\"String\","
                                        "\"Real\",\"Real\",\"Real\",\"DateTime\",\"Real\",\"Real\",\"Real\"\r\n");
    const std::string geojson = dir.read("t.geojson");
    EXPECT_NE(geojson.find("\"campo5\":7,"), std::string::npos) << "a header's distanza_m is no name of its own";
    EXPECT_NE(geojson.find("\"n_riga\":2,\"distanza_m\":null,\"istante\":null,\"profondita_m\":1.025,\"quota_suolo_m\":"
                           "119.700,\"quota_strato_m\":118.675}}"),
              std::string::npos)
        << geojson;
    EXPECT_NE(dir.read("t.html").find("<p id=\"valori\">Senza un registro GPS, posizioni e quote dei punti sono quelle "
                                      "della tabella"),
              std::string::npos);
    ASSERT_EQ(mappa(dir, {"t"}).status, 0);
    EXPECT_EQ(dir.read("t.geojson").find("profondita_m"), std::string::npos) << "asked for by neither option";
    EXPECT_NE(dir.read("t-punti.csv").find(",,,121.200,\r\n"), std::string::npos) << "the ground's elevation, H = 0";
}

// A site's files are written all of them or none: a table that is not there stops the run before
// anything is written; a profile that cannot be mapped (a velocity without two-way times) stops it
// with the site's files left out and no temporary file, the profiles before it written whole.
TEST(Mappa, ASiteIsWrittenWholeOrNotAtAll) {
    TempDir dir;
    dir.write("a.out", kOut);
    dir.write("b.out", "a,b,c,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n");
    RunResult r = mappa(dir, {"--sito", "s", "a", "c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Impossibile aprire il file c.out\n");
    EXPECT_FALSE(dir.exists("a.geojson"));
    r = mappa(dir, {"--velocita", "0.1", "--sito", "s", "a", "b"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nessun campo dell'intestazione di b.out comincia con twt"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.exists("a-punti.csv"));
    for (const char* f : {"s.geojson", "s.geojson.part", "s-punti.csv.part", "s.html.part", "b.geojson.part"})
        EXPECT_FALSE(dir.exists(f)) << f;
    r = mappa(dir, {"--sito", "s", "a.out", "b"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find("sito s:")),
              "sito s: 2 profili; scritti s.geojson, s-traccia.geojson, s.kml, s-controlli.csv, s-controlli.csvt, "
              "s-punti.csv, s-punti.csvt e s.html\nAprire s.html nel browser.\n");
    EXPECT_NE(dir.read("s.html").find("<a href=\"./b.html\">b</a>"), std::string::npos);
    // A site spelt as one of its tables is refused before anything is written; a link to a table in
    // another folder goes from the site's, its bytes that are not plain in a URL as %XX.
    EXPECT_EQ(mappa(dir, {"--sito", "./x/../a", "a"}).status, 2);
    ::mkdir(dir.path("p").c_str(), 0755);
    dir.write("a b#1.out", kOut);
    ASSERT_EQ(mappa(dir, {"--sito", "p/s", "a b#1"}).status, 0);
    EXPECT_NE(dir.read("p/s.html").find("<a href=\"../a%20b%231.html\">"), std::string::npos);
    EXPECT_EQ(dir.read("s-traccia.geojson"), "{\"type\":\"FeatureCollection\",\"features\":[\n\n]}\n");
}

// A layer's surface from a table alone: a layer named "../x" gives its grids a name in the folder
// (t-___x-profondita.asc), the four picks of a square 40 m a side make its two triangles, and a
// cell asked for too small for 16 million cells doubles, as the console and the page say.
TEST(Mappa, ALayersSurfaceStaysInItsFolder) {
    TempDir dir;
    const std::string header = "n,strato,scan,twt,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n";
    std::string out = header;
    const double corners[4][2] = {{45.0, 9.0}, {45.00036, 9.0}, {45.0, 9.00051}, {45.00036, 9.00051}};
    for (int i = 0; i < 4; ++i) {
        char line[200];
        std::snprintf(line, sizeof line, "%d,../x,%d,%d.0,10,54,%d,0,500000.000,5000000.000, %.9f,  %.9f, 100.000,0.000\r\n",
                      i + 1, i, 20 + 10 * i, i, corners[i][0], corners[i][1]);
        out += line;
    }
    dir.write("t.out", out);
    RunResult r = mappa(dir, {"--velocita", "0.1", "--lato", "100", "--cella", "0.005", "t"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("superficie dello strato ../x (profondit\xc3\xa0): celle di 0.02 m, non 0.005: raddoppiate"),
              std::string::npos)
        << r.out;
    for (const char* f : {"t-___x-profondita.asc", "t-___x-profondita.prj", "t-___x-quota.asc", "t-___x-quota.prj"})
        EXPECT_TRUE(dir.exists(f)) << f;
    const std::string grid = dir.read("t-___x-profondita.asc");
    EXPECT_EQ(grid.rfind("ncols", 0), 0u);
    EXPECT_NE(grid.find("cellsize      0.020000\n"), std::string::npos) << grid.substr(0, 200);
    EXPECT_NE(dir.read("t.html").find("(chieste di 0.005 m: raddoppiate 2 volte"), std::string::npos);
    // In a site, a profile "a" with a layer "b-X" and a profile "a-b" with a layer "X" would name
    // their grids alike: the second takes -2, and neither replaces the other.
    auto with_layer = [&](const std::string& layer) {
        std::string t = out;
        for (size_t at = t.find("../x"); at != std::string::npos; at = t.find("../x")) t.replace(at, 4, layer);
        return t;
    };
    dir.write("a.out", with_layer("b-X"));
    dir.write("a-b.out", with_layer("X"));
    ASSERT_EQ(mappa(dir, {"--velocita", "0.1", "--lato", "100", "--cella", "0.5", "--sito", "s", "a", "a-b"}).status, 0);
    EXPECT_TRUE(dir.exists("a-b-X-profondita.asc"));
    EXPECT_TRUE(dir.exists("a-b-X-2-profondita.asc"));
    EXPECT_NE(dir.read("a-b.html").find("file a-b-X-2-profondita.asc"), std::string::npos);
}

// The fixes that laygps-pos left out below the quality asked for (--qualita rtk, which its header
// records) are left out of the picks' places too: 20 s of plain GPS fixes 5 m off the walk do not
// put the picks there, nor lengthen the distance walked.
TEST(Mappa, PlacesOnlyFromTheFixesTheGpsLogKept) {
    TempDir dir;
    std::string nmea;
    for (int k = 0; k <= 300; ++k) {
        const double t = 36000 + k;
        const bool poor = k >= 150 && k < 170;
        const double lat = 45 + (poor ? 5.0 : 0.0) / 111195, lon = 9 + k * 0.5 / 78700;  // 0.5 m/s east
        const int s = static_cast<int>(t);
        char when[24];
        std::snprintf(when, sizeof when, "%02d%02d%02d.00", s / 3600, s / 60 % 60, s % 60);
        std::string fix = gga_rmc(when, lat, lon);
        if (poor) {  // the GGA sentence again, of quality 1, its checksum its own
            const size_t end = fix.find('*');
            std::string gga = fix.substr(1, end - 1);
            gga.replace(gga.find(",4,08,"), 6, ",1,08,");
            fix = with_checksum(gga) + fix.substr(fix.find("$GPRMC"));
        }
        nmea += fix;
    }
    survey_from_receivers_log(dir, nmea, 151, 100, {"--qualita", "rtk"});  // a trace a second from 10:02:10
    if (HasFatalFailure()) return;
    EXPECT_NE(dir.read("survey.pos").find(";qualita rtk;sorgente rover.nmea"), std::string::npos);
    ASSERT_EQ(mappa(dir, {"survey", "survey"}).status, 0);
    const std::string points = dir.read("survey-punti.csv");
    EXPECT_EQ(points.find(",45.0000449"), std::string::npos) << "no place 5 m north";
    // The last trace, 150 s after the first: about 75 m along (0.5 m/s at 78,700 m a degree of longitude,
    // 78,846 m on the ellipsoid), not 10 m more by the way north and back.
    const size_t last = points.rfind("\r\n", points.size() - 3);
    const std::string row = points.substr(last + 2);
    ASSERT_EQ(row.rfind("152,150,L1,", 0), 0u) << row;
    size_t field = 0;
    for (int comma = 0; comma < 10; ++comma) field = row.find(',', field) + 1;
    const double along = std::strtod(row.c_str() + field, nullptr);
    EXPECT_NEAR(along, 150 * 0.5 * 78846 / 78700, 0.05) << row;
}
