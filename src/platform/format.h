#pragma once
// Number and time texts as the player sees them, and the invariant-culture parsing of numbers in
// texts from files and the server ('.' as decimal point, ',' as group separator).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Shortest general form of a float: 7 significant digits, trailing zeros dropped, scientific
/// ("1E+07", "1.677722E+07", "1E-05") from 1e7 up and below 1e-4. "NaN", "Infinity", "-Infinity";
/// negative zero reads "0". A gain of 50 reads "50", 12.5 reads "12.5".
std::string FormatFloat(float value);
/// Fixed point with `decimals` digits ("f1", "f2"): the value is first rounded to 7 significant
/// digits, then to `decimals` places half away from zero (0.125 gives "0.13"). A result that
/// rounds to zero has no minus sign.
std::string FormatFloatFixed(float value, int decimals);
/// Round-trip text of a float: the 7-digit form when it reads back to the same float, else 9 digits.
std::string FormatFloatRoundTrip(float value);
/// General form of a double with 15 significant digits (scientific from 1e15 up and below 1e-4).
std::string FormatDouble(double value);
/// Round-trip text of a double: the 15-digit form when it reads back to the same double, else 17.
std::string FormatDoubleRoundTrip(double value);

/// "{0:00}:{1:00}" of the minutes and seconds components of a span of `seconds` (rounded to whole
/// milliseconds first; hours are dropped; negative spans give negative components: "-01:-05").
std::string FormatMinutesSeconds(double seconds);

/// Invariant parsing: surrounding white space, a leading sign, digits with ',' group separators in
/// the integer part, '.' decimal point, an exponent, "NaN", "Infinity" and "-Infinity". Nothing on
/// malformed text or when the value overflows the type.
std::optional<float> ParseFloat(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
/// Integer text: surrounding white space, a leading sign and digits only.
std::optional<std::int32_t> ParseInt(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);

/// An exact decimal number read from text, such as a version number "1.10" (which is 1.1) or an
/// event value: compares by value and prints in its plain form with the digits it was given.
class DecimalNumber {
  public:
    /// As ParseDouble, but no exponent, "NaN" or "Infinity"; at most 28 fraction digits and 29 digits
    /// in all.
    static std::optional<DecimalNumber> Parse(std::string_view text);
    /// Plain text: "1.10", "0.5", "-3"; zero has no sign.
    std::string ToString() const;
    double ToDouble() const;
    /// <0, 0 or >0 as a is below, equal to or above b.
    static int Compare(const DecimalNumber& a, const DecimalNumber& b);

  private:
    bool negative_ = false;
    std::string integer_ = "0";  // no leading zeros
    std::string fraction_;       // as given, trailing zeros kept
};

/// C-style truncation toward zero of a single-precision value: (int)(0.07f * 100f) is 7 where the
/// same product in double precision would give 6.99... and 6. NaN gives 0; values out of range
/// saturate.
std::int32_t TruncateToInt(float value);
/// The single-precision product a * b truncated toward zero.
std::int32_t TruncatedProduct(float a, float b);

}  // namespace platform
