#pragma once
// Pieces of the strict reader of the game's tab-separated tables (resources/Tables/).
#include <string>
#include <vector>

namespace platform::tsv {

/// The fields of one line, split at every tab (an empty line gives one empty field).
std::vector<std::string> SplitTabs(const std::string& line);
/// A whole decimal integer, nothing else on the field.
bool ParseInt(const std::string& s, int& out);
/// A finite decimal number, nothing else on the field.
bool ParseFloat(const std::string& s, float& out);

}  // namespace platform::tsv
