// Whole runs of the built converter in a temporary folder, with typed answers on a pipe, the
// output table and the match log compared byte for byte with texts written from their formats.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "survey.h"

namespace {

// Expected first line for a layer file headed "Layer id,trac,twt(ns),": the four bytes after the
// nine of "Layer id," become "scan", the GPS column names follow, and the line ends in CR LF
// although the input's line ends in LF alone.
const char* kOutHeader = "Layer id,scan,twt(ns),ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n";
// Six answers in prompt order: the base names of the radar, layer and position files, scans per
// metre, GPS step and trace length. The trace length decides where stamps are looked for, at 158 +
// n * (length + 4): with 1024, trace 346's stamp lies at byte 158 + 346 * 1028 = 355846.
const char* kDefaultAnswers = "survey\nsurvey\nsurvey\n16.7\n10\n1024\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search repeats its status row, so rfind picks the final one. The text returned stops before
// the newline, or runs to the end of the console text if none follows; without any such row it is
// empty.
std::string last_start_line(const std::string& console) {
    size_t p = console.rfind("inizio da ");
    return p == std::string::npos ? "" : console.substr(p, console.find('\n', p) - p);
}

// ---- Dialogue, file set-up and the first stamp ----

TEST(Dialogue, NamesDerivedFromTheLayerBaseName) {
    // Three different base names show which one the outputs take: the radar file is survey, the
    // layer L1 and the positions P1, and only L1.out and L1.log may appear. The input ends after
    // the names, so the three numeric parameters keep their defaults.
    Survey s;
    s.radar(1024, 1, {{0, {10, 5, 0, 0}}});
    s.layer("", "Layer id,trac,twt(ns),\n", "L1.lay");
    s.pos(gps_log(10, 3, 0, 3), "P1.pos");
    RunResult r = s.run("survey\nL1\nP1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "nome file dati generati: L1.out\nnome file log : L1.log\n"));
    EXPECT_EQ(s.dir.read("L1.out"), kOutHeader);
    EXPECT_TRUE(s.dir.exists("L1.log"));
    EXPECT_FALSE(s.dir.exists("survey.out"));
    EXPECT_TRUE(contains(r.out, "\nTerminato il file survey.bin \n"));
}

TEST(Dialogue, BannerPromptsAndLayerSize) {
    Survey s;
    s.radar(1024, 1, {{0, {10, 5, 0, 0}}});
    s.layer("");
    s.pos(gps_log(10, 3, 0, 3));
    RunResult r = s.run(kDefaultAnswers);
    // Typed answers come through a pipe and are not echoed, hence prompts that follow one another
    // without a line break. The stamp 10:05 puts the search target at 10:03, which the log's first
    // record already meets, so a single start row appears.
    const std::string expected("        Programma di conversione file dati\n"
                          "          Tundravista Acquisition System\n"
                          "\n"
                          "nome file *.bin (senza estensione): "
                          "nome file *.lay (senza estensione ): "
                          "nome file *.pos (senza estensione): "
                          "nome file dati generati: survey.out\n"
                          "nome file log : survey.log\n"
                          "scan / m (16.70) ? "
                          "passo di campionamento del GPS (10) ? "
                          "lunghezza della traccia nel file .bin (1280 /1024 / 512) ? "
                          "\nDimensione del file in bytes: 184 \n"
                          "\nInizio file dati 10: 5: 0: 0 "
                          "inizio da 10  3  0 500000.000 5000000.000  45.000000000   9.000000000\n"
                          "ricerca alle 10:5");
    // Only the beginning is compared, cut to the expected length; what the run prints after the
    // search row is left to other tests.
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
}

// The layer file has to be opened before the outputs are created, or a refused run would leave an
// empty survey.out and survey.log behind.
TEST(Dialogue, ReadOnlyLayerFileRefusedBeforeAnyOutput) {
    Survey s;
    s.radar(1024, 1, {{0, {10, 5, 0, 0}}});
    s.layer("1,L1,0,\n");
    s.pos(gps_log(10, 3, 0, 3));
    ::chmod(s.dir.path("survey.lay").c_str(), 0444);
    RunOptions merged;
    // With both streams in one text, the error's place directly after the last prompt can be
    // checked; captured apart, their relative order would be lost.
    merged.merged = true;
    RunResult r = s.run(kDefaultAnswers, merged);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.console, "(1280 /1024 / 512) ? Cannot open  file lay survey.lay\n"))
        << "the error stream appears in order with the prompts";
    EXPECT_FALSE(s.dir.exists("survey.out"));
    EXPECT_FALSE(s.dir.exists("survey.log"));
}

TEST(Dialogue, MissingFiles) {
    // Each row lacks one input. Without the layer file the run stops before the outputs exist;
    // without the position or radar file they have already been created and stay empty. The radar
    // file's message goes to standard output, the other two to the error stream.
    struct Case { bool layer, pos, radar; int status; const char* err; const char* out; bool outputs; };
    const Case cases[] = {
        {false, true, true, 1, "Cannot open  file lay survey.lay\n", "", false},
        {true, false, true, 1, "Cannot open file *.pos.\n", "", true},
        {true, true, false, 1, "", "Error Opening File survey.bin\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        Survey s;
        if (c.radar) s.radar(1024, 1, {{0, {10, 5, 0, 0}}});
        if (c.layer) s.layer("1,L1,0,\n");
        if (c.pos) s.pos(gps_log(10, 3, 0, 3));
        RunResult r = s.run();
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(contains(r.out, c.out));
        // Existence is checked apart from content because TempDir::read returns an empty string
        // for a missing file as well, so an empty text alone would not prove that the file was
        // created.
        EXPECT_EQ(s.dir.exists("survey.out"), c.outputs);
        if (c.outputs) {
            EXPECT_EQ(s.out(), "") << "created empty";
            EXPECT_EQ(s.log(), "");
        }
    }
}

// No input files are made here. The twelve-character name must fail on its length, while the
// eleven-character one must get past that check and fail only when its layer file cannot be
// opened.
TEST(Dialogue, NameOfTwelveCharactersRefused) {
    Survey s;
    RunResult r = s.run("abcdefghijkl\nsurvey\nsurvey\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nome file troppo lungo (max 11 caratteri): abcdefghijkl\n");
    RunResult eleven = s.run("abcdefghijk\nabcdefghijk\nabcdefghijk\n");
    EXPECT_EQ(eleven.status, 1);
    EXPECT_EQ(eleven.err, "Cannot open  file lay abcdefghijk.lay\n") << "eleven characters fit";
}

TEST(Dialogue, AccentedBaseNames) {
    // Names are UTF-8 bytes, and the 11-character limit counts those bytes: "profilo_è" is 10.
    Survey s;
    s.radar(1024, 1, {{0, {10, 5, 0, 0}}}, "profilo_\xc3\xa8.bin");
    s.layer("", "Layer id,trac,twt(ns),\n", "profilo_\xc3\xa8.lay");
    s.pos(gps_log(10, 3, 0, 3), "profilo_\xc3\xa8.pos");
    RunResult r = s.run("profilo_\xc3\xa8\nprofilo_\xc3\xa8\nprofilo_\xc3\xa8\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "nome file dati generati: profilo_\xc3\xa8.out\n"));
    EXPECT_TRUE(contains(r.out, "\nTerminato il file profilo_\xc3\xa8.bin \n"));
    EXPECT_EQ(s.dir.read("profilo_\xc3\xa8.out"), kOutHeader);
    EXPECT_TRUE(s.dir.exists("profilo_\xc3\xa8.log"));

    // This name has ten letters but 8 + 2 + 2 = 12 bytes, so it is refused only if the limit
    // counts bytes.
    RunResult twelve = s.run("profilo_\xc3\xa8\xc3\xa8\n");  // 12 bytes in UTF-8
    EXPECT_EQ(twelve.status, 1);
    EXPECT_EQ(twelve.err, "nome file troppo lungo (max 11 caratteri): profilo_\xc3\xa8\xc3\xa8\n");
}

// The input ends after the radar name. The layer name is then empty rather than a copy of the
// previous answer, and the run goes on until opening ".lay" fails.
TEST(Dialogue, EndOfInputAtANamePrompt) {
    Survey s;
    RunResult r = s.run("survey\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "nome file dati generati: .out\n")) << "the layer name is empty";
    EXPECT_EQ(r.err, "Cannot open  file lay .lay\n");
}

TEST(RadarFileRun, FirstStampShown) {
    // The stamp is the four bytes at offset 158. Files of 158 and 100 bytes end before it, and
    // zeros must be shown, not the filler 'H' (72). In the third case the byte 0xFF has to be read
    // as signed, giving hour -1.
    struct Case { std::string bytes; const char* shown; };
    std::string minus_one(162, '\0');
    minus_one[158] = static_cast<char>(0xFF);
    minus_one[159] = 5;
    const Case cases[] = {
        {std::string(158, 'H'), "\nInizio file dati  0: 0: 0: 0 "},
        {std::string(100, 'H'), "\nInizio file dati  0: 0: 0: 0 "},
        {minus_one, "\nInizio file dati -1: 5: 0: 0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Survey s;
        s.dir.write("survey.bin", c.bytes);
        s.layer("");
        s.pos(gps_log(10, 3, 0, 3));
        RunResult r = s.run();
        EXPECT_TRUE(contains(r.out, c.shown));
        EXPECT_EQ(r.status, 0);
    }
}

// ---- Start search ----

struct StartCase {
    // Hour, minute, second and hundredths of trace 0, one byte each in the radar file; values may
    // be negative.
    std::array<int, 4> first_stamp;
    std::string log;
    // The row shows the stamp's own hour and minute unless going back two minutes crosses the
    // hour: 10:15 is shown as 10:15 though the target is 10:13, while 10:01 is shown as 9:59 and
    // 0:00 as 23:58.
    const char* searching;   // "ricerca alle ..." as shown
    const char* start_line;  // the record the search stopped at, as shown on row 16
};

TEST(StartSearch, TargetTwoMinutesBeforeTheFirstTrace) {
    // Start rows can be worked out from the record's index k in the log: easting 500000 + 10k,
    // northing 5000000 + 10k, latitude 45 + k/256 and longitude 9 + k/256. In the first case the
    // log starts at 10:12:05 with 10 s steps, so 10:13:05 is record 6: 500060 and 45 + 6/256 =
    // 45.0234375.
    const StartCase cases[] = {
        {{10, 15, 30, 0}, gps_log(10, 12, 5, 20), "ricerca alle 10:15",
         "inizio da 10 13  5 500060.000 5000060.000  45.023437500   9.023437500"},
        {{10, 1, 0, 0}, gps_log(9, 58, 0, 30), "ricerca alle 9:59",
         "inizio da  9 59  0 500060.000 5000060.000  45.023437500   9.023437500"},
        {{10, 0, 0, 0}, gps_log(9, 57, 0, 30), "ricerca alle 9:58",
         "inizio da  9 58  0 500060.000 5000060.000  45.023437500   9.023437500"},
        {{0, 0, 0, 0}, gps_log(23, 57, 0, 30), "ricerca alle 23:58",
         "inizio da 23 58  0 500060.000 5000060.000  45.023437500   9.023437500"},
        // A negative minute byte is not moved back: the target is that minute minus 2.
        {{10, -1, 0, 0}, "h\n" + gps_record(0, 10, 59, 0) + gps_record(1, 10, -3, 0) + gps_record(2, 10, -3, 10),
         "ricerca alle 10:-1", "inizio da 10 -3  0 500010.000 5000010.000  45.003906250   9.003906250"},
        // The target minute only after records of other hours: the first match of both wins.
        {{10, 15, 0, 0},
         "h\n" + gps_record(0, 11, 13, 0) + gps_record(1, 9, 13, 0) + gps_record(2, 10, 12, 50) +
             gps_record(3, 10, 13, 20) + gps_record(4, 10, 13, 30),
         "ricerca alle 10:15", "inizio da 10 13 20 500030.000 5000030.000  45.011718750   9.011718750"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.searching);
        Survey s;
        s.radar(1024, 1, {{0, c.first_stamp}});
        s.layer("");
        s.pos(c.log);
        RunResult r = s.run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(last_start_line(r.out), c.start_line);
        // The three texts must be adjacent: the matching record's row, the search text, then the
        // end of the layer data. Another record read after the match would put a further row
        // between them.
        EXPECT_TRUE(contains(r.out, std::string(c.start_line) + "\n" + c.searching + "\nTerminato il file survey.bin \n"));
        EXPECT_EQ(s.out(), kOutHeader);
    }
}

// The stamp 10:15 asks for a record at 10:13, but the log starts at 10:20, so the search uses up
// all three records. The read that fails at the end leaves the third record's values in place,
// which is why its row appears twice.
TEST(StartSearch, GpsSwitchedOnLate) {
    Survey s;
    s.radar(1024, 1, {{0, {10, 15, 7, 25}}});
    s.layer("1,L1,0,\n");
    s.pos(gps_log(10, 20, 0, 3));
    RunResult r = s.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "inizio da 10 20 20 500020.000 5000020.000  45.007812500   9.007812500\n"
                                "ricerca alle 10:15"
                                "inizio da 10 20 20 500020.000 5000020.000  45.007812500   9.007812500\n"
                                "ricerca alle 10:15"
                                "\nTerminato il file survey.pos durante la ricerca iniziale\n"
                                "\nFine file dati 10:15: 7:25 "))
        << "the last iteration shows the record read before it";
    // Not even the header is there: it is written only once the start search has succeeded.
    EXPECT_EQ(s.out(), "");
    EXPECT_EQ(s.log(), "");
}

// ---- The conversion ----

// The usual survey: GPS every 10 s from 10:03:00 to 10:07:50, first trace at 10:05:00.
void usual_survey(Survey& s, const std::map<long, std::array<int, 4>>& stamps, const std::string& data) {
    std::map<long, std::array<int, 4>> all = stamps;
    // emplace leaves an existing key alone, so a test that passes its own stamp for trace 0 keeps
    // it.
    all.emplace(0, std::array<int, 4>{10, 5, 0, 0});
    s.radar(1024, 401, all);
    s.layer(data);
    s.pos(gps_log(10, 3, 0, 30));
}

// A conversion on a small survey: the output table after its header, the match log, and texts the
// console must and must not show ({size} standing for the layer file's size).
struct ConversionCase {
    const char* what;
    void (*make)(Survey& s);
    std::string out, log;
    // Cases are initialised by position: one that sets only the answers must first give {} for
    // both lists. The order is therefore part of the table's format.
    std::vector<std::string> shown = {}, not_shown = {};
    const char* answers = kDefaultAnswers;
};

// Trace 346 at 10:05:07.25 lies between the fixes at 10:05:00 (500120) and 10:05:10 (500130):
// 500120 + 7.25 * 1 = 500127.25. The northing reads 5000127.000 because single precision steps by
// 0.5 at that size, and 127.25 falls to 127.0. The altitude is the first fix's, 112, not
// interpolated.
const std::string kLine346 = "10,5,7,25,500127.250,5000127.000, 45.049705505,  9.049707413, 112.000,";
// Left of "=" stand the trace number and its stamp, right of it the first fix's time, latitude and
// longitude, the latitude's change per second, and the trace's own position. The layer's 345.5 is
// rounded to trace 346 here, while x(m) uses it unrounded: 345.5 / 16.7 = 20.689.
const std::string kLog346 = "346 10  5  7 25 =10  5  0     45.047      9.047      0.000     45.050      9.050 \r\n";
// Trace 200 at 10:05:55 crosses a minute: the fixes are at 10:05:50 (500170) and 10:06:00
// (500180). The second one's 0 must count as 60, giving a 10 s span and 500170 + 5 = 500175; taken
// as 0 the span would be -50 s.
const std::string kThreeLinesOut =
    "1,L1,100,10,4,15,50,500075.500,5000075.500, 45.029491425,  9.029492378, 107.000,5.988\r\n"
    "2,L1,200,10,5,55,0,500175.000,5000175.000, 45.068359375,  9.068359375, 117.000,11.976\r\n";
const std::string kThreeLinesLog =
    "100 10  4 15 50 =10  4 10     45.027      9.027      0.000     45.029      9.029 \r\n"
    "200 10  5 55  0 =10  5 50     45.066      9.066      0.000     45.068      9.068 \r\n";
const std::map<long, std::array<int, 4>> kThreeStamps = {{100, {10, 4, 15, 50}}, {200, {10, 5, 55, 0}}, {300, {10, 6, 0, 0}}};

// A log of equal coordinates every 10 s from 10:03:00, its longitude negative.
std::string equal_coordinates_log() {
    std::string log = "h\n";
    for (int k = 0; k < 30; ++k) {
        char line[120];
        // 45.5, -9.25 and 0.5 are exact in binary, so the expected texts carry no rounding. The
        // records cover 10:03:00 to 10:07:50, as in the usual log.
        std::snprintf(line, sizeof line, "45.5,-9.25,500000,5000000,0.5,1/1/2024,10:%02d:%02d\n", 3 + k / 6, k % 6 * 10);
        log += line;
    }
    return log;
}

// Trace 140000 of 32004-byte records lies at 4,480,560,158 bytes: beyond any 32-bit offset.
void radar_beyond_four_gib(Survey& s) {
    // The offset is 158 + n * (32000 + 4), and the LL suffix keeps the product in 64 bits; as a
    // 32-bit int it would overflow. Cases using this file must answer 32000 for the trace length.
    const int64_t far = 158 + 140000LL * 32004;
    s.dir.write("survey.bin", radar_file(32000, 1, {{0, {10, 5, 0, 0}}}));
    // Growing the file to far + 4 makes trace 140000's stamp its last four bytes. The gap reads as
    // zeros.
    std::filesystem::resize_file(s.dir.path("survey.bin"), static_cast<uintmax_t>(far + 4));  // sparse
    std::fstream f(s.dir.path("survey.bin"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(far);
    // The bytes are 10, 5, 7 and 25, the stamp 10:05:07.25, so the expected position is that of
    // kLine346.
    f.write("\x0a\x05\x07\x19", 4);
}

// Trace 10 at 10:06:02, and a GPS fix every 5 s from 10:03:00.
void trace_at_10_06_02_and_fixes_every_5_s(Survey& s) {
    s.radar(1024, 11, {{0, {10, 5, 0, 0}}, {10, {10, 6, 2, 0}}});
    s.layer("1,L1,10,\n");
    s.pos(gps_log(10, 3, 0, 60, 5));
}

// Each case compares both output files whole, so rows cut short count too: when the GPS log ends
// during a line, the match log keeps the part already written, without its line end.
const ConversionCase kConversions[] = {
    {"the road of one layer line",
     [](Survey& s) { usual_survey(s, {{346, {10, 5, 7, 25}}}, "12,L1,345.5,0.12,\n"); },
     "12,L1,345.5,0.12," + kLine346 + "20.689\r\n", kLog346,
     {"ricerca alle 10:545.050781 9.050781 500130.000000 5000130.000000 113.000000 12/5/2024 10:5:10 \n",
      "letti {size} Bytes   100 % \n\nTerminato il file survey.bin \n"}},
    {"three lines, the second fix at second 0 shown before it is taken as 60",
     [](Survey& s) { usual_survey(s, kThreeStamps, "1,L1,100,\n2,L1,200,\n3,L1,300,\n"); },
     kThreeLinesOut + "3,L1,300,10,6,0,0,500180.000,5000180.000, 45.070312500,  9.070312500, 118.000,17.964\r\n",
     kThreeLinesLog + "300 10  6  0  0 =10  6  0     45.070      9.070      0.000     45.070      9.070 \r\n",
     {"\nTerminato il file survey.bin \n",
      "45.070312 9.070312 500180.000000 5000180.000000 118.000000 12/5/2024 10:6:0 \n"}},
    {"a last line without its line end is not converted",
     [](Survey& s) { usual_survey(s, kThreeStamps, "1,L1,100,\n2,L1,200,\n3,L1,300,"); },
     kThreeLinesOut, kThreeLinesLog, {"\nTerminato il file survey.bin \n"}},
    {"a trace beyond the end of the GPS log",
     [](Survey& s) { usual_survey(s, {{100, {10, 4, 15, 50}}, {400, {10, 9, 0, 0}}}, "1,L1,100,\n4,L1,400,\n5,L1,100,\n"); },
     "1,L1,100,10,4,15,50,500075.500,5000075.500, 45.029491425,  9.029492378, 107.000,5.988\r\n",
     "100 10  4 15 50 =10  4 10     45.027      9.027      0.000     45.029      9.029 \r\n"
     "400 10  9  0  0 ",
     {"\nTerminato il file survey.pos durante la ricerca\n"}, {"Terminato il file survey.bin"}},
    {"the GPS log ends at the second fix: the failed read shows the values left from before",
     [](Survey& s) { usual_survey(s, {{5, {10, 7, 55, 0}}}, "1,L1,5,\n"); },
     "", " 5 10  7 55  0 =10  7 50     45.113      9.113 ",
     {"ricerca alle 10:5"
      "0.000000 0.000000 0.000000 0.000000 0.000000 0/0/0 0:0:0 \n"
      "\nTerminato il file survey.pos esco\n"}},
    {"unaligned fixes extrapolate backward",
     [](Survey& s) {
         s.radar(1024, 11, {{0, {10, 5, 0, 0}}, {10, {10, 5, 3, 0}}});
         s.layer("1,L1,10,\n");
         // Fixes fall at seconds 5, 15, 25 and so on. The pair used is 10:05:15 (500130) and
         // 10:05:25 (500140), both after the trace at second 3, so the result goes back: 500130 +
         // (3 - 15) * 1 = 500118.
         s.pos(gps_log(10, 3, 5, 30));
     },
     "1,L1,10,10,5,3,0,500118.000,5000118.000, 45.046092987,  9.046093941, 113.000,0.599\r\n",
     "10 10  5  3  0 =10  5 15     45.051      9.051      0.000     45.046      9.046 \r\n"},
    // A log every 5 s. Step 5: the record at second 55 is followed by a reference of -5, so
    // 10:06:00 matches. Step 10 on the same log: 10:06:00 shows a step of -55 and 10:06:05 matches.
    {"GPS step 5 from the prompt",
     trace_at_10_06_02_and_fixes_every_5_s,
     "1,L1,10,10,6,2,0,500364.000,5000364.000, 45.142189026,  9.142187119, 136.000,0.599\r\n",
     "10 10  6  2  0 =10  6  0     45.141      9.141      0.001     45.142      9.142 \r\n", {}, {},
     "survey\nsurvey\nsurvey\n16.7\n5\n1024\n"},
    {"GPS step 10 on a log every 5 s",
     trace_at_10_06_02_and_fixes_every_5_s,
     "1,L1,10,10,6,2,0,500364.000,5000364.000, 45.142189026,  9.142187119, 137.000,0.599\r\n",
     "10 10  6  2  0 =10  6  5     45.145      9.145      0.001     45.142      9.142 \r\n"},
    {"a trace number above 32767 logged modulo 65536",
     [](Survey& s) {
         // Records of 12 + 4 bytes keep a file of 40001 traces at about 640 kB. The match log
         // holds the trace number in 16 signed bits: 40000 - 65536 = -25536, while x(m) still uses
         // 40000.
         s.radar(12, 40001, {{0, {10, 5, 0, 0}}, {40000, {10, 5, 7, 25}}});
         s.layer("12,L1,40000,\n");
         s.pos(gps_log(10, 3, 0, 30));
     },
     "12,L1,40000," + kLine346 + "2395.209\r\n",
     "-25536 10  5  7 25 =10  5  0     45.047      9.047      0.000     45.050      9.050 \r\n", {}, {},
     "survey\nsurvey\nsurvey\n16.7\n10\n12\n"},
    // x(m) is 140000 / 16.7f = 140000 / 16.70000076...
    {"a radar data file beyond 4 GiB",
     [](Survey& s) {
         radar_beyond_four_gib(s);
         s.layer("12,L1,140000,\n");
         s.pos(gps_log(10, 3, 0, 30));
     },
     "12,L1,140000," + kLine346 + "8383.233\r\n",
     "8928 10  5  7 25 =10  5  0     45.047      9.047      0.000     45.050      9.050 \r\n", {}, {},
     "survey\nsurvey\nsurvey\n16.7\n10\n32000\n"},
    {"a line without its final comma runs into the hour",
     [](Survey& s) { usual_survey(s, {{346, {10, 5, 7, 25}}}, "12,L1,345.5,0.12\n"); },
     "12,L1,345.5,0.12" + kLine346 + "20.689\r\n", kLog346},
    {"equal coordinates, and the latitude's width with a minus sign",
     [](Survey& s) {
         // usual_survey writes its own position file, so the replacement has to come after it.
         usual_survey(s, {{346, {10, 5, 7, 25}}}, "12,L1,345.5,\n");
         s.pos(equal_coordinates_log());
     },
     "12,L1,345.5,10,5,7,25,500000.000,5000000.000, 45.500000000, -9.250000000,   0.500,20.689\r\n",
     "346 10  5  7 25 =10  5  0     45.500     -9.250      0.000     45.500     -9.250 \r\n"},
    {"equal seconds and zero scans per metre",
     [](Survey& s) {
         // The two fixes at 10:05:10 are 0 s apart. Unchanged easting and longitude give 0/0, a
         // NaN; northing falls by 10, giving -INF, and latitude rises by 0.5, giving +INF. The
         // answer 0 for scans per metre makes x(m) 3/0 = +INF.
         usual_survey(s, {{3, {10, 5, 13, 0}}}, "1,L1,3,\n");
         s.pos("h\n" + gps_record(0, 10, 3, 0) + gps_record(1, 10, 4, 50) + gps_record(2, 10, 5, 0) +
               "45.0,9.0,500000,5000000,100,1/1/2024,10:05:10\n"
               "45.5,9.0,500000,4999990,100,1/1/2024,10:05:10\n" +
               gps_record(5, 10, 5, 20));
     },
     "1,L1,3,10,5,13,0,      -NAN,      -INF,         +INF,         -NAN, 100.000, +INF\r\n",
     " 3 10  5 13  0 =10  5 10     45.000      9.000       +INF       +INF       -NAN \r\n", {}, {},
     "survey\nsurvey\nsurvey\n0\n10\n1024\n"},
};

TEST(Conversion, Cases) {
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(c.what);
        Survey s;
        c.make(s);
        RunResult r = s.run(c.answers);
        // Running out of GPS records is a normal end: those cases, too, must return 0 and leave
        // the error stream empty.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(s.out(), kOutHeader + c.out);
        EXPECT_EQ(s.log(), c.log);
        const std::string size = std::to_string(s.dir.read("survey.lay").size());
        // The text is taken by value because {size} is replaced in it, and the table is const.
        for (std::string text : c.shown) {
            if (size_t at = text.find("{size}"); at != std::string::npos) text.replace(at, 6, size);
            EXPECT_TRUE(contains(r.out, text)) << text;
        }
        for (const std::string& text : c.not_shown) EXPECT_FALSE(contains(r.out, text)) << text;
    }
}

TEST(Conversion, WriteErrorReported) {
    Survey s;
    usual_survey(s, {{100, {10, 4, 15, 50}}, {200, {10, 5, 55, 0}}}, "1,L1,100,\n2,L1,200,\n");
    RunOptions small;
    // Both files must pass 100 bytes for both messages to appear. The output does so in its first
    // row, after a 71-byte header; a match log line is 83 bytes, so the log needs the second layer
    // line.
    small.file_size_limit = 100;
    RunResult r = s.run(kDefaultAnswers, small);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Errore di scrittura del file survey.out\nErrore di scrittura del file survey.log\n")
        << "each file whose write failed, once";
}

TEST(Conversion, ProgressRow) {
    std::string data;
    for (int i = 0; i < 100; ++i) data += std::to_string(i) + ",L1,100,\n";
    Survey s;
    usual_survey(s, {{100, {10, 4, 15, 50}}}, data);
    RunResult r = s.run();
    EXPECT_EQ(r.status, 0);
    long preamble = static_cast<long>(s.dir.read("survey.lay").size() - data.size());
    long half = preamble + static_cast<long>(data.substr(0, data.find("50,L1")).size());
    long size = static_cast<long>(s.dir.read("survey.lay").size());
    EXPECT_TRUE(contains(r.out, "letti " + std::to_string(half) + " Bytes   " + std::to_string(half * 100 / size) + " % \n"));
    // Guards the test itself: the row looked for has to come from the middle of the file, not from
    // near either end.
    EXPECT_GE(half * 100 / size, 40);
    EXPECT_LE(half * 100 / size, 60);
    EXPECT_TRUE(contains(r.out, "letti " + std::to_string(size) + " Bytes   100 % \n\nTerminato"));
}

// ---- Batch use ----

// The shell loop of the manual page's examples, as the page's source holds it.
std::string manual_batch_example() {
    std::ifstream f(LAYGPS_MANUAL);
    std::string line, script;
    bool in = false;
    while (std::getline(f, line)) {
        if (line == ".\\\" batch example: begin") { in = true; continue; }
        if (line == ".\\\" batch example: end") break;
        if (!in || line.rfind(".Bd", 0) == 0 || line.rfind(".Ed", 0) == 0) continue;
        for (size_t at; (at = line.find("\\e")) != std::string::npos;) line.replace(at, 2, "\\");
        script += line + "\n";
    }
    return script;
}

// The loop converts every profile of a folder against the day's one GPS log, each as a run of its
// own would, and reports the profile that failed with its status.
TEST(Batch, TheManualPagesLoopConvertsEveryProfile) {
    if (converter_path() != native_converter_path()) GTEST_SKIP() << "the loop runs the laygps of this system";
    std::string script = manual_batch_example();
    // Stops the test when the extraction found no loop; an empty script would otherwise run in the
    // shell and do nothing.
    ASSERT_NE(script.find("for lay in *.lay"), std::string::npos) << script;
    Survey s;
    s.pos(gps_log(10, 3, 0, 30), "giorno.pos");
    const char* profiles[] = {"p1", "p2"};
    for (const char* p : profiles) {
        s.radar(1024, 401, {{0, {10, 5, 0, 0}}, {346, {10, 5, 7, 25}}}, std::string(p) + ".bin");
        s.layer("12,L1,345.5,0.12,\n", "Layer id,trac,twt(ns),\n", std::string(p) + ".lay");
    }
    // Without its radar file this profile must fail, which shows that the loop reports it by name
    // and status and still ends with status 0 itself.
    s.layer("1,L1,1,\n", "Layer id,trac,twt(ns),\n", "p3.lay");  // no p3.bin
    std::string bin_dir = std::filesystem::path(native_converter_path()).parent_path().string();
    RunOptions o;
    // The built program's folder goes first in PATH, so the loop's plain laygps finds it before an
    // installed one. The folder is in single quotes, which keeps spaces in it harmless, while
    // $PATH stays outside them for the shell to expand.
    o.args = {"-c", "PATH='" + bin_dir + "':$PATH\n" + script};
    RunResult r = run_program("/bin/sh", s.dir.dir, "", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "p3: status 1\n") << "only the profile that failed (its message goes to standard output)";
    for (const char* p : profiles) {
        SCOPED_TRACE(p);
        Survey alone;
        alone.radar(1024, 401, {{0, {10, 5, 0, 0}}, {346, {10, 5, 7, 25}}});
        alone.layer("12,L1,345.5,0.12,\n");
        alone.pos(gps_log(10, 3, 0, 30));
        alone.run("survey\nsurvey\nsurvey\n16.7\n10\n512\n");
        EXPECT_EQ(s.dir.read(std::string(p) + ".out"), alone.out());
        EXPECT_EQ(s.dir.read(std::string(p) + ".log"), alone.log());
        // A missing file reads as an empty string, so without this check two runs that wrote
        // nothing would compare equal.
        EXPECT_FALSE(alone.out().empty());
    }
}

}  // namespace
