// The three input files: radar stamps by trace number, layer lines and their trace field,
// position records and the end of the GPS log.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "formats/layer_file.h"
#include "formats/position_file.h"
#include "formats/radar_file.h"
#include "os/files.h"
#include "outputs/match_log.h"
#include "test_support.h"

namespace {

// A radar data file whose trace n's stamp is n, n + 1, n + 2, n + 3 (low bytes).
std::string numbered_radar(int lungbin, int traces) {
    // Every trace gets an entry here, and neighbouring traces differ in all four bytes, so a read
    // from the wrong record cannot pass for the right one.
    std::map<long, std::array<int, 4>> stamps;
    for (int n = 0; n < traces; ++n) stamps[n] = {n, n + 1, n + 2, n + 3};
    return radar_file(lungbin, traces, stamps);
}

// Keeps the file open and one run alive across several read_stamp calls, so a test can see what an
// earlier read left in run.tempo. The destructor body closes the handle before the members, dir
// among them, are destroyed.
struct RadarFixture {
    TempDir dir;
    ConversionRun run;
    RadarFixture(const std::string& bytes, int16_t lungbin) {
        dir.write("r.bin", bytes);
        run.FicheroBIN = file_open_read(dir.path("r.bin"));
        run.lungbin = lungbin;
    }
    ~RadarFixture() { file_close(run.FicheroBIN); }
    // The four bytes come out as signed values: a stored 0xFF is seen as -1.
    std::vector<int> stamp() const { return {run.tempo[0], run.tempo[1], run.tempo[2], run.tempo[3]}; }
};

TEST(RadarFile, StampOffsets) {
    // A stamp sits at 158 + trace * (lungbin + 4), so records of 1024 advance by 1028 bytes, and
    // trace 3 with 512 is at 158 + 3 * 516 = 1706. A result of -1 means there is no position to
    // read.
    EXPECT_EQ(stamp_offset(1024, 0), 158);
    EXPECT_EQ(stamp_offset(1024, 1), 158 + 1028);
    EXPECT_EQ(stamp_offset(1024, 10), 158 + 10 * 1028);
    EXPECT_EQ(stamp_offset(512, 3), 1706);
    // The product is 3084000000, above 2147483647. The LL suffix keeps the expected value itself
    // in 64 bits.
    EXPECT_EQ(stamp_offset(1024, 3000000), 158 + 3000000LL * 1028) << "no 32-bit wrap past 2 GiB";
    // Negative zero compares equal to 0, so it counts as trace 0 and not as a negative trace.
    EXPECT_EQ(stamp_offset(1024, -0.0), 158);
    EXPECT_EQ(stamp_offset(1024, -1), -1);
    // 2147483648 is 2^31, the first value that no longer fits a signed 32-bit trace number.
    EXPECT_EQ(stamp_offset(1024, 2147483648.0), -1);
    EXPECT_EQ(stamp_offset(1024, std::numeric_limits<double>::infinity()), -1);
    EXPECT_EQ(stamp_offset(1024, std::nan("")), -1);
    EXPECT_EQ(stamp_offset(32767, 0), 158) << "trace 0 is read whatever the record length";
    // The sum 32771 becomes -32765 in 16 bits, so trace 1 would lie before the start of the file.
    // Trace 0 multiplies that length by zero and keeps its offset.
    EXPECT_EQ(stamp_offset(32767, 1), -1) << "32767 + 4 wraps to a negative 16-bit record length";
    EXPECT_EQ(stamp_offset(-4, 5), 158) << "record length 0";
    // The record length is -5 + 4 = -1, so offsets walk backwards: 158 - 100 = 58 is still in the
    // file, while 158 - 200 = -42 is negative and gives -1.
    EXPECT_EQ(stamp_offset(-5, 100), 58);
    EXPECT_EQ(stamp_offset(-5, 200), -1);
}

TEST(RadarFile, ReadStampByTraceNumber) {
    RadarFixture f(numbered_radar(1024, 11), 1024);
    for (int n : {0, 1, 10}) {
        read_stamp(f.run, n);
        EXPECT_EQ(f.stamp(), (std::vector<int>{n, n + 1, n + 2, n + 3}));
    }
    // Trace 3 is loaded first to have a known stamp that the two reads without data must leave
    // alone. The file holds traces 0 to 10, so 11 is the first one missing.
    read_stamp(f.run, 3);
    read_stamp(f.run, 11);  // beyond the end: the previous stamp stays
    EXPECT_EQ(f.stamp(), (std::vector<int>{3, 4, 5, 6}));
    read_stamp(f.run, -1);
    EXPECT_EQ(f.stamp(), (std::vector<int>{3, 4, 5, 6}));
}

TEST(RadarFile, Trace3WithRecordsOf512) {
    // The file ends right after the four stamp bytes, so the read must succeed without the rest of
    // the record being there.
    std::string bytes(1706 + 4, '\0');
    bytes[1706] = 10; bytes[1707] = 5; bytes[1708] = 7; bytes[1709] = 25;
    RadarFixture f(bytes, 512);
    read_stamp(f.run, 3);
    EXPECT_EQ(f.stamp(), (std::vector<int>{10, 5, 7, 25}));
}

TEST(RadarFile, ShortReadChangesOnlyTheBytesDelivered) {
    std::string bytes = numbered_radar(16, 2);
    bytes.resize(158 + 20 + 2);  // trace 1's stamp cut after two bytes
    // Trace 1 starts at 158 + 20 = 178. Its first byte becomes 0xFF and its second is still 2,
    // which leaves 2, 3 from trace 0 in the last two places.
    bytes[158 + 20] = static_cast<char>(0xFF);
    RadarFixture f(bytes, 16);
    read_stamp(f.run, 0);
    read_stamp(f.run, 1);
    EXPECT_EQ(f.stamp(), (std::vector<int>{-1, 2, 2, 3})) << "0xFF is -1; the bytes not delivered stay";
}

// Stamps come through a block read ahead: traces forward, a little and far back, far ahead,
// across the block's end, beyond the end of the file and in a cut last record read exactly as
// separate reads would.
TEST(RadarFile, StampsThroughTheReadAheadBlock) {
    const int traces = 9000;  // 180 KB of records of 20 bytes: several blocks
    std::string bytes = numbered_radar(16, traces);
    bytes.resize(158 + (traces - 1) * 20 + 3);  // the last stamp is cut after three bytes
    RadarFixture f(bytes, 16);
    // The file keeps the low byte of each number and the stamp reads it as signed: for n = 3000
    // the low byte is 184, which is -72.
    auto expected = [](int n) {
        return std::vector<int>{static_cast<int8_t>(n), static_cast<int8_t>(n + 1), static_cast<int8_t>(n + 2),
                                static_cast<int8_t>(n + 3)};
    };
    // The order matters. It mixes short and long jumps in both directions, and 3276 to 3278 and
    // 6553 lie around multiples of 65536 bytes of records (65536 / 20 = 3276.8). Trace 4000 comes
    // last because its fourth byte is what the cut record below must leave in place.
    for (int n : {0, 1, 2, 3000, 2990, 2000, 8000, 50, 3276, 3277, 3278, 6553, 8998, 4000}) {
        read_stamp(f.run, n);
        EXPECT_EQ(f.stamp(), expected(n)) << "trace " << n;
    }
    read_stamp(f.run, traces - 1);  // three bytes delivered: the fourth stays from trace 4000
    std::vector<int> cut = expected(traces - 1);
    // 4003 has the low byte 163, so the kept value is -93. A complete stamp of trace 8999 would
    // have ended in 42.
    cut[3] = static_cast<int8_t>(4000 + 3);
    EXPECT_EQ(f.stamp(), cut);
    read_stamp(f.run, 5);
    read_stamp(f.run, traces + 100);  // beyond the end: the stamp stays
    EXPECT_EQ(f.stamp(), expected(5));
}

TEST(Layer, HeaderText) {
    // The word "scan" overwrites the four characters from index 9, just after "Layer id,". A text
    // of 8 characters or fewer is unchanged, and one of 9 to 12 grows to 13.
    EXPECT_EQ(header_text("Layer id,trac,twt(ns),"), "Layer id,scan,twt(ns),");
    EXPECT_EQ(header_text("12345678"), "12345678");
    EXPECT_EQ(header_text("123456789"), std::string("123456789scan"));
    EXPECT_EQ(header_text("1234567890"), std::string("123456789scan"));
    EXPECT_EQ(header_text("123456789012"), std::string("123456789scan"));
    EXPECT_EQ(header_text(""), "");
}

ConversionRun layer_run(const std::string& bytes) {
    ConversionRun run;
    ts_open_memory(run.stream, bytes);
    return run;
}

// Ten lines, so whatever a test appends starts at line eleven, where the header is expected.
std::string preamble() {
    std::string p;
    for (int i = 1; i <= 10; ++i) p += "preamble " + std::to_string(i) + "\n";
    return p;
}

TEST(Layer, HeaderIsTheEleventhLine) {
    // The header ends in CR LF and the data line in LF. Neither ending may show up in mes3 or mes.
    ConversionRun run = layer_run(preamble() + "Layer id,trac,twt(ns),\r\n12,L1,5,\n");
    read_layer_header(run);
    EXPECT_EQ(run.mes3, "Layer id,scan,twt(ns),");
    read_layer_line(run);
    EXPECT_EQ(run.mes, "12,L1,5,");
}

TEST(Layer, ShortAndEmptyFiles) {
    ConversionRun run = layer_run("one\ntwo,three,four\n");
    read_layer_header(run);
    // The file runs out before line eleven, so "two,three,four" is used and its characters 9 to
    // 12, ",fou", are replaced by "scan".
    EXPECT_EQ(run.mes3, "two,threescanr") << "the last line read makes the header";
    read_layer_line(run);
    EXPECT_TRUE(run.stream.eof);
    ConversionRun empty = layer_run("");
    read_layer_header(empty);
    EXPECT_EQ(empty.mes3, "");
}

TEST(Layer, DataLines) {
    struct Case { const char* line; float dist; double n_scan; };
    // The trace number is the third field, and a run of commas counts as one separator. In
    // "12,,345," the 345 is therefore the second field and the line end becomes the third, which
    // converts to 0. Text that is not a number also gives 0, whereas a missing third field leaves
    // dist alone.
    const Case cases[] = {
        {"12,L1,345.5,0.12,\n", 345.5f, 346},
        {"12,L1,345.49,0.12,\n", 345.49f, 345},
        {"12,L1,345\n", 345, 345},
        {"12,,345,\n", 0, 0},
        {"12,L1,\n", 0, 0},
        {"12,L1\n", 77, 77},        // no third field: the previous trace number
        {"\n", 77, 77},
        {"12,L1,abc,\n", 0, 0},
        {"1,L1,-2.5,\n", -2.5f, -2},
        {"1,L1,-2.6,\n", -2.6f, -3},
        {",,,12,L1,8,\n", 8, 8},    // leading commas are skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConversionRun run = layer_run(c.line);
        // A value that no line contains tells "left unchanged" apart from "parsed as 0".
        run.dist = 77;
        read_layer_line(run);
        EXPECT_EQ(run.dist, c.dist);
        EXPECT_EQ(round_trace_number(run.dist), c.n_scan);
        // mes2 keeps the line with its line end, and mes holds the same line without it.
        EXPECT_EQ(run.mes2, c.line);
        EXPECT_EQ(run.mes + "\n", c.line);
    }
}

TEST(Layer, LongLinesAndNulBytesReadWhole) {
    std::string line = "12,L1,345," + std::string(290, 'x');
    // The NUL falls after the third field, so dist is still 345. The line has 300 characters, and
    // comparing std::string values also checks those after the NUL.
    line[20] = '\0';
    ConversionRun run = layer_run(line + "\nnext,L1,7,\n");
    read_layer_line(run);
    EXPECT_EQ(run.mes, line);
    EXPECT_EQ(run.dist, 345);
    read_layer_line(run);
    EXPECT_EQ(run.mes, "next,L1,7,");
}

TEST(Layer, LastLineWithoutLineEndSetsTheEnd) {
    // The first line ends in LF, so reading it does not touch the end of the stream. The second
    // has no line end, and the read that returns it also sets eof.
    ConversionRun run = layer_run("1,L,5,\n2,L,6,");
    read_layer_line(run);
    EXPECT_FALSE(run.stream.eof);
    read_layer_line(run);
    EXPECT_TRUE(run.stream.eof);
}

TEST(LayerDeathTest, ReadErrorEndsTheRun) {
    ConversionRun run = layer_run("1,L,5,\n2,L,6,\n");
    run.nom_file2 = "l.lay";
    // The first line takes 7 bytes, so byte 9 is inside the second line: one read succeeds and the
    // next one fails.
    fail_stream_at(run.stream, 9);
    read_layer_line(run);
    // The statement runs in a child process, which must exit with status 1 and print the message
    // with the name from nom_file2.
    EXPECT_EXIT(read_layer_line(run), testing::ExitedWithCode(1), "Errore di lettura del file l.lay");
}

TEST(Layer, RoundTraceNumber) {
    // Halves go up, towards positive infinity, and not away from zero: 2.5 gives 3 but -2.5 gives
    // -2.
    EXPECT_EQ(round_trace_number(2.5f), 3);
    EXPECT_EQ(round_trace_number(-2.5f), -2);
    EXPECT_EQ(round_trace_number(-0.4f), 0);
    // EXPECT_EQ treats -0.0 and 0 as equal, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(round_trace_number(-0.4f)));
    // The result must stay in floating point, since 1e30 fits no built-in integer type.
    EXPECT_EQ(round_trace_number(1e30f), 1e30f);
}

TEST(MatchLog, TraceNumberModulo65536) {
    // The number is reduced modulo 65536 and read as signed 16 bits: 70000 - 65536 = 4464, and
    // 65535 becomes -1. The float 1e30 is a multiple of 65536, hence 0; infinity and NaN also give
    // 0.
    EXPECT_EQ(logged_trace_number(346), 346);
    EXPECT_EQ(logged_trace_number(32768), -32768);
    EXPECT_EQ(logged_trace_number(65535), -1);
    EXPECT_EQ(logged_trace_number(65536), 0);
    EXPECT_EQ(logged_trace_number(70000), 4464);
    EXPECT_EQ(logged_trace_number(-1), -1);
    EXPECT_EQ(logged_trace_number(1e30f), 0);
    EXPECT_EQ(logged_trace_number(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(logged_trace_number(std::nan("")), 0);
}

PositionFix fix_of(float lat, float longit, float utlat, float utlongit, float alt, int gg, int mese, int anno, int hh,
                   int mm, int ss) {
    // Brace initialisation rejects narrowing from int variables, so the casts are required. They
    // let callers pass plain integer literals.
    return PositionFix{lat, longit, utlat, utlongit, alt, static_cast<int16_t>(gg), static_cast<int16_t>(mese),
                       static_cast<int16_t>(anno), static_cast<int16_t>(hh), static_cast<int16_t>(mm),
                       static_cast<int16_t>(ss)};
}

void expect_fix(const PositionFix& a, const PositionFix& b) {
    // The floats are compared exactly, which works because both sides hold the nearest float to
    // the same decimal. EXPECT keeps going after a mismatch, so each differing field is reported.
    EXPECT_EQ(a.lat, b.lat); EXPECT_EQ(a.longit, b.longit); EXPECT_EQ(a.utlat, b.utlat);
    EXPECT_EQ(a.utlongit, b.utlongit); EXPECT_EQ(a.ignora8, b.ignora8); EXPECT_EQ(a.gg, b.gg);
    EXPECT_EQ(a.mese, b.mese); EXPECT_EQ(a.anno, b.anno); EXPECT_EQ(a.hh, b.hh); EXPECT_EQ(a.mm, b.mm);
    EXPECT_EQ(a.ss, b.ss);
}

ConversionRun pos_run(const std::string& bytes) {
    ConversionRun run;
    ts_open_memory(run.stream3, bytes);
    // The header has to be consumed before the first read_fix, which would otherwise take the
    // header line for a record.
    skip_pos_header(run);
    return run;
}

// Position records over a memory stream: each read into the first fix, the fix it leaves and
// whether the end of the file is reached. A case of no reads is a file whose header skip meets
// the end.
struct PosRead {
    // The whole fix after the read, including fields the read did not reach and that still hold
    // earlier values.
    PositionFix fix;
    bool at_end;
};
struct PosCase {
    const char* what;
    std::string text;
    std::vector<PosRead> reads;
};

// What "1,2,3,4,5,1/2/3,4:5:6" parses to. It stands before kPosCases because objects at namespace
// scope in one source file are initialised in order.
const PositionFix kRecord1 = fix_of(1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6);

std::string junk_lines() {
    std::string junk = "h\n";
    for (int i = 0; i < 1000; ++i) junk += "$GPGGA,junk*5C\n";
    return junk;
}

// Reads within a case share one fix, so a read that finds no record repeats the previous values.
// Integers wrap to 16 bits: 65541 - 65536 = 5 and 40000 - 65536 = -25536.
const PosCase kPosCases[] = {
    {"a header line, then records: the read after the last record sets the end",
     "lat,lon,...\n45.5,9.25,500000,5000000,100,12/05/2024,10:05:00\n",
     {{fix_of(45.5f, 9.25f, 500000, 5000000, 100, 12, 5, 2024, 10, 5, 0), false},
      {fix_of(45.5f, 9.25f, 500000, 5000000, 100, 12, 5, 2024, 10, 5, 0), true}}},
    {"a header and no records", "header\n", {{PositionFix{}, true}}},
    {"no line end at all: the header skip stops at the end of the file", "header without a line end", {}},
    {"a last record without its line end is parsed completely, but the end is already reached",
     "h\n1,2,3,4,5,1/2/3,4:5:6", {{kRecord1, true}}},
    {"real forms 1.2e3, -0.5, .5, 5. and 1e", "h\n1.2e3,-0.5,.5,5.,1e,1/2/3,4:5:6\n",
     {{fix_of(1200, -0.5f, 0.5f, 5, 1, 1, 2, 3, 4, 5, 6), false}}},
    // A blank before the comma stops the parse; ",9,..." then cannot begin a number, and the rest
    // of its line goes.
    {"partial records keep the fields not reached", "h\n1,2,3,4,5,1/2/3,4:5:6\n7,8 ,9,9,9,9/9/9,9:9:9\n",
     {{kRecord1, false}, {fix_of(7, 8, 3, 4, 5, 1, 2, 3, 4, 5, 6), false}, {fix_of(7, 8, 3, 4, 5, 1, 2, 3, 4, 5, 6), true}}},
    {"16-bit integers", "h\n1,2,3,4,5,65541/40000/2024,10:5:0\n",
     {{fix_of(1, 2, 3, 4, 5, 5, -25536, 2024, 10, 5, 0), false}}},
    {"junk after a record is discarded",
     "h\n1,2,3,4,5,1/2/3,4:5:6,A\n7,2,3,4,5,1/2/3,4:5:16*5C\n8,2,3,4,5,1/2/3,4:5:26\n",
     {{kRecord1, false}, {fix_of(7, 2, 3, 4, 5, 1, 2, 3, 4, 5, 16), false}, {fix_of(8, 2, 3, 4, 5, 1, 2, 3, 4, 5, 26), false}}},
    {"one read discards every junk line and meets the end", junk_lines(), {{PositionFix{}, true}}},
    // ".5" is read as a latitude, then the line end stops it.
    {"fractional seconds start the next record", "h\n1,2,3,4,5,1/2/3,4:5:6.5\n7,8,9,10,11,1/2/3,4:5:16\n",
     {{kRecord1, false}, {fix_of(0.5f, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6), false}, {fix_of(7, 8, 9, 10, 11, 1, 2, 3, 4, 5, 16), false}}},
};

TEST(PositionFile, Reads) {
    for (const PosCase& c : kPosCases) {
        SCOPED_TRACE(c.what);
        ConversionRun run = pos_run(c.text);
        // Before any read, the end may be reached only when the header skip itself ran into it,
        // which is the case with no reads.
        EXPECT_EQ(pos_at_end(run), c.reads.empty());
        for (size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE("read " + std::to_string(i + 1));
            read_fix(run, FixSlot::first);
            expect_fix(run.fix, c.reads[i].fix);
            EXPECT_EQ(pos_at_end(run), c.reads[i].at_end);
        }
    }
}

TEST(PositionFile, CrLfAndCtrlZReadLikeLf) {
    const char* lf = "h\n1,2,3,4,5,1/2/3,4:5:6\n7,8,9,10,11,1/2/3,4:5:16\n";
    // The literal is split after \x1a because a hex escape would swallow the 9s that follow. The
    // record behind Ctrl-Z must not be read.
    const char* crlf = "h\r\n1,2,3,4,5,1/2/3,4:5:6\r\n7,8,9,10,11,1/2/3,4:5:16\r\n\x1a" "9,9,9,9,9,9/9/9,9:9:9\n";
    ConversionRun a = pos_run(lf), b = pos_run(crlf);
    // Two reads take the records and the third meets the end, where both runs must still agree.
    for (int i = 0; i < 3; ++i) {
        read_fix(a, FixSlot::first);
        read_fix(b, FixSlot::first);
        expect_fix(a.fix, b.fix);
        EXPECT_EQ(pos_at_end(a), pos_at_end(b));
    }
    EXPECT_TRUE(pos_at_end(b));
}

// Records that straddle the ends of the file's read blocks, with CR LF, junk lines, partial
// records and odd numbers, parse exactly as they do from one block in memory.
TEST(PositionFile, RecordsAcrossReadBlocksParseAsInMemory) {
    const char* pieces[] = {"45.00001000,9.00002000,500000.700,5000000.900,120.10,12/05/2024,10:00:01\r\n",
                            "45.5,9.25,500000,5000000,100,12/05/2024,10:05:00\n",
                            "  -0.5 ,1e,.5,5.,+INF,1/2/3,4:5:6\r\n",
                            "$GPGGA,junk*5C\r\n",
                            "1,2,3,4,5,65541/40000/2024,10:5:0,A\r\n",
                            "7,8,9\r\n",
                            "1.23456789012345678901234567890,2,3,4,5,1/2/3,4:5:6\r\r\n",
                            "\r\n\r\n"};
    std::string bytes = "lat,lon\r\n";
    // A fixed seed makes the same text on every run. The index comes from the high bits, as the
    // low bits of a generator modulo 2^64 repeat after short periods.
    uint64_t seed = 7;
    // More than three times 65536 bytes, built from pieces of unequal length, so that large-block
    // boundaries fall at varied places inside records.
    while (bytes.size() < 3 * 65536 + 1000) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        bytes += pieces[(seed >> 33) % (sizeof pieces / sizeof pieces[0])];
    }
    TempDir dir;
    dir.write("p.pos", bytes);
    ConversionRun file_run, memory_run = pos_run(bytes);
    ts_open_fd(file_run.stream3, SourceKind::file, file_open_read(dir.path("p.pos")));
    // pos_run has already skipped the header for memory_run. Both streams must start at the same
    // record.
    skip_pos_header(file_run);
    int records = 0;
    while (!pos_at_end(memory_run)) {
        FixRead a = parse_fix(memory_run.stream3), b = parse_fix(file_run.stream3);
        // ASSERT stops at the first difference, because once the streams are out of step the later
        // comparisons mean nothing. Comparing set catches a field that was skipped in one stream
        // but happens to have an equal value.
        ASSERT_EQ(a.set, b.set) << "record " << records;
        expect_fix(a.values, b.values);
        // Equal positions show that both parses consumed the same bytes, junk included, and not
        // merely that they produced the same values.
        ASSERT_EQ(ts_tell(memory_run.stream3), ts_tell(file_run.stream3)) << "record " << records;
        ASSERT_EQ(pos_at_end(memory_run), pos_at_end(file_run));
        ++records;
    }
    // Guards against a loop that ends early and so compares almost nothing.
    EXPECT_GT(records, 2500);
    ts_close(file_run.stream3);
}

TEST(PositionFile, ReadIntoTheSecondFixLeavesTheFirst) {
    ConversionRun run = pos_run("h\n1,2,3,4,5,65541/40000/2024,10:5:0\n");
    read_fix(run, FixSlot::second);
    EXPECT_EQ(run.fix2.gg, 5);
    EXPECT_EQ(run.fix2.mese, -25536);
    EXPECT_EQ(run.fix.gg, 0) << "the other fix is untouched";
}

TEST(PositionFile, RestoreReturnsTheRecordAfterTheSavedPosition) {
    ConversionRun run = pos_run("h\r\n1,2,3,4,5,1/2/3,4:5:6\r\n7,8,9,10,11,1/2/3,4:5:16\r\n");
    read_fix(run, FixSlot::first);
    save_pos(run);
    // The header takes 3 bytes and the record 21, so the saved position is 24, at the CR.
    EXPECT_EQ(run.filepos, 24) << "the line end after the record (its CR included) is still unread";
    read_fix(run, FixSlot::first);
    // The read before this one took the second record. This one finds nothing and sets the end, so
    // the restore has to clear that state as well as move back.
    read_fix(run, FixSlot::first);
    ASSERT_TRUE(pos_at_end(run));
    ASSERT_TRUE(restore_pos(run));
    EXPECT_FALSE(pos_at_end(run));
    read_fix(run, FixSlot::first);
    EXPECT_EQ(run.fix.ss, 16);
}

TEST(PositionFileDeathTest, ReadErrorEndsTheRun) {
    ConversionRun run = pos_run("h\n1,2,3,4,5,1/2/3,4:5:6\n7,8,9");
    run.nom_file3 = "p.pos";
    // The second record starts at byte 24, so the failure at 27 comes in the middle of "7,8,9",
    // after the first record has been read whole.
    fail_stream_at(run.stream3, 27);
    read_fix(run, FixSlot::first);
    EXPECT_EXIT(read_fix(run, FixSlot::first), testing::ExitedWithCode(1), "Errore di lettura del file p.pos");
}

}  // namespace
