/*
 * Splits a table line into fields and converts single fields strictly, reporting bad input by
 * returning false.
 */
#include "platform/tsv.h"

#include <charconv>
#include <cmath>

namespace platform::tsv {

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t t = line.find('\t', start);
        // Neighbouring tabs and a trailing tab give empty fields, so column positions hold.
        out.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
        if (t == std::string::npos) break;
        start = t + 1;
    }
    return out;
}

bool ParseInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // "12x" stops before the end and fails, though out already holds 12.
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

bool ParseFloat(const std::string& s, float& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars accepts "inf" and "nan", hence the finite check.
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

}  // namespace platform::tsv
