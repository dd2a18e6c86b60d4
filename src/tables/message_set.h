#pragma once
// The heroines' line sets, read from resources/Lines/<heroine>.tsv: one row per line with its
// list (situation), stage, cumulative-score threshold, voice name, figure settings, the text shown
// and the kana reading its voice says (the voice generator of tools/synth reads the same file).
//
//   list          puzzleStart, waitRandom, deleteMarkBest, deleteMarkGreat, deleteMarkAll, popBomb,
//                 popBlocker, puzzleFinish, positiveHappening, negativeHappening or other
//   stage         All or a StageType name (School_Gym, ...)
//   threshold     the heroine's cumulative score needed (0: always)
//   voice         the clip under "Audio/Voice/": lower-case letters, digits and '_'
//   animation     "-" or figure parameters "FaceId=1 PoseId=3" (applied in order)
//   message       the text typed into the message box
//   reading       the kana of the text, as the voice says it
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/message_kind.h"

namespace message_set {

/// The list names, in MessageSet order.
const std::vector<std::string>& ListNames();
/// The list of that name in `set`, or null.
std::vector<MessageKind>* List(MessageSet& set, std::string_view name);

/// "All", "School_Gym", ... (the enumerator's name).
const char* StageName(StageType stage);
std::optional<StageType> StageFromName(std::string_view name);

/// One row of a lines file, as the voice generator needs it.
struct VoiceRow {
    std::string voice;
    std::string reading;
};

/// Reads a lines file; nothing, with "FILE:LINE: reason" in `error`, when a row is malformed.
std::optional<MessageSet> Parse(const std::string& text, const std::string& file, std::string* error,
                                std::vector<VoiceRow>* voices = nullptr);

/// The set of heroine 1 to 3 from "Lines/<name>.tsv", read once; an empty set for any other number,
/// or (logged once) when the file is missing or malformed.
const MessageSet& ForHeroine(int chara);

}  // namespace message_set
