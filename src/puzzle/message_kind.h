#pragma once
// The situations in which the heroine speaks during a play.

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
};
