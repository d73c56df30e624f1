// Damaged and hostile inputs, end to end: every run ends, with the status and the message it must
// give, and what was written stays whole.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "survey.h"

namespace {

const char* kHeader = "Layer id,scan,twt(ns),ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string random_bytes(uint64_t seed, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        s.push_back(static_cast<char>(seed >> 56));
    }
    return s;
}

// The usual survey: GPS every 10 s from 10:03:00 to 10:07:50; trace 0 at 10:05:00, 346 at 10:05:07.25.
void usual(Survey& s) {
    s.radar(1024, 401, {{0, {10, 5, 0, 0}}, {346, {10, 5, 7, 25}}});
    s.layer("12,L1,346,\n");
    s.pos(gps_log(10, 3, 0, 30));
}

struct BadCase {
    const char* what;
    void (*damage)(Survey&);
    int status;
    const char* message;  // in the console texts (standard output and error stream together)
};

const BadCase kCases[] = {
    {"empty radar data file", [](Survey& s) { s.dir.write("survey.bin", ""); }, 0,
     "\nInizio file dati  0: 0: 0: 0 "},
    {"empty layer file", [](Survey& s) { s.dir.write("survey.lay", ""); }, 0, "\nTerminato il file survey.bin \n"},
    {"empty position file", [](Survey& s) { s.pos(""); }, 0,
     "\nTerminato il file survey.pos durante la ricerca iniziale\n\nFine file dati 10: 5: 0: 0 "},
    {"radar data file that is a folder", [](Survey& s) { ::unlink(s.dir.path("survey.bin").c_str()); ::mkdir(s.dir.path("survey.bin").c_str(), 0755); },
     1, "Error Opening File survey.bin\n"},
    {"layer file that is a folder", [](Survey& s) { ::unlink(s.dir.path("survey.lay").c_str()); ::mkdir(s.dir.path("survey.lay").c_str(), 0755); },
     1, "Cannot open  file lay survey.lay\n"},
    {"position file that is a folder", [](Survey& s) { ::unlink(s.dir.path("survey.pos").c_str()); ::mkdir(s.dir.path("survey.pos").c_str(), 0755); },
     1, "Cannot open file *.pos.\n"},
    {"random radar data file", [](Survey& s) { s.dir.write("survey.bin", random_bytes(1, 5000)); }, 0,
     "durante la ricerca iniziale\n"},
    {"random layer file", [](Survey& s) { s.dir.write("survey.lay", random_bytes(2, 5000)); }, 0,
     "\nTerminato il file survey.bin \n"},
    {"random position file", [](Survey& s) { s.pos(random_bytes(3, 5000)); }, 0, "durante la ricerca iniziale\n"},
    {"position file of junk lines",
     [](Survey& s) {
         std::string junk = "header\n";
         for (int i = 0; i < 500; ++i) junk += "$GPGGA,123519,4807.038,N,01131.000,E*47\r\n";
         s.pos(junk);
     },
     0, "\nTerminato il file survey.pos durante la ricerca iniziale\n"},
    {"position file without any line end", [](Survey& s) { s.pos("45,9,1,2,3,1/1/2024,10:03:00"); }, 0,
     "\nTerminato il file survey.pos durante la ricerca iniziale\n"},
};

TEST(BadInputs, EveryRunEndsWithItsStatusAndMessage) {
    for (const BadCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Survey s;
        usual(s);
        c.damage(s);
        RunOptions merged;
        merged.merged = true;
        RunResult r = s.run("survey\nsurvey\nsurvey\n16.7\n10\n1024\n", merged);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(contains(r.console, c.message)) << r.console.substr(r.console.size() > 400 ? r.console.size() - 400 : 0);
        if (s.dir.exists("survey.out") && !s.out().empty()) {
            EXPECT_EQ(s.out().substr(s.out().size() - 2), "\r\n") << "whole lines only";
        }
    }
}

// An input that is not a regular file is refused at once, with that input's own message: the
// method seeks in its inputs and needs their end, which a named pipe never gives (opened for update,
// the program would hold its write end itself).
TEST(BadInputs, InputsThatAreNotRegularFilesAreRefused) {
    if (converter_path() != native_converter_path()) GTEST_SKIP() << "named pipes of this system";
    const struct { const char* file; const char* message; } cases[] = {
        {"survey.lay", "Cannot open  file lay survey.lay\n"},
        {"survey.pos", "Cannot open file *.pos.\n"},
        {"survey.bin", "Error Opening File survey.bin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Survey s;
        usual(s);
        ::unlink(s.dir.path(c.file).c_str());
        ASSERT_EQ(::mkfifo(s.dir.path(c.file).c_str(), 0666), 0);
        RunOptions merged;
        merged.merged = true;
        RunResult r = s.run("survey\nsurvey\nsurvey\n16.7\n10\n1024\n", merged);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.console, c.message)) << r.console;
    }
    // A device, too, through a link of the input's name.
    Survey s;
    usual(s);
    ::unlink(s.dir.path("survey.bin").c_str());
    ASSERT_EQ(::symlink("/dev/zero", s.dir.path("survey.bin").c_str()), 0);
    RunOptions merged;
    merged.merged = true;
    RunResult r = s.run("survey\nsurvey\nsurvey\n16.7\n10\n1024\n", merged);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.console, "Error Opening File survey.bin\n")) << r.console;
}

TEST(BadInputs, EmptyLayerFileGivesTheBareHeader) {
    Survey s;
    usual(s);
    s.dir.write("survey.lay", "");
    s.run();
    EXPECT_EQ(s.out(), "ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n");
    EXPECT_EQ(s.log(), "");
}

TEST(BadInputs, NulBytesInTheLayerFileCarriedThrough) {
    Survey s;
    usual(s);
    s.layer(std::string("12,L\0\0,346,a\0b,\n", 16));
    EXPECT_EQ(s.run().status, 0);
    EXPECT_EQ(s.out(), std::string(kHeader) + std::string("12,L\0\0,346,a\0b,", 15) +
                           "10,5,7,25,500127.250,5000127.000, 45.049705505,  9.049707413, 112.000,20.719\r\n");
}

TEST(BadInputs, OneMegabyteSingleLineLayerFile) {
    Survey s;
    usual(s);
    std::string line(1 << 20, 'x');
    s.dir.write("survey.lay", line);
    RunResult r = s.run();
    EXPECT_EQ(r.status, 0);
    std::string header = line;
    header.replace(9, 4, "scan");
    EXPECT_EQ(s.out(), header + "ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n");
}

// Under an address-space limit of 64 MiB: a GPS log whose tail is millions of lone numbers, as a
// damaged log holds, converts exactly as it does without the limit; a layer line longer than the
// memory ends the run with the message and status 1, the lines before it whole in both outputs.
TEST(BadInputs, LittleMemory) {
    if (converter_path() != native_converter_path()) GTEST_SKIP() << "the limit is one of this system's processes";
    if (LAYGPS_SANITIZED) GTEST_SKIP() << "a sanitizer build cannot start under an address-space limit";
    RunOptions limited;
    limited.address_space_limit = 64l << 20;
    const std::string answers = "survey\nsurvey\nsurvey\n16.7\n10\n1024\n";

    Survey damaged;
    usual(damaged);
    std::string tail;
    for (int i = 0; i < 3000000; ++i) tail += static_cast<char>('0' + i % 10), tail += '\n';
    damaged.pos(gps_log(10, 3, 0, 30) + tail);
    RunResult free_run = damaged.run();
    std::string out = damaged.out(), log = damaged.log();
    RunResult r = damaged.run(answers, limited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.status, free_run.status);
    EXPECT_EQ(r.out, free_run.out);
    EXPECT_EQ(r.err, free_run.err);
    EXPECT_EQ(damaged.out(), out);
    EXPECT_EQ(damaged.log(), log);

    Survey before;  // the lines before the long one, alone
    usual(before);
    before.run();
    Survey long_line;
    usual(long_line);
    long_line.layer("12,L1,346,\n13,L1,346," + std::string(64 << 20, '7') + ",\n14,L1,346,\n");
    r = long_line.run(answers, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Memoria insufficiente per il file survey.lay\n");
    EXPECT_EQ(long_line.out(), before.out());
    EXPECT_EQ(long_line.log(), before.log());
}

TEST(BadInputs, OddPositionFields) {
    struct Case { const char* what; std::string records; const char* out; const char* log; };
    const Case cases[] = {
        {"a 400-digit latitude", std::string(400, '9') + ",9,500000,5000000,100,1/1/2024,10:05:00\n",
         "12,L1,346,10,5,7,25,500094.250,5000094.000,         -NAN,  9.036816597, 100.000,20.719\r\n",
         "346 10  5  7 25 =10  5  0       +INF      9.000       -INF       -NAN      9.037 \r\n"},
        // "+INFINITY" reads +INF and stops at "INITY": the rest of that line is discarded and the
        // record keeps the fields of the one before it.
        {"+INFINITY, -NANx and 1e99999",
         "+INFINITY,-NANx,1e99999,5000000,100,1/1/2024,10:05:00\n"
         "-NANx,1,2,3,4,1/1/2024,10:05:00\n"
         "1e99999,-NAN,+INF,3,4,1/1/2024,10:05:00\n",
         "12,L1,346,10,5,7,25,      -NAN,3625095.000,         -NAN,         -NAN,   4.000,20.719\r\n",
         "346 10  5  7 25 =10  5  0       +INF       -NAN       -INF       -NAN       -NAN \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Survey s;
        usual(s);
        s.pos(gps_log(10, 3, 0, 12) + c.records + gps_record(13, 10, 5, 10) + gps_record(14, 10, 5, 20));
        EXPECT_EQ(s.run().status, 0);
        EXPECT_EQ(s.out(), std::string(kHeader) + c.out);
        EXPECT_EQ(s.log(), c.log);
    }
}

TEST(BadInputs, OddTraceNumbers) {
    Survey s;
    usual(s);
    s.layer("1,L1,1e30,\n2,L1,-1,\n3,L1,+INF,\n4,L1,-NAN,\n");
    EXPECT_EQ(s.run().status, 0);
    // No stamp can be read for any of them: trace 0's stays in use.
    const char* fix = "10,5,0,0,500120.000,5000120.000, 45.046875000,  9.046875000, 112.000,";
    EXPECT_EQ(s.out(), std::string(kHeader) + "1,L1,1e30," + fix + "59880237686375474637123354624.000\r\n" +
                           "2,L1,-1," + fix + "-0.060\r\n" + "3,L1,+INF," + fix + " +INF\r\n" + "4,L1,-NAN," + fix +
                           " -NAN\r\n");
    const char* rest = " 10  5  0  0 =10  5  0     45.047      9.047      0.000     45.047      9.047 \r\n";
    EXPECT_EQ(s.log(), std::string(" 0") + rest + "-1" + rest + " 0" + rest + " 0" + rest);
}

TEST(BadInputs, GpsLogWithEqualSeconds) {
    // Every record at second 7: only a trace at exactly second 7 matches (a step of 0 reaches no
    // further), and its two fixes are 0 s apart.
    std::string log = "h\n";
    for (int k = 0; k < 18; ++k) log += gps_record(k, 10, 3 + k / 6, 7);
    Survey s;
    usual(s);
    s.radar(1024, 401, {{0, {10, 5, 0, 0}}, {346, {10, 5, 7, 0}}});
    s.pos(log);
    EXPECT_EQ(s.run().status, 0);
    EXPECT_EQ(s.out(), std::string(kHeader) +
                           "12,L1,346,10,5,7,0,      -NAN,      -NAN,         -NAN,         -NAN, 112.000,20.719\r\n");
    EXPECT_EQ(s.log(), "346 10  5  7  0 =10  5  7     45.047      9.047       +INF       -NAN       -NAN \r\n");

    Survey later;
    usual(later);
    later.pos(log);
    RunResult r = later.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "\nTerminato il file survey.pos durante la ricerca\n")) << "7.25 lies beyond a step of 0";
}

TEST(BadInputs, OddTraceLengths) {
    struct Case { const char* lungbin; const char* log; };
    // Stamps laid out for records of 4 bytes: trace n at 158 + 4n.
    const Case cases[] = {
        {"0", "346 10  5  7 25 ="},
        {"-4", "346 10  5  0  0 ="},    // record length 0: every trace reads trace 0's stamp
        {"32767", "346 10  5  0  0 ="}, // record length wraps negative: no read, the previous stamp stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lungbin);
        Survey s;
        usual(s);
        s.radar(0, 401, {{0, {10, 5, 0, 0}}, {346, {10, 5, 7, 25}}});
        RunResult r = s.run(std::string("survey\nsurvey\nsurvey\n16.7\n10\n") + c.lungbin + "\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(s.log().substr(0, 17), c.log);
        EXPECT_TRUE(contains(r.out, "\nTerminato il file survey.bin \n"));
    }
}

}  // namespace
