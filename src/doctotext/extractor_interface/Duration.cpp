/*
 * Formats a nanosecond count as short text in integer arithmetic, so no digit is lost to rounding.
 * DurationText picks the unit from the size of the magnitude, WithFraction writes the amount in
 * that unit, and the sign goes on last.
 */
#include "doctotext/extractor_interface/Duration.hpp"

#include <cstdint>

namespace dlp::doctotext {
namespace {

// value / 10^precision written with its fraction, trailing zeros (and a bare
// decimal point) dropped.
std::string WithFraction(uint64_t value, int precision) {
    uint64_t scale = 1;
    for (int i = 0; i < precision; ++i) scale *= 10;
    std::string out = std::to_string(value / scale);
    uint64_t frac = value % scale;
    if (frac != 0) {
        // The zeros in front must survive: 1050000 ns at precision 6 leaves frac 50000, which
        // fills the digits as 050000, is cut to 05 and gives 1.05ms.
        std::string digits(static_cast<size_t>(precision), '0');
        for (int i = precision - 1; i >= 0; --i) {
            digits[static_cast<size_t>(i)] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        out += '.';
        out += digits;
    }
    return out;
}

}  // namespace

std::string DurationText(std::chrono::nanoseconds span) {
    const int64_t ns = span.count();
    // Zero would otherwise take the first branch below and read 0ns.
    if (ns == 0) return "0s";
    const bool negative = ns < 0;
    // Magnitude as unsigned so that the most negative value does not overflow.
    const uint64_t u = negative ? ~static_cast<uint64_t>(ns) + 1 : static_cast<uint64_t>(ns);
    std::string out;
    if (u < 1000) {
        out = std::to_string(u) + "ns";
    } else if (u < 1000000) {
        out = WithFraction(u, 3) + "µs";
    } else if (u < 1000000000) {
        out = WithFraction(u, 6) + "ms";
    } else {
        const uint64_t totalSeconds = u / 1000000000;
        const uint64_t hours = totalSeconds / 3600;
        const uint64_t minutes = (totalSeconds / 60) % 60;
        // What remains after whole hours and minutes, fraction included: 90500000000 ns holds 90
        // whole seconds, so one minute comes off and 30500000000 is left, giving 1m30.5s.
        const uint64_t secondsNs = u - (hours * 3600 + minutes * 60) * 1000000000ULL;
        if (hours > 0) out += std::to_string(hours) + "h";
        if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
        out += WithFraction(secondsNs, 9) + "s";
    }
    return negative ? "-" + out : out;
}

}  // namespace dlp::doctotext
