// A generated site of a dozen profiles crossing an area both ways, with GPS altitudes, an antenna
// height and an offset, and picks at the exact two-way times of known depths: first that the site
// is what it claims (the converter finds the GPS antenna where the walk had it at every trace),
// then laygps-mappa's values of every pick against the truths, alone and as a site.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site_generator.h"
#include "test_support.h"

namespace {

// The site, made once for the program (every test of it runs in a process of its own under
// ctest, so each makes it once).
struct Site {
    TempDir dir;
    SitePlan plan;
    SiteTruth truth;
    bool made = false;
    std::string why;
};

const Site& site() {
    static Site s;  // its folder removed at the program's end
    static const bool once = [] {
        s.plan.pos_program = LAYGPS_POS_BIN;
        s.plan.converter_program = native_converter_path();
        s.made = write_site(s.dir.dir, s.plan, s.truth, s.why);
        return true;
    }();
    (void)once;
    return s;
}

std::string text_of(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The program under test: the one built here, or another named by LAYGPS_MAPPA (as in test_mappa).
std::string mappa_program() {
    const char* other = std::getenv("LAYGPS_MAPPA");
    return other && *other ? other : LAYGPS_MAPPA_BIN;
}

// laygps-mappa on the site, run once for the program: each profile alone, the site by its tables'
// names (sito) and the same site as the folder that holds them (cartella, made from the folder's
// parent).
struct Mapped {
    std::vector<RunResult> profiles;
    RunResult site, folder;
};

const Mapped& mapped() {
    static Mapped runs;
    static const bool once = [] {
        const Site& s = site();
        if (!s.made) return false;
        const std::vector<std::string> values = {"--velocita", text_of(s.plan.velocita), "--antenna", text_of(s.plan.antenna),
                                                 "--offset", text_of(s.plan.offset)};
        RunOptions o;
        for (const std::string& name : s.truth.names) {
            o.args = values;
            o.args.insert(o.args.end(), {name, "day"});
            runs.profiles.push_back(run_program(mappa_program(), s.dir.dir, "", o));
        }
        o.args = values;
        o.args.insert(o.args.end(), {"--gps", "day.pos", "--sito", "sito"});
        o.args.insert(o.args.end(), s.truth.names.begin(), s.truth.names.end());
        runs.site = run_program(mappa_program(), s.dir.dir, "", o);
        const size_t slash = s.dir.dir.rfind('/');
        const std::string parent = s.dir.dir.substr(0, slash), folder = s.dir.dir.substr(slash + 1);
        o.args = values;
        o.args.insert(o.args.end(), {"--gps", folder + "/day.pos", "--sito", folder + "/cartella", folder});
        runs.folder = run_program(mappa_program(), parent, "", o);
        return true;
    }();
    (void)once;
    return runs;
}

// A CSV file read as a GIS reads it: a byte order mark, RFC 4180 quoting (a quoted field may hold
// commas, quotes doubled and line ends), every record ended by CR LF.
struct Csv {
    bool bom = false;
    std::string error;                           // the first fault of its form, if any
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // the records after the header
    int column(const std::string& name) const {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return static_cast<int>(i);
        return -1;
    }
};

Csv parse_csv(const std::string& text) {
    Csv csv;
    size_t i = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) csv.bom = true, i = 3;
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, was_quoted = false;
    while (i < text.size()) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', i += 2;
            else if (c == '"') quoted = false, ++i;
            else field += c, ++i;
        } else if (c == '"') {
            if (!field.empty() || was_quoted) { csv.error = "a quote inside an unquoted field at byte " + std::to_string(i); break; }
            quoted = was_quoted = true, ++i;
        } else if (c == ',') {
            record.push_back(field), field.clear(), was_quoted = false, ++i;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(field), field.clear(), was_quoted = false, i += 2;
            records.push_back(record), record.clear();
        } else if (c == '\r' || c == '\n') {
            csv.error = "a line end other than CR LF at byte " + std::to_string(i);
            break;
        } else {
            if (was_quoted) { csv.error = "text after a closing quote at byte " + std::to_string(i); break; }
            field += c, ++i;
        }
    }
    if (csv.error.empty() && (quoted || !field.empty() || !record.empty())) csv.error = "the last record has no CR LF";
    if (!records.empty()) {
        csv.header = records.front();
        csv.rows.assign(records.begin() + 1, records.end());
    }
    return csv;
}

Csv read_csv(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    Csv csv;
    if (!f) { csv.error = path + ": not there"; return csv; }
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return parse_csv(text);
}

std::optional<double> number(const std::string& field) {
    if (field.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return v;
}

// Seconds after midnight of an "istante" YYYY-MM-DDThh:mm:ss.ssZ on the given date; none when it is
// not one, or on another day.
std::optional<double> instant_on(const std::string& field, const SiteTruth& t) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT", t.year, t.month, t.day);
    if (field.size() != 23 || field.compare(0, 11, date) != 0 || field[13] != ':' || field[16] != ':' || field[19] != '.' ||
        field[22] != 'Z')
        return std::nullopt;
    const auto h = number(field.substr(11, 2)), m = number(field.substr(14, 2)), s = number(field.substr(17, 5));
    if (!h || !m || !s) return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

// Failures of one check over many picks: how many, and the first few of them.
struct Tally {
    long bad = 0;
    std::string first;
    void fail(const std::string& what) {
        if (bad++ < 3) first += what + "\n";
    }
};

const std::vector<std::string> kPointColumns = {"n_riga", "traccia", "strato", "controllo", "scarto_m", "lat", "lon", "fuso",
                                                "est", "nord", "distanza_m", "istante", "profondita_m", "quota_suolo_m",
                                                "quota_strato_m"};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
        fields.push_back(line.substr(from, comma - from));
    fields.push_back(line.substr(from));
    return fields;
}

// A single-precision value's step at v.
double float_step(double v) {
    const float f = static_cast<float>(std::fabs(v));
    return static_cast<double>(std::nextafter(f, INFINITY)) - static_cast<double>(f);
}

}  // namespace

// The generator is right: each pNN.out has a line for every pick, with the trace's stamp, and the
// position the converter interpolated between the GPS log's whole seconds is where the walk had
// the GPS antenna at that instant, to the table's single precision (the GPS log's 8 and 3
// decimals beside it); on a straight line walked at an even pace the 1 s interpolation is exact.
// The radar's antenna is the offset behind it. laygps-mappa finds nothing wrong with the site but the
// receiver's outage that the plan puts in one profile.
TEST(SiteGenerator, TheConverterFindsTheGpsAntennaAtEveryTrace) {
    const Site& s = site();
    ASSERT_TRUE(s.made) << s.why;
    ASSERT_EQ(s.truth.names.size(), 12u);
    EXPECT_LE(s.truth.log_begin + 180 * 100, s.truth.first_stamp.front() - s.truth.clock_shift * 100)
        << "the log begins three minutes before the first trace";
    EXPECT_GT(s.truth.side, 55);
    EXPECT_LT(s.truth.side, 70);
    Tally stamps, lat, lon, east, north, offset;
    size_t next = 0;
    for (size_t k = 0; k < s.truth.names.size(); ++k) {
        const std::string out = s.dir.read(s.truth.names[k] + ".out");
        size_t from = out.find("\r\n") + 2;
        ASSERT_EQ(out.substr(0, from), "n,strato,scan,twt(ns),amp,ora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\r\n");
        long lines = 0;
        for (size_t end; (end = out.find("\r\n", from)) != std::string::npos; from = end + 2, ++lines) {
            ASSERT_LT(next, s.truth.picks.size());
            const SitePick& p = s.truth.picks[next++];
            ASSERT_EQ(p.profile, static_cast<int>(k + 1));
            ASSERT_EQ(p.line, lines + 2);
            const std::vector<std::string> f = split(out.substr(from, end - from));
            ASSERT_EQ(f.size(), 15u) << out.substr(from, end - from);
            const std::string where = s.truth.names[k] + " line " + std::to_string(p.line) + ": ";
            const long stamp = std::atol(f[5].c_str()) * 360000 + std::atol(f[6].c_str()) * 6000 + std::atol(f[7].c_str()) * 100 +
                               std::atol(f[8].c_str());
            if (stamp != p.stamp) stamps.fail(where + std::to_string(stamp) + " for " + std::to_string(p.stamp));
            const double x = std::atof(f[9].c_str()), y = std::atof(f[10].c_str()), la = std::atof(f[11].c_str()),
                         lo = std::atof(f[12].c_str());
            if (std::fabs(la - p.gps_lat) > float_step(p.gps_lat) + 1e-8) lat.fail(where + f[11] + " for " + text_of(p.gps_lat));
            if (std::fabs(lo - p.gps_lon) > float_step(p.gps_lon) + 1e-8) lon.fail(where + f[12] + " for " + text_of(p.gps_lon));
            if (std::fabs(x - p.gps_e) > float_step(p.gps_e) + 1e-3) east.fail(where + f[9] + " for " + std::to_string(p.gps_e));
            if (std::fabs(y - p.gps_n) > float_step(p.gps_n) + 1e-3) north.fail(where + f[10] + " for " + std::to_string(p.gps_n));
            // Along a line the offset is the same in plan metres, to the projection's scale.
            const double apart = std::hypot(p.gps_e - p.radar_e, p.gps_n - p.radar_n);
            if (std::fabs(apart - s.plan.offset) > 0.005) offset.fail(where + std::to_string(apart));
        }
        EXPECT_EQ(lines, 2 * s.plan.traces) << s.truth.names[k];
    }
    EXPECT_EQ(next, s.truth.picks.size());
    for (const auto& [name, t] : std::map<std::string, const Tally*>{
             {"stamp", &stamps}, {"lat", &lat}, {"log", &lon}, {"xutm", &east}, {"yutm", &north}, {"offset", &offset}})
        EXPECT_EQ(t->bad, 0) << name << ":\n" << t->first;
    // Checked as it stands, the site is clean but for the receiver's one outage, in its profile.
    for (size_t k = 0; k < s.truth.names.size(); ++k) {
        RunOptions o;
        o.args = {s.truth.names[k], "day"};
        const RunResult r = run_program(mappa_program(), s.dir.dir, "", o);
        EXPECT_EQ(r.status, 0) << r.err;
        const bool outage = static_cast<int>(k + 1) == s.plan.outage_profile;
        EXPECT_NE(r.out.find(outage ? " righe dubbie, 1 osservazione (lacuna)\n" : "controllo: 0 righe dubbie, 0 osservazioni\n"),
                  std::string::npos)
            << s.truth.names[k] << "\n" << r.out;
    }
}

// Every pick of each profile alone, in pNN-punti.csv, against the truths: the depth of the printed
// two-way time, the layer's elevation, the distance walked from the profile's first trace, the
// instant in UTC and the position the offset moves it to.
TEST(MappaSite, EveryPickOfAProfileHasItsValues) {
    const Site& s = site();
    ASSERT_TRUE(s.made) << s.why;
    const Mapped& m = mapped();
    ASSERT_EQ(m.profiles.size(), s.truth.names.size());
    Tally rows, ids, depth, ground, elevation, distance, instant, moved, zone;
    size_t next = 0;
    for (size_t k = 0; k < s.truth.names.size(); ++k) {
        const std::string& name = s.truth.names[k];
        ASSERT_EQ(m.profiles[k].status, 0) << name << "\n" << m.profiles[k].out << m.profiles[k].err;
        const Csv csv = read_csv(s.dir.path(name + "-punti.csv"));
        ASSERT_EQ(csv.error, "") << name;
        EXPECT_TRUE(csv.bom) << name;
        ASSERT_EQ(csv.header, kPointColumns) << name;
        std::string types = s.dir.read(name + "-punti.csvt");
        while (!types.empty() && (types.back() == '\n' || types.back() == '\r')) types.pop_back();
        EXPECT_EQ(types, "\"Integer\",\"Integer\",\"String\",\"String\",\"Real\",\"Real\",\"Real\",\"String\",\"Real\",\"Real\","
                         "\"Real\",\"DateTime\",\"Real\",\"Real\",\"Real\"")
            << name;
        ASSERT_EQ(csv.rows.size(), static_cast<size_t>(2 * s.plan.traces)) << name;
        for (const std::vector<std::string>& r : csv.rows) {
            const SitePick& p = s.truth.picks[next++];
            const std::string where = name + " line " + std::to_string(p.line) + ": ";
            if (r.size() != kPointColumns.size()) { rows.fail(where + std::to_string(r.size()) + " fields"); continue; }
            auto value = [&](const char* column) { return number(r[static_cast<size_t>(csv.column(column))]); };
            if (value("n_riga") != static_cast<double>(p.line) || value("traccia") != static_cast<double>(p.trace) ||
                r[2] != "L" + std::to_string(p.layer))
                ids.fail(where + r[0] + "," + r[1] + "," + r[2]);
            if (r[7] != "32N") zone.fail(where + r[7]);
            const auto d = value("profondita_m"), g = value("quota_suolo_m"), e = value("quota_strato_m"),
                       walked = value("distanza_m"), x = value("est"), y = value("nord");
            // Three decimals of V * twt / 2, the twt as printed in the layer file.
            if (!d || std::fabs(*d - p.depth) > 0.0015) depth.fail(where + r[12] + " for " + text_of(p.depth));
            // The altitude is interpolated between fixes: the GPS log's whole seconds (2 decimals,
            // themselves interpolated between the receiver's fixes, across the outage too) on a
            // ground that curves a little between them, so a cm or so off the ground under the
            // radar's antenna; taken under the GPS antenna instead, on these slopes of 6 to 10 %
            // it would be 7 to 12 cm off.
            if (!g || std::fabs(*g - p.ground) > 0.05) ground.fail(where + r[13] + " for " + text_of(p.ground));
            if (!e || std::fabs(*e - p.elevation) > 0.05) elevation.fail(where + r[14] + " for " + text_of(p.elevation));
            if (!walked || std::fabs(*walked - p.distance) > 0.005 * p.distance + 0.03)
                distance.fail(where + r[10] + " for " + text_of(p.distance));
            const auto t = instant_on(r[11], s.truth);
            if (!t || std::fabs(*t - p.utc) > 0.01) instant.fail(where + r[11] + " for " + text_of(p.utc));
            // Where the radar's antenna was, offset m behind the GPS antenna along the line, in both
            // the UTM and the geographic columns (0.3 m: 3e-6 degrees of latitude, 4e-6 of longitude).
            const auto la = value("lat"), lo = value("lon");
            if (!x || !y || std::hypot(*x - p.radar_e, *y - p.radar_n) > 0.3 || !la || !lo ||
                std::hypot((*la - p.radar_lat) * 111132, (*lo - p.radar_lon) * 78846) > 0.3)
                moved.fail(where + r[5] + "," + r[6] + " " + r[8] + "," + r[9] + " for " + text_of(p.radar_lat) + "," +
                           text_of(p.radar_lon) + " " + std::to_string(p.radar_e) + "," + std::to_string(p.radar_n));
        }
    }
    for (const auto& [name, t] : std::map<std::string, const Tally*>{{"fields", &rows},
                                                                       {"n_riga traccia strato", &ids},
                                                                       {"fuso", &zone},
                                                                       {"profondita_m", &depth},
                                                                       {"quota_suolo_m", &ground},
                                                                       {"quota_strato_m", &elevation},
                                                                       {"distanza_m", &distance},
                                                                       {"istante", &instant},
                                                                       {"position", &moved}})
        EXPECT_EQ(t->bad, 0) << name << ":\n" << t->first;
}

// The site is its profiles together: sito-punti.csv less its first column profilo is the profiles'
// CSVs concatenated, header once; each profile's findings in sito-controlli.csv are those of the
// profile alone, figure for figure; and the folder of the tables gives the same site.
TEST(MappaSite, TheSiteIsItsProfilesTogether) {
    const Site& s = site();
    ASSERT_TRUE(s.made) << s.why;
    const Mapped& m = mapped();
    ASSERT_EQ(m.site.status, 0) << m.site.out << m.site.err;
    for (size_t k = 0; k < m.profiles.size(); ++k) ASSERT_EQ(m.profiles[k].status, 0) << m.profiles[k].err;
    const Csv site_points = read_csv(s.dir.path("sito-punti.csv"));
    ASSERT_EQ(site_points.error, "");
    EXPECT_TRUE(site_points.bom);
    std::vector<std::string> header = {"profilo"};
    header.insert(header.end(), kPointColumns.begin(), kPointColumns.end());
    ASSERT_EQ(site_points.header, header);
    size_t row = 0;
    for (const std::string& name : s.truth.names) {
        const Csv alone = read_csv(s.dir.path(name + "-punti.csv"));
        ASSERT_EQ(alone.error, "") << name;
        for (const std::vector<std::string>& r : alone.rows) {
            ASSERT_LT(row, site_points.rows.size()) << "the site ends inside " << name;
            std::vector<std::string> expected = {name};
            expected.insert(expected.end(), r.begin(), r.end());
            ASSERT_EQ(site_points.rows[row], expected) << "site row " << row + 1;
            ++row;
        }
    }
    EXPECT_EQ(row, site_points.rows.size()) << "rows beyond the profiles'";

    // The findings, by the profiles' columns. The texts are left out: they may name the file they
    // are in. With a column profilo the site's rows of a profile are those that name it; without,
    // the site's rows are the profiles' in turn.
    const Csv site_findings = read_csv(s.dir.path("sito-controlli.csv"));
    ASSERT_EQ(site_findings.error, "");
    EXPECT_TRUE(site_findings.bom);
    const int profilo = site_findings.column("profilo");
    size_t in_turn = 0;
    for (const std::string& name : s.truth.names) {
        const Csv alone = read_csv(s.dir.path(name + "-controlli.csv"));
        ASSERT_EQ(alone.error, "") << name;
        std::vector<const std::vector<std::string>*> theirs;
        for (const std::vector<std::string>& r : site_findings.rows)
            if (profilo >= 0 && static_cast<size_t>(profilo) < r.size() && r[static_cast<size_t>(profilo)] == name) theirs.push_back(&r);
        if (profilo < 0)
            for (size_t i = 0; i < alone.rows.size() && in_turn < site_findings.rows.size(); ++i)
                theirs.push_back(&site_findings.rows[in_turn++]);
        ASSERT_EQ(theirs.size(), alone.rows.size()) << name;
        for (size_t i = 0; i < alone.rows.size(); ++i)
            for (size_t c = 0; c < alone.header.size(); ++c) {
                const std::string& column = alone.header[c];
                if (column == "testo" || column == "consiglio") continue;
                const int at = site_findings.column(column);
                ASSERT_GE(at, 0) << column << " is not in the site's findings";
                const std::string site_value = static_cast<size_t>(at) < theirs[i]->size() ? (*theirs[i])[static_cast<size_t>(at)] : "";
                EXPECT_EQ(site_value, c < alone.rows[i].size() ? alone.rows[i][c] : "") << name << " finding " << i + 1 << " " << column;
            }
    }

    // The folder's every NAME.out, in the order of their names, is the same site.
    ASSERT_EQ(m.folder.status, 0) << m.folder.out << m.folder.err;
    EXPECT_EQ(s.dir.read("cartella-punti.csv"), s.dir.read("sito-punti.csv"));
}

namespace {

// An ESRI ASCII grid as read back: its header and its values, row 0 the north.
struct AscGrid {
    long columns = 0, rows = 0;
    double west = 0, south = 0, cell = 0, nodata = 0;
    std::vector<double> value;
    bool read = false;
};

AscGrid read_asc(const std::string& text) {
    AscGrid g;
    std::istringstream in(text);
    std::string key;
    in >> key >> g.columns >> key >> g.rows >> key >> g.west >> key >> g.south >> key >> g.cell >> key >> g.nodata;
    g.value.resize(static_cast<size_t>(g.columns * g.rows));
    for (double& v : g.value) in >> v;
    g.read = static_cast<bool>(in) && g.columns > 0 && g.rows > 0;
    return g;
}

}  // namespace

// The layers' surfaces over the whole site: the tilted plane (L1) is its plane at every cell that
// has a value, within the grid's millimetres and the picks' places; the paraboloid (L2) within
// the bound of linear interpolation on triangles of sides at most L, c L^2 / 3, and never below
// it (a convex surface's chords lie above it); no cell has a value farther from every pick than
// a triangle of sides at most L allows (L / sqrt 3, and half a cell's diagonal); GDAL reads each
// grid with its zone.
TEST(MappaSite, TheLayersAsSurfaces) {
    const Site& s = site();
    ASSERT_TRUE(s.made) << s.why;
    const double lato = 15, cella = 0.75;
    RunOptions o;
    o.args = {"--velocita", text_of(s.plan.velocita), "--antenna", text_of(s.plan.antenna), "--offset",
              text_of(s.plan.offset), "--lato", text_of(lato), "--cella", text_of(cella), "--gps", "day.pos", "--sito", "superfici"};
    o.args.insert(o.args.end(), s.truth.names.begin(), s.truth.names.end());
    const RunResult r = run_program(mappa_program(), s.dir.dir, "", o);
    ASSERT_EQ(r.status, 0) << r.err;
    // The radar's places, on a coarse index, for the distance from a cell to the nearest pick.
    std::map<std::pair<long, long>, std::vector<std::pair<double, double>>> near;
    for (const SitePick& p : s.truth.picks) near[{std::lround(p.radar_e / lato), std::lround(p.radar_n / lato)}].push_back({p.radar_e, p.radar_n});
    auto nearest = [&](double e, double n) {
        double best = 1e30;
        const long ce = std::lround(e / lato), cn = std::lround(n / lato);
        for (long de = -1; de <= 1; ++de)
            for (long dn = -1; dn <= 1; ++dn) {
                auto at = near.find({ce + de, cn + dn});
                if (at == near.end()) continue;
                for (const auto& [pe, pn] : at->second) best = std::min(best, std::hypot(pe - e, pn - n));
            }
        return best;
    };
    for (int layer : {1, 2}) {
        SCOPED_TRACE("L" + std::to_string(layer));
        const std::string name = "superfici-L" + std::to_string(layer) + "-profondita";
        const AscGrid g = read_asc(s.dir.read(name + ".asc"));
        ASSERT_TRUE(g.read);
        EXPECT_EQ(g.cell, cella);
        EXPECT_EQ(s.dir.read(name + ".prj").rfind("PROJCS[\"WGS_1984_UTM_Zone_32N\"", 0), 0u);
        long cells = 0, off = 0, far = 0;
        double worst = 0;
        for (long row = 0; row < g.rows; ++row)
            for (long col = 0; col < g.columns; ++col) {
                const double v = g.value[static_cast<size_t>(row * g.columns + col)];
                if (v == g.nodata) continue;
                ++cells;
                const double e = g.west + (col + 0.5) * cella, n = g.south + (g.rows - row - 0.5) * cella;
                const double truth = site_depth(s.plan, s.truth, layer, e, n), d = v - truth;
                worst = std::max(worst, std::fabs(d));
                // L1: the plane itself; L2: its chords, at most f L^2 / 3 above it.
                if (layer == 1 ? std::fabs(d) > 0.002 : (d < -0.002 || d > s.plan.f * lato * lato / 3 + 0.002)) ++off;
                if (nearest(e, n) > lato / std::sqrt(3.0) + cella) ++far;
            }
        EXPECT_GT(cells, 1000);
        EXPECT_EQ(off, 0) << "worst " << worst;
        EXPECT_EQ(far, 0);
        if (std::system("command -v gdalinfo >/dev/null 2>&1") == 0) {
            const std::string info = s.dir.dir + "/gdalinfo.txt";
            ASSERT_EQ(std::system(("gdalinfo '" + s.dir.dir + "/" + name + ".asc' >'" + info + "' 2>&1").c_str()), 0);
            const std::string said = s.dir.read("gdalinfo.txt");
            EXPECT_NE(said.find("UTM zone 32N"), std::string::npos) << said;
            EXPECT_NE(said.find("Size is " + std::to_string(g.columns) + ", " + std::to_string(g.rows)), std::string::npos);
        }
    }
    EXPECT_TRUE(s.dir.exists("superfici-L1-quota.asc"));
    const std::string page = s.dir.read("superfici.html");
    EXPECT_NE(page.find("<h2>Superfici</h2>"), std::string::npos);
    EXPECT_NE(page.find("src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}
