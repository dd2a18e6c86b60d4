/*
 * Turns numbers into text and text into numbers. Formatting starts in SignificantDigits, where
 * snprintf rounds the value to a count of digits; GeneralForm and FormatFloatFixed then place the
 * point, zeros and sign themselves. Parsing trims the text, and ScanNumber must match all of it
 * before ParseDouble converts the parts or DecimalNumber keeps them as digits. Integers take a
 * separate path through ParseInteger, which is given the target type's range. Nothing is shared
 * between calls, and malformed or too large text gives nullopt, not a partial value.
 */
#include "platform/format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform {
namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The result is a view into the caller's text, not a copy; a text of white space alone becomes
// empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The value rounded to `precision` significant digits: the digits and the decimal exponent of the
// first one (value = d.ddd x 10^exponent).
struct Digits {
    bool negative;
    std::string digits;
    int exponent;
};

// The value must be finite: the text of an infinity or NaN has no 'E' to end the loop, so callers
// sort those out first. %E prints one digit before the point, hence precision - 1: 12.5 at 7
// digits prints "1.250000E+01", giving digits "1250000" and exponent 1.
Digits SignificantDigits(double value, int precision) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", precision - 1, std::fabs(value));
    Digits d{std::signbit(value), "", 0};
    const char* p = buf;
    for (; *p != 'E'; ++p)
        if (*p != '.') d.digits += *p;
    d.exponent = std::atoi(p + 1);
    return d;
}

// An empty result means a finite, nonzero value that still has to go through the digit layout.
std::optional<std::string> SpecialText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return "0";  // negative zero too
    return std::nullopt;
}

std::string GeneralForm(double value, int precision) {
    if (auto special = SpecialText(value)) return *special;
    Digits d = SignificantDigits(value, precision);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    std::string out = d.negative ? "-" : "";
    const int x = d.exponent;
    // The exponent is the one after rounding, so a value that rounds up to the next power of ten
    // is judged by the text it will show. 0.0001 (x = -4) stays plain, 0.00001 becomes "1E-05".
    if (x >= precision || x < -4) {
        out += d.digits[0];
        // NOTE: appended piece by piece: g++ 12 at -O3 sees a false overlap (-Wrestrict) in
        // `"." + d.digits.substr(1)`.
        if (d.digits.size() > 1) {
            out += '.';
            out.append(d.digits, 1);
        }
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", x < 0 ? '-' : '+', std::abs(x));
        return out + exp;
    }
    // 0.00125 has digits "125" and x = -3, so two zeros go between the point and the digits.
    if (x < 0) return out + "0." + std::string(static_cast<std::size_t>(-x - 1), '0') + d.digits;
    const auto point = static_cast<std::size_t>(x + 1);
    // Puts back the integer zeros lost with the trailing ones: 50 has digits "5" and point 2, so
    // one zero is added.
    if (d.digits.size() <= point) return out + d.digits + std::string(point - d.digits.size(), '0');
    return out + d.digits.substr(0, point) + "." + d.digits.substr(point);
}

struct NumberText {
    bool negative = false;
    std::string integer;   // digits, group separators removed
    std::string fraction;  // digits
    bool hasExponent = false;
    std::string exponent;  // with sign
};

// Scans [sign] digits(,digits)* [. digits] [e [sign] digits]; the whole text must match.
std::optional<NumberText> ScanNumber(std::string_view s, bool allowExponent) {
    NumberText n;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) n.negative = s[i++] == '-';
    while (i < s.size()) {
        if (s[i] >= '0' && s[i] <= '9') {
            n.integer += s[i++];
        } else if (s[i] == ',' && !n.integer.empty()) {
            // Separators are skipped wherever they follow a first digit, without checking groups
            // of three: "1,2,3" reads as 123, while ",5" is refused.
            ++i;
        } else {
            break;
        }
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') n.fraction += s[i++];
    }
    // One side of the point may be empty: "5." and ".5" pass, "." and a lone sign do not.
    if (n.integer.empty() && n.fraction.empty()) return std::nullopt;
    if (allowExponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exp;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) exp += s[j++];
        std::size_t digitsStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') exp += s[j++];
        // Without exponent digits, i stays on the 'e', so the whole-text check below refuses "1e"
        // and "1e+".
        if (j > digitsStart) {
            n.hasExponent = true;
            n.exponent = exp;
            i = j;
        }
    }
    if (i != s.size()) return std::nullopt;
    return n;
}

std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t min, std::int64_t max) {
    std::string_view s = Trim(text);
    bool negative = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    // Accumulate as a negative number so that the minimum fits.
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        int digit = s[i] - '0';
        // Tests v * 10 - digit against the 64-bit minimum before computing it, since signed
        // overflow is undefined. The division truncates toward zero, so the bound is exact: after
        // 922337203685477580 a final 8 still fits and a 9 is refused.
        if (v < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        v = v * 10 - digit;
    }
    if (!negative) {
        // Checked before the sign flips: the 64-bit minimum has no positive counterpart, so
        // negating it would overflow.
        if (v < -max) return std::nullopt;
        v = -v;
    } else if (v < min) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

std::string FormatFloat(float value) {
    return GeneralForm(value, 7);
}

// Rounds on the decimal digits as text, so the binary error of the float cannot tip a half the
// wrong way. The steps are: split the seven digits at the point, cut after `decimals` places,
// carry by hand.
std::string FormatFloatFixed(float value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (decimals < 0) decimals = 0;
    Digits d = SignificantDigits(value, 7);
    if (value == 0) d.exponent = 0;
    const int point = d.exponent + 1;  // digits before the decimal point
    std::string integer;
    std::string fraction;
    // 0.05 has exponent -2 and point -1, so one zero goes before its digits in the fraction.
    if (point <= 0) {
        integer = "0";
        fraction = std::string(static_cast<std::size_t>(-point), '0') + d.digits;
    } else if (point >= static_cast<int>(d.digits.size())) {
        integer = d.digits + std::string(static_cast<std::size_t>(point) - d.digits.size(), '0');
    } else {
        integer = d.digits.substr(0, static_cast<std::size_t>(point));
        fraction = d.digits.substr(static_cast<std::size_t>(point));
    }
    const auto keep = static_cast<std::size_t>(decimals);
    // Pads to one digit past the cut, so that fraction[keep], which decides the rounding, always
    // exists.
    if (fraction.size() < keep + 1) fraction.resize(keep + 1, '0');
    const bool roundUp = fraction[keep] >= '5';
    fraction.resize(keep);
    std::string all = integer + fraction;
    if (roundUp) {
        std::size_t k = all.size();
        while (k > 0 && all[k - 1] == '9') all[--k] = '0';
        // Every digit was a 9 and the number grows by one place: 9.99 with one decimal goes from
        // "99" to "00" to "100", printed as "10.0".
        if (k == 0) {
            all.insert(all.begin(), '1');
        } else {
            ++all[k - 1];
        }
    }
    // Counted from the end, because a carry may have lengthened the integer part.
    std::string intPart = all.substr(0, all.size() - keep);
    std::string fracPart = all.substr(all.size() - keep);
    while (intPart.size() > 1 && intPart.front() == '0') intPart.erase(intPart.begin());
    // Judged after rounding, so -0.04 with one decimal prints "0.0".
    const bool zero = all.find_first_not_of('0') == std::string::npos;
    std::string out = d.negative && !zero ? "-" : "";
    out += intPart;
    if (keep > 0) out += "." + fracPart;
    return out;
}

std::string FormatFloatRoundTrip(float value) {
    std::string text = GeneralForm(value, 7);
    if (std::isnan(value) || std::isinf(value) || value == 0) return text;
    // 16777216 shows as "1.677722E+07" in 7 digits, which reads back as 16777220, so it falls
    // through to 9 digits; these are enough to identify any float.
    if (std::strtof(text.c_str(), nullptr) == value) return text;
    return GeneralForm(value, 9);
}

std::string FormatDouble(double value) {
    return GeneralForm(value, 15);
}

std::string FormatDoubleRoundTrip(double value) {
    std::string text = GeneralForm(value, 15);
    if (std::isnan(value) || std::isinf(value) || value == 0) return text;
    if (std::strtod(text.c_str(), nullptr) == value) return text;
    // 17 digits identify any double: 0.1 + 0.2 reads "0.3" at 15 digits, which is a different
    // double, and "0.30000000000000004" here.
    return GeneralForm(value, 17);
}

std::string FormatMinutesSeconds(double seconds) {
    // Adding half a millisecond away from zero makes the truncating cast below round to nearest:
    // 59.9996 becomes 60000 ms and shows "01:00". NaN counts as zero.
    double millis = std::isnan(seconds) ? 0 : seconds * 1000 + (seconds >= 0 ? 0.5 : -0.5);
    constexpr double kLimit = 9.0e14;  // keeps the tick count inside 64 bits
    // Clamping has to come before the cast, which is undefined for a double outside the 64-bit
    // range; infinities end up at the limit too.
    if (millis > kLimit) millis = kLimit;
    if (millis < -kLimit) millis = -kLimit;
    const std::int64_t ticks = static_cast<std::int64_t>(millis) * 10'000;
    const auto minutes = static_cast<int>(ticks / (60 * 10'000'000LL) % 60);
    const auto secs = static_cast<int>(ticks / 10'000'000LL % 60);
    char buf[32];
    // The sign is printed apart from the number because %02d counts it in the width: -5 would give
    // "-5" instead of "-05".
    std::snprintf(buf, sizeof buf, "%s%02d:%s%02d", minutes < 0 ? "-" : "", std::abs(minutes),
                  secs < 0 ? "-" : "", std::abs(secs));
    return buf;
}

std::optional<double> ParseDouble(std::string_view text) {
    std::string_view s = Trim(text);
    if (s == "NaN") return std::bit_cast<double>(0xFFF8000000000000ULL);
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    auto n = ScanNumber(s, true);
    if (!n) return std::nullopt;
    // from_chars takes no leading '+', so the text is rebuilt without its sign, which is applied
    // at the end. Empty parts become "0": ".5" turns into "0.5".
    std::string clean =
        (n->integer.empty() ? "0" : n->integer) + "." + (n->fraction.empty() ? "0" : n->fraction);
    if (n->hasExponent) clean += "e" + n->exponent;
    double value = 0;
    auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    // from_chars reports overflow and underflow alike and leaves the value unset; strtod tells
    // them apart, so "1e400" is refused and "1e-400" reads as 0.
    if (ec == std::errc::result_out_of_range) {
        value = std::strtod(clean.c_str(), nullptr);  // 0 or a subnormal on underflow
        if (std::isinf(value)) return std::nullopt;
    } else if (ec != std::errc() || ptr != clean.data() + clean.size()) {
        return std::nullopt;
    }
    if (value == 0) return 0.0;  // "-0" reads as zero
    return n->negative ? -value : value;
}

std::optional<float> ParseFloat(std::string_view text) {
    std::string_view s = Trim(text);
    if (s == "NaN") return std::bit_cast<float>(0xFFC00000U);
    auto d = ParseDouble(s);
    if (!d) return std::nullopt;
    // An infinity here was spelled out in the text, since ParseDouble refuses overflow. It must
    // pass before the check below, which refuses finite texts such as "1e39".
    if (std::isinf(*d)) return static_cast<float>(*d);
    // NOTE: read as a double, then narrowed, as the game's texts always were; a finite text too
    // large for a float is refused.
    auto f = static_cast<float>(*d);
    if (std::isinf(f)) return std::nullopt;
    return f;
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
    auto v = ParseInteger(text, std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max());
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
    return ParseInteger(text, std::numeric_limits<std::int64_t>::min(),
                        std::numeric_limits<std::int64_t>::max());
}

std::optional<DecimalNumber> DecimalNumber::Parse(std::string_view text) {
    auto n = ScanNumber(Trim(text), false);
    if (!n) return std::nullopt;
    DecimalNumber d;
    std::string integer = n->integer;
    // For an empty or all-zero integer part the search finds nothing, and the min turns that into
    // erasing the whole string.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    if (n->fraction.size() > 28 || integer.size() + n->fraction.size() > 29) return std::nullopt;
    // Texts of equal length compare in numeric order, so no wide integer is needed.
    if (integer.size() == 29 && integer > "79228162514264337593543950335") return std::nullopt;
    d.integer_ = integer.empty() ? "0" : integer;
    d.fraction_ = n->fraction;
    d.negative_ = n->negative;
    // Compare decides on the sign first, so "-0.00" must lose its minus to equal zero.
    if (d.integer_ == "0" && d.fraction_.find_first_not_of('0') == std::string::npos) d.negative_ = false;
    return d;
}

std::string DecimalNumber::ToString() const {
    std::string out = negative_ ? "-" : "";
    out += integer_;
    if (!fraction_.empty()) out += "." + fraction_;
    return out;
}

double DecimalNumber::ToDouble() const {
    return std::strtod(ToString().c_str(), nullptr);
}

int DecimalNumber::Compare(const DecimalNumber& a, const DecimalNumber& b) {
    auto magnitude = [](const DecimalNumber& x, const DecimalNumber& y) {
        // With no leading zeros stored, the longer integer part is the larger one.
        if (x.integer_.size() != y.integer_.size()) return x.integer_.size() < y.integer_.size() ? -1 : 1;
        if (int c = x.integer_.compare(y.integer_); c != 0) return c < 0 ? -1 : 1;
        std::size_t n = std::max(x.fraction_.size(), y.fraction_.size());
        std::string fx = x.fraction_;
        std::string fy = y.fraction_;
        // Padding to equal length makes text order match value: "1.1" equals "1.10", and "1.9" is
        // above "1.10" because "90" follows "10".
        fx.resize(n, '0');
        fy.resize(n, '0');
        if (int c = fx.compare(fy); c != 0) return c < 0 ? -1 : 1;
        return 0;
    };
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    int m = magnitude(a, b);
    return a.negative_ ? -m : m;
}

std::int32_t TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    // The bounds differ on purpose: 2^31 is already too large for the result, while -2^31 is its
    // minimum and still converts. Casting a value outside the range would be undefined.
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t TruncatedProduct(float a, float b) {
    // Storing the product in a float rounds it to single precision before it is truncated.
    const float product = a * b;  // NOTE: single precision on purpose
    return TruncateToInt(product);
}

}  // namespace platform
