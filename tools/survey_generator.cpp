/*
 * Writes a synthetic survey, a GPS log, a radar data file and a layer file under one base name,
 * and supplies the plans and the answers that go with it. The three files are built in turn from
 * one random sequence, so adding, removing or moving a draw changes what follows it for the same
 * seed. Draws happen only for damage or timeless runs: a plan with neither gives the same files
 * whatever its seed.
 */
#include "survey_generator.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "splitmix.h"

namespace {

// Writes a file whole; false when it could not be.
bool save(const std::string& path, const std::string& bytes) {
    // A failed open makes the write do nothing, and close flushes what is buffered, so the single
    // check after it covers all three steps.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    return !f.fail();
}

// The hour wraps at 24 while the date stays fixed, so a log running past midnight goes back to 00
// under the same date. Calling it twice for one fix can give different text, as each call draws
// its own damage.
std::string gps_line(SplitMix& rnd, long j, long t, bool messy) {
    char buf[200];
    double lat = 45.0 + j * 1e-5, lon = 9.0 + j * 2e-5;
    double x = 500000.0 + j * 0.7, y = 5000000.0 + j * 0.9;
    std::snprintf(buf, sizeof buf, "%.8f,%.8f,%.3f,%.3f,%.2f,%02d/%02d/%d,%02ld:%02ld:%02ld", lat, lon, x, y, 120.0 + (j % 50) * 0.1,
                  12, 5, 2024, t / 3600 % 24, t / 60 % 60, t % 60);
    std::string line = buf;
    if (messy) {
        long r = rnd.below(1000);
        // The cut length is below the full one, so at least one character goes, and the line may
        // end up empty.
        if (r < 10) line.resize(static_cast<size_t>(rnd.below(static_cast<long>(line.size()))));  // partial record
        else if (r < 20) line += ",A";                                                           // junk after it
        else if (r < 25) line += ".5";                                                           // fractional seconds
        else if (r < 30) line.insert(static_cast<size_t>(rnd.below(static_cast<long>(line.size()))), " ");
    }
    return line;
}

// A run of lines that each set a few fields of a record but no hour, minute or second.
std::string timeless_run(SplitMix& rnd, long j, const std::string& eol) {
    std::string run;
    for (long k = 1 + rnd.below(60); k > 0; --k) {
        // With j = 95 and k = 3 this is "5.3". Even the longest form below stops at the date, the
        // sixth field, leaving the time unset.
        std::string v = std::to_string(j % 90) + "." + std::to_string(k);
        switch (rnd.below(3)) {
            case 0: run += v; break;
            case 1: run += v + "," + std::to_string(k); break;
            default: run += v + ",9.5,500000.25,5000000.75," + std::to_string(k) + ",1/2/2024"; break;
        }
        run += eol;
    }
    return run;
}

}  // namespace

bool write_survey(const std::string& dir, const SurveyPlan& plan) {
    SplitMix rnd{plan.seed * 0x2545F4914F6CDD1Dull + 7};
    const bool messy = plan.messy;

    // GPS log.
    std::string pos = "latitude,longitude,x,y,alt,date,time\n";
    std::string eol = messy && rnd.chance(300) ? "\r\n" : "\n";
    long offset = (messy && rnd.chance(300)) || (plan.timeless_runs && rnd.chance(500)) ? 5 : 0;  // unaligned to the minute
    // With 400 fixes an early end falls between 200 and 399. The radar stamps still span the full
    // plan, so the later traces have no fixes around them.
    long end_early = messy && rnd.chance(150) ? plan.fixes / 2 + rnd.below(plan.fixes / 2) : plan.fixes;
    std::vector<long> times;
    for (long j = 0; j < plan.fixes; ++j) {
        long t = plan.start + offset + j * plan.step;
        times.push_back(t);
        if (j >= end_early) continue;
        // Drawing 4 at j = 10 drops fixes 10 to 14, the loop's own increment adding one to the
        // draw.
        if (messy && rnd.chance(3)) { j += rnd.below(30); continue; }  // a gap
        if (messy && rnd.chance(20)) pos += "$GPGGA,junk,line*5C" + eol;
        if (messy && rnd.chance(10)) pos += eol;                            // a blank line
        pos += gps_line(rnd, j, t, messy) + eol;
        if (messy && rnd.chance(5)) pos += gps_line(rnd, j, t, messy) + eol;  // the same second twice
        if (plan.timeless_runs && rnd.chance(40)) pos += timeless_run(rnd, j, eol);
    }
    if (messy && rnd.chance(100) && !pos.empty()) pos.resize(pos.size() - eol.size());  // no final line end
    if (messy && rnd.chance(50)) pos.insert(pos.size() / 2 + static_cast<size_t>(rnd.below(static_cast<long>(pos.size() / 2))), "\x1a");
    if (!save(dir + "/survey.pos", pos)) return false;

    // Radar data file: trace i's stamp advances evenly from two minutes into the log to its end.
    const long record = plan.lungbin + 4;
    // 158 bytes come before the first record, and each record is a 4-byte stamp followed by
    // lungbin bytes left at zero: 3 traces of 512 make 158 + 3 * 516 = 1706 bytes.
    std::string bin(158 + static_cast<size_t>(plan.lines) * static_cast<size_t>(record), '\0');
    long first = (plan.start + offset + 120) * 100;
    long last = (plan.start + offset + (plan.fixes - 1) * plan.step) * 100;
    // A log shorter than two minutes would run the stamps backwards; here every trace gets the
    // same stamp instead.
    if (last < first) last = first;
    for (long i = 0; i < plan.lines; ++i) {
        long h = first + (last - first) * i / (plan.lines > 1 ? plan.lines : 1);
        long t = h / 100;
        // Hundredths 4530025 become the bytes 12, 35, 0, 25.
        unsigned char stamp[4] = {static_cast<unsigned char>(t / 3600 % 24), static_cast<unsigned char>(t / 60 % 60),
                                  static_cast<unsigned char>(t % 60), static_cast<unsigned char>(h % 100)};
        if (messy && rnd.chance(3)) stamp[rnd.below(4)] = static_cast<unsigned char>(rnd.below(256));
        for (int b = 0; b < 4; ++b) bin[158 + static_cast<size_t>(i * record) + static_cast<size_t>(b)] = static_cast<char>(stamp[b]);
    }
    if (!save(dir + "/survey.bin", bin)) return false;

    // Layer file.
    std::string lay;
    for (int i = 1; i <= 10; ++i) lay += "preamble " + std::to_string(i) + eol;
    lay += "Layer id,trac,twt(ns),amp," + eol;
    char buf[160];
    for (long i = 0; i < plan.lines; ++i) {
        long n = i;
        std::string trace = std::to_string(n);
        std::string tail = ",";
        if (messy) {
            // The bounds are cumulative, in thousandths: 40, 20, 5, 5 and 20, leaving 910 lines in
            // 1000 untouched here.
            long r = rnd.below(1000);
            if (r < 40) trace = std::to_string(rnd.below(i + 1));               // back in time
            else if (r < 60) trace = std::to_string(n) + ".5";                 // a half rounds up
            else if (r < 65) trace = std::to_string(plan.lines + rnd.below(100));  // beyond the radar file
            else if (r < 70) trace = "-" + std::to_string(rnd.below(3));
            else if (r < 90) tail = "";                                        // no final comma
        }
        std::snprintf(buf, sizeof buf, "%ld,L1,%s,%.2f%s", i + 1, trace.c_str(), 10.0 + (i % 97) * 0.25, tail.c_str());
        std::string line = buf;
        if (messy && rnd.chance(10)) line = "L2,short";  // no third field
        lay += line + eol;
    }
    return save(dir + "/survey.lay", lay);
}

// Seed 5 gives 45 lines, 415 fixes 10 s apart from 10:59:55, undamaged but with timeless runs. The
// shortest log, 150 fixes at 1 s, still outlasts the two minutes before the first trace.
SurveyPlan varied_plan(uint64_t seed) {
    SurveyPlan plan;
    plan.seed = seed;
    plan.lines = 10 + static_cast<long>(seed * 37 % 150);
    plan.fixes = 150 + static_cast<long>(seed * 53 % 400);
    const int steps[] = {1, 5, 10};
    plan.step = steps[seed % 3];
    plan.messy = seed % 5 != 0;
    plan.timeless_runs = seed % 4 == 1;
    plan.start = static_cast<long>(seed * 7919 % 86400);
    return plan;
}

// The last answer must be the lungbin the survey was written with, since it sets the record length
// in the radar file.
std::string survey_answers(const SurveyPlan& plan, int passo_gps) {
    return "survey\nsurvey\nsurvey\n16.7\n" + std::to_string(passo_gps) + "\n" + std::to_string(plan.lungbin) + "\n";
}
