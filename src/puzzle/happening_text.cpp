#include "puzzle/happening_text.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/ui.h"

namespace Happening {

void ShowText(platform::Text* label, const std::string& text) {
    if (label == nullptr) return;
    label->text = text;
    platform::GameObject* box = label->gameObject()->parent();
    if (box == nullptr) return;
    const float screenWidth = box->engine().screenSize().x;
    const float width = std::min(TEXT_BOX_WIDTH, screenWidth - 12);
    box->rect.sizeDelta.x = width;
    // NOTE: a full-width character is one font size wide, a Latin one about half of it.
    float ems = 0;
    for (const std::string& ch : platform::Utf8Chars(text)) ems += ch.size() == 1 ? 0.55f : 1.0f;
    const float room = width - 2 * TEXT_INSET;
    label->fontSize = ems > 0 ? std::min(TEXT_SIZE, std::floor(room / ems)) : TEXT_SIZE;
}

}  // namespace Happening
