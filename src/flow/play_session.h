#pragma once
// The state that crosses scenes on the way to and from a play: what the home screen and the
// preparation chose, the story chosen, the running server event, and the figures of the finished
// play that the result screen shows. One per engine (the running game), so a new game starts clean.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/engine.h"

/// The figures of one finished play, handed from the play to the result screen as one value.
struct PlayFigures {
    int32_t score = 0;
    int32_t bomUseCount = 0;
    int32_t maxCombo = 0;
    int32_t clearPiece = 0;
    int32_t blockerVanishCount = 0;
    int32_t tikectCount = 0;  // tickets found in the play
    /// The heroine of the play (1 rupina, 2 nerika, 3 yunon).
    int selectCharactorIndex = 1;
    /// The icon the play ran with (its bonus can grow the heroine's cumulative score).
    int iconId = 0;
    // The boosters the play ran with.
    bool addScoreFlag = false;
    bool doubleScoreFlag = false;
    bool secondPlus = false;
    bool wildPlus = false;
    bool blokLess = false;
};

class PlaySession {
  public:
    // ---- the home screen ----
    /// The chosen heroine, 1 to 3.
    int selectCharactorIndex = 1;

    // ---- the play settings the preparation writes before each play ----
    float baseScore = 100;            // points per link before multipliers
    float comboMagnification = 1.1f;  // combo multiplier
    bool addScoreFlag = false;        // sum-up booster (already in baseScore)
    bool doubleScoreFlag = false;     // double-up booster (already in comboMagnification)
    bool secondPlus = false;          // plus-time booster: a longer play
    bool wildPlus = false;            // plus-wild booster: a higher wildcard threshold
    bool blokLess = false;            // remove-distraction booster: no blockers

    // ---- the story ----
    /// The scenario chosen for the next play or story view (0: no story beside a play, and the
    /// prologue in the story scene).
    int SELECT_STORY_INDEX = 0;

    // ---- the running server event ----
    int32_t gameEventID = 0;
    int32_t gameEventKind = 0;
    bool gameEventPlayingFlag = false;

    // ---- what this run decides for every play ----
    /// An icon equipped for this run only (trying one from the command line, or a replayed
    /// record's), leaving the saved record's choice as it is.
    std::optional<int> runIcon;
    /// A play replayed to check its score: it reads and writes no saved record and sends nothing.
    bool verifying = false;

    // ---- the play that finished last ----
    std::optional<PlayFigures> finishedPlay;
    /// Its play record (binary), sent with its ranking entry; empty when none was kept.
    std::string finishedPlayRecord;

    /// The session of this engine.
    static PlaySession& Of(platform::Engine& engine) { return engine.Service<PlaySession>(); }
    /// The session of the running game.
    static PlaySession& Current() { return Of(platform::Game()); }
};
