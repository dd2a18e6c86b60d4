#pragma once
// The happening's text box on the play's canvas: its size and how a text is fitted into it.
#include <string>

#include "platform/ui.h"

namespace Happening {

/// The happening's text box: width and height in canvas units (narrower on a narrow screen), the
/// inset of the text and its largest size.
inline constexpr float TEXT_BOX_WIDTH = 340;
inline constexpr float TEXT_BOX_HEIGHT = 38;
inline constexpr float TEXT_INSET = 8;
inline constexpr float TEXT_SIZE = 18;
/// The text of the ticket an icon hands out at the play's start.
inline constexpr const char* TICKET_TEXT = "パズル終了時にチケット獲得！";
/// Shows `text` as the happening's text on one line: the box as wide as the screen allows, the
/// text as large as fits in it.
void ShowText(platform::Text* label, const std::string& text);

}  // namespace Happening
