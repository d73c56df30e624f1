/*
 * Cuts a log line into fields and turns each field into a number, refusing text that is not wholly
 * one. Integers are built digit by digit here, while decimals go through scan_decimal, which must
 * end where the text does. Both clock forms split their text in their own way and meet in
 * clock_parts, which checks the ranges and adds up the microseconds. The integer and clock readers
 * set their output only on success.
 */
#include "gnss/text_fields.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "textio/number_scan.h"

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool pos_fields(std::string_view line, std::string_view (&fields)[7]) {
    size_t p = 0;
    for (int i = 0; i < 7; ++i) {
        size_t c = line.find(',', p);
        if (c == std::string_view::npos && i < 6) return false;
        // A seventh comma ends the last field and what follows it is dropped; with none the field
        // runs to the end of the line.
        fields[i] = trimmed(line.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p));
        p = c == std::string_view::npos ? line.size() : c + 1;
    }
    return true;
}

bool plain_decimal(std::string_view text, double& value) {
    if (text.empty()) return false;
    // The shape is checked before the scan, so 1e5, 1.2.3 and a lone sign are refused whatever the
    // scanner would take.
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    bool any = false, point = false;
    for (size_t k = i; k < text.size(); ++k) {
        if (digit(text[k])) any = true;
        else if (text[k] == '.' && !point) point = true;
        else return false;
    }
    if (!any) return false;
    StringSource in{text.data(), text.data() + text.size()};
    return decimal_to_double(scan_decimal(in), value) && in.p == text.data() + text.size() && std::isfinite(value);
}

bool small_integer(std::string_view text, int& value) {
    // Nine digits reach at most 999999999, which a 32-bit int holds, so v cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    int v = 0;
    for (char c : text) {
        if (!digit(c)) return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

namespace {

// The decimals after a seconds' point, in microseconds.
bool micros_of(std::string_view decimals, int64_t& micros) {
    int64_t v = 0, scale = 100000;
    for (char c : decimals) {
        if (!digit(c)) return false;
        // For "25" this adds 200000 and 50000. After six digits scale is 0: later ones add nothing
        // but must still be digits.
        if (scale > 0) v += (c - '0') * scale;
        scale /= 10;
    }
    micros = v;
    return true;
}

bool clock_parts(int h, int m, int s, std::string_view decimals, int64_t& micros) {
    int64_t fraction;
    // Upper bounds are enough, since both callers pass numbers made of digits alone. A second of
    // 60 is refused, so the result stays below one day.
    if (h > 23 || m > 59 || s > 59 || !micros_of(decimals, fraction)) return false;
    micros = ((h * 60 + m) * 60 + s) * int64_t{1000000} + fraction;
    return true;
}

}  // namespace

bool clock_of(std::string_view text, int64_t& micros) {
    if (text.size() < 6) return false;
    for (int i = 0; i < 6; ++i)
        if (!digit(text[i])) return false;
    std::string_view decimals;
    if (text.size() > 6) {
        if (text[6] != '.') return false;
        decimals = text.substr(7);
    }
    auto two = [&](int i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); };
    return clock_parts(two(0), two(2), two(4), decimals, micros);
}

bool colon_clock_of(std::string_view text, int64_t& micros) {
    size_t a = text.find(':');
    if (a == std::string_view::npos) return false;
    size_t b = text.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    std::string_view sec = text.substr(b + 1);
    size_t point = sec.find('.');
    int h, m, s;
    if (!small_integer(text.substr(0, a), h) || !small_integer(text.substr(a + 1, b - a - 1), m) ||
        !small_integer(sec.substr(0, point), s))
        return false;
    return clock_parts(h, m, s, point == std::string_view::npos ? std::string_view() : sec.substr(point + 1), micros);
}

bool short_integer_of(std::string_view text, int& value) {
    if (text.empty() || text.size() > 7) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // Seven characters pass only with a minus: a lone "-" and 1234567 both fail here.
    if (i == text.size() || text.size() - i > 6) return false;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (!digit(text[i])) return false;
        v = v * 10 + (text[i] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return true;
}

// Unlike plain_decimal, this checks neither the shape nor that the value is finite; pos_record_of
// tests the latter itself.
bool number_of(std::string_view text, double& value) {
    // Read in place: a number that ends with the text is the usual case, and the scanner's quick way.
    StringSource in{text.data(), text.data() + text.size()};
    return !text.empty() && decimal_to_double(scan_decimal(in), value) && in.p == in.end;
}
