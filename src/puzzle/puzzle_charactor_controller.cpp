#include "puzzle/puzzle_charactor_controller.h"

void PuzzleCharactorController::voiceText(MessageKind::MessageType type) {
    if (!enabled()) return;
    if (spoken_.size() < 100000) spoken_.push_back(type);
}

void PuzzleCharactorController::SetSelectMenuVoiceText(bool other) {
    if (menuLines_.size() < 100000) menuLines_.push_back(other);
}
