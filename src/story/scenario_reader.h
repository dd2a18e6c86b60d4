#pragma once
// The scenario reader: a scenario is plain text, one command a line, lines split at the line feed
// alone (a carriage return stays part of the line and so of its last field), fields split at every
// "#", taken as written (no trimming, quoting or escapes). Field 0 is the command word.
//
// This file needs nothing but the standard library: the story player, the voice generator and the
// fuzz target all read scenarios through it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scenario {

/// The lines of a scenario, split at "\n" only. A last line without its line feed is a line too;
/// a text that ends with "\n" has no empty line after it.
std::vector<std::string> SplitLines(std::string_view text);
/// The fields of a line, split at every "#" (a line without "#" is one field).
std::vector<std::string> SplitFields(std::string_view line);

/// A whole decimal number, optionally signed, nothing else (no spaces, no trailing characters).
bool ParseInt(std::string_view text, int* out);
/// A decimal number with "." as the decimal point ("1", "0.5", ".5", "-2"), nothing else.
bool ParseDecimal(std::string_view text, double* out);
/// A colour "R,G,B" with each part a whole number from 0 to 255.
bool ParseColor(std::string_view text, int rgb[3]);

/// The figure whose mouth moves for a speaker: 1 for "るぴな" or "？？？？", 2 for "ねりか" or
/// "？？？", 3 for "ゆのん" or "？？" (full-width question marks), 0 for anyone else.
int SpeakerFigure(std::string_view speaker);
/// "rupina", "nerika" or "yunon" for figure 1 to 3, else "".
const char* FigureVoiceName(int figure);

/// The voice clip of a spoken line, by its speaker and text ("Story/" + a hash): the generator
/// writes it, the player plays it; the same line keeps its clip wherever it stands in a file.
/// Empty for a speaker without a voice.
std::string VoiceName(std::string_view speaker, std::string_view message);

/// A line the player cannot carry out: its number (from 1) and what is wrong with it.
struct Problem {
    int line = 0;
    std::string what;
};

/// One command word of the player, or None for an empty line.
enum class Command { None, Background, Bgm, Se, Figure, Choice, Line, Wait, Jump, Effect, Unknown };
Command CommandOf(std::string_view word);

/// Checks every line of a scenario: missing fields a command needs, a number that is not one, an
/// unknown word where the command expects one of a few, an unknown command, and a jump whose label
/// has no target further down. Empty lines are fine. `bad[i]` is set for each line i (from 0) that
/// the player skips; each problem comes once, in line order.
std::vector<Problem> Check(const std::vector<std::string>& lines, std::vector<bool>* bad = nullptr);

/// True when `fields` are a branch target ("選択肢#遷移#L" or "ジャンプ#END#L") of `label`.
bool IsBranchTarget(const std::vector<std::string>& fields, std::string_view label);

/// A spoken line as the voice generator needs it.
struct SpokenLine {
    int line = 0;  // from 1
    int figure = 0;
    std::string speaker;
    std::string message;
    /// What the voice says: field 3 when the line has one (a reading in kana), else the message.
    std::string reading;
};
/// The spoken lines of a scenario whose speaker has a voice.
std::vector<SpokenLine> SpokenLines(const std::vector<std::string>& lines);

/// A number of the scenario list and the name of its file under "Scenarios/".
struct ListEntry {
    int scenarioNumber = 0;
    std::string file;
    std::string title;
};
/// Reads the scenario list: tab-separated "number<TAB>file<TAB>title" rows; empty lines and lines
/// beginning with "#" are ignored, as is a header row beginning with "number". Malformed rows are
/// reported and left out.
std::vector<ListEntry> ParseList(std::string_view text, std::vector<Problem>* problems = nullptr);

}  // namespace scenario
