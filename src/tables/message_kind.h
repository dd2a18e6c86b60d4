#pragma once
// The heroine's lines: one line (`MessageKind`), the stages a play is drawn on (`StageType`), the
// situations she speaks in (`MessageKind::MessageType`), and a heroine's whole set of lines by
// situation (`MessageSet`). The sets are data: resources/Lines/<heroine>.tsv (see message_set.h).
#include <string>
#include <vector>

#include "tables/animation_setting.h"

/// The stage (background) of a play; a line bound to a stage is said only there. `All`: any stage.
enum class StageType {
    All = 0,
    School_Gym = 1,
    School_Library = 2,
    School_Rooftop = 3,
    School_Classroom = 4,
    School_MainGate = 5,
    Town_Dwontown = 6,
    Town_SchoolRoute = 7,
    Town_AmusementPark = 8,
};

struct MessageKind {
    enum class MessageType {
        StartPuzzle = 0,
        WaitRandom = 1,
        DeleteMark = 2,
        DeleteGreat = 3,
        DeleteAll = 4,
        PopBomb = 5,
        PopBlocker = 6,
        FinishPuzzle = 7,
        PositiveHappening = 8,
        NegativeHappening = 9,
    };

    /// The text typed into the message box.
    std::string message;
    /// The voice under "Audio/Voice/".
    std::string voiceFileName;
    StageType stageType = StageType::All;
    /// The heroine's cumulative score needed to say the line (0: always).
    int lovePointFlag = 0;
    std::vector<AnimationSetting> animationSetting;
};

/// A heroine's lines, one list per situation, in this order.
struct MessageSet {
    std::vector<MessageKind> puzzleStart;
    std::vector<MessageKind> waitRandom;
    std::vector<MessageKind> deleteMarkBest;
    std::vector<MessageKind> deleteMarkGreat;
    std::vector<MessageKind> deleteMarkAll;
    std::vector<MessageKind> popBomb;
    std::vector<MessageKind> popBlocker;
    std::vector<MessageKind> puzzleFinish;
    std::vector<MessageKind> positiveHappening;
    std::vector<MessageKind> negativeHappening;
    std::vector<MessageKind> other;

    /// The eleven lists joined, in the order above.
    std::vector<MessageKind> AllList() const;
    bool empty() const { return AllList().empty(); }
};
