#include "textio/number_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

namespace {

// Most GPS values have few digits and a small exponent: D x 10^e with D below 2^53 and |e| at most
// 22, whose double from one IEEE multiplication or division of exact operands is the exact value
// correctly rounded, within half a double unit. The float nearest to that double is then the float
// nearest to the exact value, unless the double lies on the midpoint between two floats (or next
// to it), where the exact value could fall on either side: those, and floats out of the normal
// range, go the long way. Returns false when it cannot decide.
bool quick_float(const DecimalText& d, float& value) {
    static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (d.digits.size() > 16 || d.exponent < -22 || d.exponent > 22) return false;
    uint64_t digits = d.digits.head;
    if (digits >= (uint64_t{1} << 53)) return false;
    double exact_operand = static_cast<double>(digits);
    double q = d.exponent >= 0 ? exact_operand * kPowers[d.exponent] : exact_operand / kPowers[-d.exponent];
    if (!(q >= static_cast<double>(std::numeric_limits<float>::min()) &&
          q <= static_cast<double>(std::numeric_limits<float>::max())))
        return false;
    uint64_t bits;
    std::memcpy(&bits, &q, sizeof bits);
    uint64_t below_float = bits & ((uint64_t{1} << 29) - 1);  // the 29 bits a float does not keep
    uint64_t midpoint = uint64_t{1} << 28;
    if (below_float + 1 >= midpoint && below_float <= midpoint + 1) return false;
    value = static_cast<float>(q);
    return true;
}

// The same for a double: D x 10^e with D below 2^53 and |e| at most 22 is one IEEE operation on
// exact operands, whose result is the exact value correctly rounded.
bool quick_double(const DecimalText& d, double& value) {
    static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (d.digits.size() > 16 || d.exponent < -22 || d.exponent > 22) return false;
    if (d.digits.head >= (uint64_t{1} << 53)) return false;
    double exact_operand = static_cast<double>(d.digits.head);
    value = d.exponent >= 0 ? exact_operand * kPowers[d.exponent] : exact_operand / kPowers[-d.exponent];
    return true;
}

template <class T>
bool decimal_to(const DecimalText& d, T& out) {
    switch (d.kind) {
    case DecimalText::none:
        return false;
    case DecimalText::infinite:
        out = d.negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return true;
    case DecimalText::not_a_number:
        out = std::copysign(std::numeric_limits<T>::quiet_NaN(), d.negative ? T(-1) : T(1));
        return true;
    case DecimalText::finite:
        break;
    }
    T value = 0;
    if constexpr (std::is_same_v<T, float>) {
        if (!d.digits.empty() && quick_float(d, value)) {
            out = d.negative ? -value : value;
            return true;
        }
    } else {
        if (!d.digits.empty() && quick_double(d, value)) {
            out = d.negative ? -value : value;
            return true;
        }
    }
    if (!d.digits.empty()) {
        char text[kMaxSignificantDigits + 32];
        char* end = std::copy(d.digits.begin(), d.digits.end(), text);
        *end++ = 'e';
        end = std::to_chars(end, text + sizeof text, d.exponent).ptr;
        auto res = std::from_chars(text, end, value);
        if (res.ec == std::errc::result_out_of_range) {
            // Beyond the range: the magnitude decides between overflow and underflow.
            long long magnitude = d.exponent + static_cast<long long>(d.digits.size());
            value = magnitude > 0 ? std::numeric_limits<T>::infinity() : T(0);
        }
    }
    out = d.negative ? -value : value;
    return true;
}

}  // namespace

bool decimal_to_float(const DecimalText& d, float& out) { return decimal_to(d, out); }
bool decimal_to_double(const DecimalText& d, double& out) { return decimal_to(d, out); }

float text_to_trace_number(std::string_view text) {
    StringSource in{text.data(), text.data() + text.size()};
    double value = 0;
    decimal_to_double(scan_decimal(in), value);
    return static_cast<float>(value);
}
