// NMEA 0183 sentences. As a careful reader does it: the checksum first, the fields split once, the
// sentence found in one table whose rows give its name, the fewest fields it needs and its
// decoder, so that a short sentence never reaches a decoder; every field is optional to the
// splitting and checked by its decoder, and a sentence that fails is dropped, never guessed.
#include <cstring>

#include "gnss/log_reader.h"
#include "gnss/text_fields.h"

namespace {

constexpr size_t kMostFields = 40;

// The fields of a sentence, the first n of them set (the rest are never read: a decoder needs its
// least count of fields, and is given no fewer). Left unset by its making, as there are 40.
struct Fields {
    union {
        std::string_view f[kMostFields];
    };
    size_t n = 0;
    Fields() {}
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Latitude or longitude from ddmm.mmmm (or dddmm.mmmm) and its hemisphere letter. The minutes
// begin with their two digits: a sign there is no angle.
bool angle_of(std::string_view text, std::string_view side, char plus, char minus, double most, double& out) {
    size_t point = text.find('.');
    size_t whole = point == std::string_view::npos ? text.size() : point;
    if (whole < 3 || whole > 5 || side.size() != 1 || (side[0] != plus && side[0] != minus)) return false;
    int degrees;
    double minutes;
    if (!small_integer(text.substr(0, whole - 2), degrees) || !digit(text[whole - 2]) ||
        !plain_decimal(text.substr(whole - 2), minutes) || !(minutes < 60))
        return false;
    double v = degrees + minutes / 60;
    if (!(v <= most)) return false;
    out = side[0] == minus ? -v : v;
    return true;
}

// The time of a GGA or GNS (field 1), which may be empty: false when it is there but no time.
bool position_clock(const std::string_view* f, Sentence& s) {
    s.kind = SentenceKind::no_fix;
    if (f[1].empty()) return true;
    if (!clock_of(f[1], s.clock)) {
        s.kind = SentenceKind::none;
        return false;
    }
    s.has_clock = true;
    return true;
}

// The position and altitude of a GGA or GNS (fields 2 to 5 and 9) of quality q: a fix, no fix when
// the quality is none or a field is empty, unreadable when a field is malformed.
void position_fix(const std::string_view* f, Quality q, Sentence& s) {
    if (q == Quality::none || !s.has_clock || f[2].empty() || f[4].empty() || f[9].empty()) return;
    if (!angle_of(f[2], f[3], 'N', 'S', 90, s.fix.lat) || !angle_of(f[4], f[5], 'E', 'W', 180, s.fix.lon) ||
        !plain_decimal(f[9], s.fix.alt)) {
        s.kind = SentenceKind::none;
        return;
    }
    s.fix.quality = q;
    s.kind = SentenceKind::fix;
}

void decode_gga(const Fields& fs, Sentence& s) {
    const std::string_view* f = fs.f;
    if (!position_clock(f, s)) return;
    if (f[6].size() != 1 || !digit(f[6][0])) {
        if (!f[6].empty()) s.kind = SentenceKind::none;
        return;
    }
    // 0 no fix, 1 GPS, 2 differential, 3 PPS, 4 RTK fixed, 5 RTK float, 6 estimated, 7 manual,
    // 8 simulated, 9 SBAS (some receivers).
    static const Quality kGga[10] = {Quality::none, Quality::gps,  Quality::dgps, Quality::gps,  Quality::rtk,
                                     Quality::rtk_float, Quality::none, Quality::none, Quality::none, Quality::dgps};
    position_fix(f, kGga[f[6][0] - '0'], s);
}

// GNS: a mode letter for each system; the best of them is the fix's quality.
void decode_gns(const Fields& fs, Sentence& s) {
    const std::string_view* f = fs.f;
    if (!position_clock(f, s)) return;
    Quality q = Quality::none;
    for (char c : f[6]) {
        Quality m = c == 'A' ? Quality::gps : (c == 'D' || c == 'P') ? Quality::dgps
                  : c == 'F' ? Quality::rtk_float : c == 'R' ? Quality::rtk : Quality::none;
        if (m > q) q = m;
    }
    position_fix(f, q, s);
}

// RMC: the date ddmmyy, taken only from a valid fix (a receiver without one often has no date).
void decode_rmc(const Fields& fs, Sentence& s) {
    const std::string_view* f = fs.f;
    s.kind = SentenceKind::other;
    if (f[1].empty() || !clock_of(f[1], s.clock)) return;
    s.has_clock = true;
    if (f[2] != "A" || !date_of_text(f[9], DateForm::ddmmyy, s.day)) return;
    s.has_date = true;
    s.kind = SentenceKind::date;
}

// ZDA: day, month and the year in four digits.
void decode_zda(const Fields& fs, Sentence& s) {
    const std::string_view* f = fs.f;
    s.kind = SentenceKind::other;
    if (f[1].empty() || !clock_of(f[1], s.clock)) return;
    s.has_clock = true;
    int day, month, year;
    if (!small_integer(f[2], day) || !small_integer(f[3], month) || !small_integer(f[4], year) || year < 1980 ||
        !is_date(year, month, day))
        return;
    s.has_date = true;
    s.day = days_from_civil(year, month, day);
    s.kind = SentenceKind::date;
}

struct SentenceType {
    const char* name;
    size_t least_fields;  // the address included
    void (*decode)(const Fields&, Sentence&);
};

const SentenceType kTypes[] = {
    {"GGA", 10, decode_gga},
    {"GNS", 10, decode_gns},
    {"RMC", 10, decode_rmc},
    {"ZDA", 5, decode_zda},
};

// The checksum written after the '*' at star: two hexadecimal digits; -1 when there are none.
int written_checksum(std::string_view line, size_t star) {
    int hi = star + 1 < line.size() ? hex_value(line[star + 1]) : -1;
    int lo = star + 2 < line.size() ? hex_value(line[star + 2]) : -1;
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Where a line's sentence begins: at the last '$' whose checksum holds, else at the last '$' (a
// sentence holds no '$', but a binary frame glued before or after it may); npos when there is none.
// One pass from the end, with the exclusive or of the bytes after each place, whatever the '$'s.
size_t sentence_start(std::string_view line) {
    size_t last = std::string_view::npos, star = std::string_view::npos;
    unsigned after = 0, after_star = 0;  // the exclusive or of the bytes after i, and from the star on
    for (size_t i = line.size(); i-- > 0;) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '$') {
            if (last == std::string_view::npos) last = i;
            if (star != std::string_view::npos && written_checksum(line, star) == static_cast<int>(after ^ after_star))
                return i;
        }
        after ^= c;
        if (c == '*') {
            star = i;
            after_star = after;
        }
    }
    return last;
}

// Whether the bytes before a sentence are a frame of their own: a byte that is no printable
// character nor a tab, or a '$' (a sentence cut short). A logger's stamp is text, and no frame.
bool frame_before(std::string_view bytes) {
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '$' || (b < 0x20 && c != '\t') || b > 0x7E) return true;
    }
    return false;
}

// The body of a sentence (after its '$') up to its '*' or its end, in one pass: the exclusive or
// of its bytes, whether they are all printable, and its fields, split at the commas (too many: n
// past kMostFields).
struct Body {
    size_t star = std::string_view::npos;
    unsigned sum = 0;
    bool printable = true;
    Fields fs;
};

// What a byte of a body is to split_body: one of no note, a comma, the star, or no printable one.
enum ByteKind : unsigned char { kPlain, kComma, kStar, kUnprintable };
struct ByteKinds {
    unsigned char of[256];
};
constexpr ByteKinds byte_kinds() {
    ByteKinds k{};
    for (int c = 0; c < 256; ++c) k.of[c] = c < 0x20 || c > 0x7E ? kUnprintable : c == ',' ? kComma : c == '*' ? kStar : kPlain;
    return k;
}
constexpr ByteKinds kByteKinds = byte_kinds();

void split_body(std::string_view body, Body& b) {
    size_t from = 0, i = 0;
    unsigned sum = 0;
    for (; i < body.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(body[i]);
        const unsigned char kind = kByteKinds.of[c];
        if (kind == kPlain) {
            sum ^= c;
            continue;
        }
        if (kind == kStar) {
            b.star = i;
            break;
        }
        sum ^= c;
        if (kind == kUnprintable) {
            b.printable = false;
            continue;
        }
        if (b.fs.n < kMostFields) b.fs.f[b.fs.n] = body.substr(from, i - from);
        ++b.fs.n;
        from = i + 1;
    }
    b.sum = sum;
    if (b.fs.n < kMostFields) b.fs.f[b.fs.n] = body.substr(from, i - from);
    ++b.fs.n;
}

int64_t parsed = 0;

}  // namespace

int64_t nmea_sentences_parsed() { return parsed; }

Sentence nmea_sentence(std::string_view line) {
    ++parsed;
    Sentence s;
    // A line that is one sentence, its only '$' first, begins there; any other is looked at whole.
    size_t dollar = !line.empty() && line[0] == '$' && !std::memchr(line.data() + 1, '$', line.size() - 1)
                        ? 0
                        : sentence_start(line);
    if (dollar == std::string_view::npos) return s;
    s.frame = frame_before(line.substr(0, dollar));
    std::string_view body = line.substr(dollar + 1);
    Body b;
    split_body(body, b);
    // The checksum: two hexadecimal digits after the '*' (anything after them is not the sentence's).
    if (b.star != std::string_view::npos) {
        int written = written_checksum(body, b.star);
        if (written < 0) return s;
        s.checksum = true;
        if (b.sum != static_cast<unsigned>(written)) {
            s.kind = SentenceKind::bad_checksum;
            return s;
        }
    }
    if (!b.printable || b.fs.n > kMostFields) return s;
    const Fields& fs = b.fs;
    std::string_view address = fs.f[0];
    if (address.empty()) return s;
    for (char c : address)
        if (!((c >= 'A' && c <= 'Z') || digit(c))) return s;
    s.kind = SentenceKind::other;
    // Proprietary sentences ($P...) and addresses that are no talker and type are of no use here.
    if (address[0] == 'P' || address.size() != 5) return s;
    for (const SentenceType& t : kTypes) {
        if (address.substr(2) != t.name) continue;
        if (fs.n < t.least_fields) {
            s.kind = SentenceKind::none;
            return s;
        }
        t.decode(fs, s);
        return s;
    }
    return s;
}
