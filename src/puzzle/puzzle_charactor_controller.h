#pragma once
// The heroine beside the board, who comments on the play.
// NOTE: her voiced lines come with the heroine-lines feature; for now voiceText keeps the
// situations it was asked for and shows nothing.
#include <vector>

#include "platform/object.h"
#include "puzzle/message_kind.h"

class PuzzleCharactorController : public platform::Component {
  public:
    /// The heroine speaks the line of a situation.
    void voiceText(MessageKind::MessageType type);
    /// The situations asked for so far, oldest first.
    const std::vector<MessageKind::MessageType>& spoken() const { return spoken_; }

    /// On the home screen: a line of her play and waiting lines, or (other) one of her "other"
    /// lines. Kept like voiceText's situations: true for an "other" line.
    void SetSelectMenuVoiceText(bool other);
    const std::vector<bool>& menuLines() const { return menuLines_; }
    /// The routine that types the line being shown, while one is.
    platform::RoutineHandle NovelTextPipAction;
    /// True while a line is being shown.
    bool CheckDispMessage() const { return NovelTextPipAction.running(); }

  private:
    std::vector<MessageKind::MessageType> spoken_;
    std::vector<bool> menuLines_;
};
