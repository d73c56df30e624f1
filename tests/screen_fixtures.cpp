// Writes the survey of one screen scenario into a folder: screen_fixtures NAME DIR
#include <array>
#include <map>
#include <string>
#include <sys/stat.h>

#include "survey.h"
#include "survey_generator.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string name = argv[1], dir = argv[2];
    ::mkdir(dir.c_str(), 0755);
    Survey s(dir);
    if (name == "normal" || name == "accented" || name == "missing") {
        // The accented survey is the normal one under a base name of 10 bytes; the missing one
        // has no GPS log.
        std::string base = name == "accented" ? "profilo_\xc3\xa8" : "survey";
        s.radar(1024, 401, {{0, {10, 5, 0, 0}}, {346, {10, 5, 7, 25}}, {400, {10, 6, 12, 50}}}, base + ".bin");
        s.layer("12,L1,345.5,0.12,\n13,L1,400,0.2,\n", "Layer id,trac,twt(ns),\n", base + ".lay");
        if (name != "missing") s.pos(gps_log(10, 3, 0, 30), base + ".pos");
    } else if (name == "shorter") {
        s.radar(1024, 1, {{0, {10, 5, 0, 0}}});
        s.layer("");
        s.pos("h\n45.1234,9.1234,123456789,5000000,100,1/1/2024,10:2:50\n" + gps_record(1, 10, 3, 0));
    } else if (name == "eighty") {
        s.radar(1024, 6, {{0, {10, 5, 0, 0}}, {1, {10, 4, 15, 50}}, {5, {10, 7, 55, 0}}});
        s.layer("1,L1,1,\n2,L1,5,\n");
        std::string log = gps_log(10, 3, 0, 30);
        std::string plain = gps_record(8, 10, 4, 20);
        log.replace(log.find(plain), plain.size(), "45.03125,9.03125,5000800,5000080,1108,12/12/2024,10:04:20\n");
        s.pos(log);
    } else if (name == "scrolled") {
        // Long enough that most progress frames are never drawn.
        std::map<long, std::array<int, 4>> stamps;  // trace n at 10:05:00 + n / 2 s
        for (int n = 0; n <= 400; ++n) stamps[n] = {10, 5 + n / 120, n / 2 % 60, n % 2 * 50};
        s.radar(1024, 401, stamps);
        std::string data;
        for (int i = 0; i < 40000; ++i) data += std::to_string(i) + ",L1," + std::to_string(i % 401) + ",0.1,\n";
        s.layer(data);
        s.pos(gps_log(10, 3, 0, 60));
    } else if (name == "long") {
        SurveyPlan plan;
        plan.lines = 3000000;
        plan.fixes = 40000;
        plan.step = 1;
        write_survey(dir, plan);
    } else {
        return 2;
    }
    return 0;
}
