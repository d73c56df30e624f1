/*
 * Turns a scanned decimal into a float or double: digits and exponent are joined into text such as
 * 125e-2, which std::from_chars rounds once, straight to the target type.
 */
#include "platform/number_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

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
    // Without digits the value stays 0, and a minus sign still makes it -0.
    if (!d.digits.empty()) {
        char text[kMaxSignificantDigits + 32];
        char* end = std::copy(d.digits.begin(), d.digits.end(), text);
        *end++ = 'e';
        end = std::to_chars(end, text + sizeof text, d.exponent).ptr;
        auto res = std::from_chars(text, end, value);
        if (res.ec == std::errc::result_out_of_range) {
            // Beyond the range: the magnitude decides between overflow and underflow.
            long long magnitude = d.exponent + static_cast<long long>(d.digits.size());
            // from_chars leaves value untouched here. For a double, digit 1 with exponent 400 has
            // magnitude 401 and gives infinity; with exponent -400 it has -399 and gives 0.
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
    // The result can be ignored: when no number is found, value keeps its 0.
    decimal_to_double(scan_decimal(in), value);
    return static_cast<float>(value);
}
