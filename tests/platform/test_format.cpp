/*
 * Checks number formatting, parsing, truncation and saturating addition against recorded results
 * in format.json and against edge values written out here. The tests that use the file load it
 * themselves, assert that their section exists and then walk its cases. Floating-point values are
 * stored there as hexadecimal bit patterns; the helpers convert them both ways, so a computed
 * value is compared bit for bit rather than within a tolerance. FloatExpr recomputes recorded
 * expressions in single precision, which ties the arithmetic to the recorded bits before the text
 * output is judged.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/math.h"
#include "support/vectors.h"

namespace {

using test::LoadVectorFile;

// Reads the text as a base-16 integer and reinterprets its bits, so "3f800000" becomes 1.0f. No
// decimal conversion takes part that could round the value.
float FloatBits(const nlohmann::json& hex) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(hex.get<std::string>(), nullptr, 16)));
}
double DoubleBits(const nlohmann::json& hex) {
    return std::bit_cast<double>(
        static_cast<std::uint64_t>(std::stoull(hex.get<std::string>(), nullptr, 16)));
}
// The reverse of FloatBits: always eight lower-case digits with leading zeros, because the result
// is compared with the file's text as a string. 1.0f gives "3f800000".
std::string Hex32(float f) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", std::bit_cast<std::uint32_t>(f));
    return buf;
}
std::string Hex64(double d) {
    char buf[24];
    // The cast matches %llx, since std::uint64_t may be unsigned long on some platforms.
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(d)));
    return buf;
}
// rfind with position 0 can match only at the start, so this is a prefix test.
bool IsException(const nlohmann::json& v) {
    return v.get<std::string>().rfind("exception", 0) == 0;
}

// Evaluates the vectors' single-precision expressions ("(0.05f+0.02f)*100f", "1f/3f") at run time
// in float arithmetic; nothing for named constants.
class FloatExpr {
  public:
    // A recursive descent parser: Sum calls Product, Product calls Atom, and Atom returns to Sum
    // for parentheses. In "(0.05f+0.02f)*100f" the bracketed sum is finished before Product
    // multiplies it. Text left over after the sum makes the whole result empty.
    static std::optional<float> Eval(const std::string& text) {
        FloatExpr e{text};
        auto v = e.Sum();
        if (!v || e.pos_ != text.size()) return std::nullopt;
        return v;
    }

  private:
    explicit FloatExpr(const std::string& t) : t_(t) {}
    std::optional<float> Sum() {
        auto v = Product();
        while (v && pos_ < t_.size() && (t_[pos_] == '+' || t_[pos_] == '-')) {
            char op = t_[pos_++];
            auto r = Product();
            if (!r) return std::nullopt;
            // Storing each step in a float rounds it to single precision before the next operator
            // uses it.
            v = op == '+' ? *v + *r : *v - *r;
        }
        return v;
    }
    std::optional<float> Product() {
        auto v = Atom();
        // The loop works from left to right, so 8f/4f/2f gives 1, not 4.
        while (v && pos_ < t_.size() && (t_[pos_] == '*' || t_[pos_] == '/')) {
            char op = t_[pos_++];
            auto r = Atom();
            if (!r) return std::nullopt;
            v = op == '*' ? *v * *r : *v / *r;
        }
        return v;
    }
    std::optional<float> Atom() {
        if (pos_ < t_.size() && t_[pos_] == '(') {
            ++pos_;
            auto v = Sum();
            if (!v || pos_ >= t_.size() || t_[pos_] != ')') return std::nullopt;
            ++pos_;
            return v;
        }
        // A number runs up to its 'f' suffix. In "0.05f+0.02f" the first one is "0.05", and pos_
        // then stands on the plus sign. A name beginning with 'f' leaves no digits and yields
        // nothing.
        std::size_t end = t_.find('f', pos_);
        if (end == std::string::npos || end == pos_) return std::nullopt;
        std::string number = t_.substr(pos_, end - pos_);
        // Rejects text that spans an operator because a suffix is absent: "2*3f" would otherwise
        // be read as 2.
        if (number.find_first_not_of("0123456789.e-") != std::string::npos) return std::nullopt;
        pos_ = end + 1;
        return std::strtof(number.c_str(), nullptr);
    }
    // Refers to the string given to Eval, so the parser must not outlive that call.
    const std::string& t_;
    std::size_t pos_ = 0;
};

TEST(Format, MinutesSecondsOfEverySpan) {
    const auto v = LoadVectorFile("format.json");
    ASSERT_TRUE(v.contains("timespan_mm_ss")) << "format.json";
    for (const auto& c : v["timespan_mm_ss"]["cases"]) {
        const std::string x = c["x"];
        const double seconds = std::stod(x);
        EXPECT_EQ(platform::FormatMinutesSeconds(seconds), c["formatted"].get<std::string>()) << "x = " << x;
        // Narrowing to float can move a value across a whole second: 59.999999999 becomes exactly
        // 60. The file therefore records a separate text for it.
        EXPECT_EQ(platform::FormatMinutesSeconds(static_cast<float>(seconds)),
                  c["from_float_x_formatted"].get<std::string>())
            << "(float)x, x = " << x;
    }
}

TEST(Format, FloatGeneralAndRoundTripTexts) {
    const auto v = LoadVectorFile("format.json");
    ASSERT_TRUE(v.contains("float")) << "format.json";
    for (const char* table : {"default_tostring", "fixed_point"}) {
        for (const auto& c : v["float"][table]) {
            const std::string expr = c["expr"];
            const float f = FloatBits(c["bits"]);
            // Expressions that Eval cannot read are still tested from their recorded bits. NaN is
            // left out because the sign and payload of a computed NaN vary between processors.
            if (auto computed = FloatExpr::Eval(expr); computed && !std::isnan(*computed)) {
                EXPECT_EQ(Hex32(*computed), c["bits"].get<std::string>())
                    << expr << ": single-precision result";
            }
            EXPECT_EQ(platform::FormatFloat(f), c["ToString(Invariant)"].get<std::string>()) << expr;
            EXPECT_EQ(platform::FormatFloatRoundTrip(f), c["ToString(\"R\",Invariant)"].get<std::string>())
                << expr << " round trip";
        }
    }
}

TEST(Format, FloatFixedPointTexts) {
    const auto v = LoadVectorFile("format.json");
    ASSERT_TRUE(v.contains("float")) << "format.json";
    for (const auto& c : v["float"]["fixed_point"]) {
        const std::string expr = c["expr"];
        const float f = FloatBits(c["bits"]);
        EXPECT_EQ(platform::FormatFloatFixed(f, 2), c["ToString(\"f2\",Invariant)"].get<std::string>())
            << expr << " f2";
        EXPECT_EQ(platform::FormatFloatFixed(f, 1), c["ToString(\"f1\",Invariant)"].get<std::string>())
            << expr << " f1";
        EXPECT_EQ(platform::FormatFloatFixed(f, 0), c["ToString(\"f0\",Invariant)"].get<std::string>())
            << expr << " f0";
    }
    // The float nearest to 99.995 is about 99.995003, so it rounds up and the integer part grows
    // from two digits to three.
    EXPECT_EQ(platform::FormatFloatFixed(99.995f, 2), "100.00") << "carry into a new digit";
    EXPECT_EQ(platform::FormatFloatFixed(0.1f * 100, 2), "10.00") << "combo rate 0.1 shows 10.00";
}

TEST(Format, SinglePrecisionTruncation) {
    const auto v = LoadVectorFile("format.json");
    ASSERT_TRUE(v.contains("float")) << "format.json";
    for (const auto& c : v["float"]["int_truncation"]) {
        const std::string expr = c["expr"];
        auto computed = FloatExpr::Eval(expr);
        // Here each expression must be computable, since the recorded bits are used only for
        // comparison and not as the input.
        ASSERT_TRUE(computed.has_value()) << expr;
        EXPECT_EQ(Hex32(*computed), c["float_result_bits"].get<std::string>()) << expr;
        EXPECT_EQ(platform::TruncateToInt(*computed), c["int_cast_float"].get<int>()) << expr;
        EXPECT_EQ(platform::FormatFloatRoundTrip(*computed), c["float_result_R"].get<std::string>()) << expr;
    }
    EXPECT_EQ(platform::TruncatedProduct(0.05f + 0.02f, 100.0f),
              v["float"]["int_truncation_constant_folded_(int)((0.05f+0.02f)*100f)"].get<int>())
        << "(0.05f + 0.02f) * 100f";
    // 0.29f is slightly below 0.29, and the exact product is about 28.9999992. Rounded to float it
    // becomes 29 before truncation; kept in double it would truncate to 28.
    EXPECT_EQ(platform::TruncatedProduct(0.29f, 100.0f), 29) << "0.29f * 100f";
    EXPECT_EQ(platform::TruncateToInt(-2.9f), -2) << "toward zero";
    // C++ leaves a plain cast of NaN or of an out-of-range float undefined, so these results have
    // to be chosen explicitly.
    EXPECT_EQ(platform::TruncateToInt(std::nanf("")), 0) << "NaN";
    EXPECT_EQ(platform::TruncateToInt(1e20f), 2147483647) << "saturates";
}

TEST(Format, ASaturatingSumStopsAtTheEndsOfTheRange) {
    constexpr int32_t kMax = 2147483647, kMin = -2147483647 - 1;
    // Evaluated by the compiler, which also rejects signed overflow inside a constant expression.
    static_assert(platform::SaturatingAdd(kMax, 1) == kMax);
    const struct {
        int32_t a, b, sum;
    } cases[] = {{2, 3, 5},        {kMax - 1, 5, kMax}, {kMax, kMax, kMax},
                 {kMin, -1, kMin}, {kMin, kMax, -1},    {-7, 2, -5}};
    for (const auto& c : cases) EXPECT_EQ(platform::SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

TEST(Format, DoubleTexts) {
    const auto v = LoadVectorFile("format.json");
    ASSERT_TRUE(v.contains("double")) << "format.json";
    for (const auto& c : v["double"]["double_tostring"]) {
        const std::string expr = c["expr"];
        // The value comes from the bits alone; expr only labels a failure.
        const double d = DoubleBits(c["bits"]);
        EXPECT_EQ(platform::FormatDouble(d), c["ToString(Invariant)"].get<std::string>()) << expr;
        EXPECT_EQ(platform::FormatDoubleRoundTrip(d), c["ToString(\"R\",Invariant)"].get<std::string>())
            << expr << " round trip";
    }
}

TEST(Format, InvariantParsingOfEveryInput) {
    const auto v = LoadVectorFile("format.json");
    ASSERT_TRUE(v.contains("double")) << "format.json";
    // Each input goes through all four parsers and is judged separately, as a text may be valid
    // for one type and not for another. A recorded exception corresponds to an empty optional
    // here.
    for (const auto& c : v["double"]["parse"]) {
        const std::string input = c["input"];
        const std::string name = "\"" + input + "\"";
        auto f = platform::ParseFloat(input);
        if (IsException(c["float_Parse"])) {
            EXPECT_FALSE(f.has_value()) << name << " as float";
        } else {
            ASSERT_TRUE(f.has_value()) << name << " as float";
            EXPECT_EQ(Hex32(*f), c["float_bits"].get<std::string>()) << name << " as float";
        }
        auto d = platform::ParseDouble(input);
        if (IsException(c["double_Parse"])) {
            EXPECT_FALSE(d.has_value()) << name << " as double";
        } else {
            ASSERT_TRUE(d.has_value()) << name << " as double";
            EXPECT_EQ(Hex64(*d), c["double_bits"].get<std::string>()) << name << " as double";
            EXPECT_EQ(platform::FormatDouble(*d), c["double_Parse"].get<std::string>()) << name << " shown";
        }
        auto i = platform::ParseInt(input);
        if (IsException(c["int_Parse"])) {
            EXPECT_FALSE(i.has_value()) << name << " as int";
        } else {
            ASSERT_TRUE(i.has_value()) << name << " as int";
            EXPECT_EQ(std::to_string(*i), c["int_Parse"].get<std::string>()) << name << " as int";
        }
        auto m = platform::DecimalNumber::Parse(input);
        if (IsException(c["decimal_Parse"])) {
            EXPECT_FALSE(m.has_value()) << name << " as decimal";
        } else {
            ASSERT_TRUE(m.has_value()) << name << " as decimal";
            EXPECT_EQ(m->ToString(), c["decimal_Parse"].get<std::string>()) << name << " as decimal";
        }
    }
    auto a = platform::DecimalNumber::Parse("1.10");
    auto b = platform::DecimalNumber::Parse("1.9");
    ASSERT_TRUE(a && b) << "version texts";
    // Must equal the recorded number itself, not just share its sign.
    EXPECT_EQ(platform::DecimalNumber::Compare(*a, *b), v["double"]["decimal_1.10_compare_1.9"].get<int>())
        << "1.10 is read as 1.1, below 1.9";
}

TEST(Format, IntegerAndDecimalEdges) {
    EXPECT_EQ(platform::ParseInt("-2147483648"), -2147483647 - 1) << "int minimum";
    EXPECT_FALSE(platform::ParseInt("2147483648").has_value()) << "int overflow";
    EXPECT_FALSE(platform::ParseInt("+").has_value()) << "sign alone";
    // The minimum's magnitude is one more than the maximum, so a parser cannot build it as a
    // positive int64 and negate it afterwards.
    EXPECT_EQ(platform::ParseInt64("-9223372036854775808"), INT64_MIN) << "int64 minimum";
    EXPECT_FALSE(platform::ParseInt64("9223372036854775808").has_value()) << "int64 overflow";
    EXPECT_FALSE(platform::ParseFloat(",5").has_value()) << "group separator before any digit";
    EXPECT_FALSE(platform::ParseDouble("1e").has_value()) << "exponent without digits";
    EXPECT_FALSE(platform::ParseDouble("1e400").has_value()) << "double overflow";
    // Out-of-range exponents are treated unequally: too large is refused, too small is accepted as
    // zero.
    EXPECT_EQ(platform::ParseDouble("1e-400"), 0.0) << "underflow reads as zero";
    // Pairs that a comparison by text or by digit count would misorder: "9" sorts after "10" as
    // text, and negative numbers reverse the order of their magnitudes.
    const std::pair<const char*, const char*> ordered[] = {
        {"0.5", "1"}, {"-2", "-1.5"}, {"1.10", "1.9"}, {"9", "10"}, {"-0.01", "0"}};
    for (const auto& [low, high] : ordered) {
        auto x = platform::DecimalNumber::Parse(low);
        auto y = platform::DecimalNumber::Parse(high);
        ASSERT_TRUE(x && y) << low << " " << high;
        EXPECT_LT(platform::DecimalNumber::Compare(*x, *y), 0) << low << " < " << high;
        EXPECT_GT(platform::DecimalNumber::Compare(*y, *x), 0) << high << " > " << low;
    }
    EXPECT_EQ(platform::DecimalNumber::Compare(*platform::DecimalNumber::Parse("1.50"),
                                               *platform::DecimalNumber::Parse("1.5")),
              0)
        << "1.50 == 1.5";
}

}  // namespace
