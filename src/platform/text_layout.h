#pragma once
// Line breaking for the labels: Japanese breaks between any two characters, except before closing
// punctuation and small kana and after opening brackets; Latin words stay whole and break at
// spaces. Portable: the width of a piece of text comes from the caller (the font).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Width of a piece of text in the caller's units.
using MeasureText = std::function<float(std::string_view utf8)>;

/// The lines of `text`: broken at '\n' always and, when `wrap`, wherever a line would grow wider
/// than `maxWidth`. Spaces at a wrapped line's end are dropped. A Latin word wider than a whole
/// line is broken between its letters; a single character wider than the line gets a line alone;
/// a closing mark that does not fit hangs past the edge rather than begin a line.
std::vector<std::string> WrapText(std::string_view text, float maxWidth, bool wrap,
                                  const MeasureText& measure);

/// True for characters set without spaces between them, where a line may break on either side
/// (kana, kanji, full-width forms and punctuation).
bool IsBreakAnywhere(char32_t c);

}  // namespace platform
