#pragma once
// The twelve coloured piece kinds, listed once: the templates the board is made of, the motif and
// colour that chains compare, and the daily mission that counts each kind.
#include <array>
#include <string>
#include <string_view>

#include "tables/daily_missions.h"

struct PieceKind {
    /// Template name; a copy on the board is named after it plus "(Clone)".
    const char* templateName;
    const char* motif;
    const char* colour;
    int missionId;

    /// The two name parts joined, as a chain row holds them ("FlowerBlue(Clone)").
    std::string JoinedName() const { return std::string(motif) + colour + "(Clone)"; }
};

namespace PieceKinds {

inline constexpr const char* MOTIFS[4] = {"Flower", "Heart", "Ribbon", "Pencil"};
inline constexpr const char* COLOURS[3] = {"Blue", "Green", "Red"};
/// The colour part that a happening gives a grey piece.
inline constexpr const char* GREY = "Gray";

/// Motif by motif, each Blue, Green, Red; the mission ids run in the same order.
inline constexpr std::array<PieceKind, 12> ALL = {{
    {"Flower_Blue", "Flower", "Blue", DailyMissionId::FIRST_PIECE_KIND + 0},
    {"Flower_Green", "Flower", "Green", DailyMissionId::FIRST_PIECE_KIND + 1},
    {"Flower_Red", "Flower", "Red", DailyMissionId::FIRST_PIECE_KIND + 2},
    {"Heart_Blue", "Heart", "Blue", DailyMissionId::FIRST_PIECE_KIND + 3},
    {"Heart_Green", "Heart", "Green", DailyMissionId::FIRST_PIECE_KIND + 4},
    {"Heart_Red", "Heart", "Red", DailyMissionId::FIRST_PIECE_KIND + 5},
    {"Ribbon_Blue", "Ribbon", "Blue", DailyMissionId::FIRST_PIECE_KIND + 6},
    {"Ribbon_Green", "Ribbon", "Green", DailyMissionId::FIRST_PIECE_KIND + 7},
    {"Ribbon_Red", "Ribbon", "Red", DailyMissionId::FIRST_PIECE_KIND + 8},
    {"Pencil_Blue", "Pencil", "Blue", DailyMissionId::FIRST_PIECE_KIND + 9},
    {"Pencil_Green", "Pencil", "Green", DailyMissionId::FIRST_PIECE_KIND + 10},
    {"Pencil_Red", "Pencil", "Red", DailyMissionId::FIRST_PIECE_KIND + 11},
}};

/// The other board objects' template names.
inline constexpr const char* WILDCARD = "Wildcard_Free";
inline constexpr const char* BLOCKER = "Blocker";
inline constexpr const char* BOM = "Bom";

/// The kind of a template name ("Flower_Blue"), or null.
inline const PieceKind* Find(std::string_view templateName) {
    for (const PieceKind& k : ALL)
        if (templateName == k.templateName) return &k;
    return nullptr;
}

}  // namespace PieceKinds
