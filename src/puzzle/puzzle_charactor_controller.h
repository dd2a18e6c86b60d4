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

  private:
    std::vector<MessageKind::MessageType> spoken_;
};
