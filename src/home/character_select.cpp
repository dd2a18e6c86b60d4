/*
 * Keeps a list of pictures in place order and turns it by one step on request. An arrow click, or
 * another component, only sets a flag; the next Update rotates the list, then CharacterPosSetting
 * restacks the pictures and starts a slide for each. Start has to fill the list first, since
 * Update leaves requests pending while it is empty.
 */
#include "home/character_select.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"

void CharacterSelect::Start() {
    characterList = {characterA, characterB, characterC};
    characterNum = static_cast<int>(characterList.size());
    CharacterPosSetting();
}

void CharacterSelect::CharacterPosSetting() {
    const size_t n = std::min(characterList.size(), characterPos.size());
    for (size_t i = 0; i < n; ++i) {
        platform::GameObject* picture = characterList[i].get();
        if (picture == nullptr) continue;
        if (i == 0) {
            picture->SetAsLastSibling();
        } else {
            // Place 1 is sent to the bottom first and place 2 then goes below it, so the loop has
            // to run in ascending order to stack 0, 1, 2 from the front.
            picture->SetAsFirstSibling();
        }
        StartRoutine(CharaMove(characterList[i], picture->rect.anchoredPosition, characterPos[i]));
    }
}

void CharacterSelect::Update() {
    if (leftButton && !characterList.empty()) {
        // [A, B, C] becomes [B, C, A], so the picture from place 1 comes to the front. The
        // emptiness test is needed because begin() + 1 is invalid on an empty list.
        std::rotate(characterList.begin(), characterList.begin() + 1, characterList.end());
        CharacterPosSetting();
        leftButton = false;
    }
    if (rightButton && !characterList.empty()) {
        std::rotate(characterList.rbegin(), characterList.rbegin() + 1, characterList.rend());
        CharacterPosSetting();
        rightButton = false;
    }
}

platform::Routine CharacterSelect::CharaMove(platform::Ref<platform::GameObject> character,
                                             platform::Vec2 pre, platform::Vec2 post) {
    float t = 0;
    while (true) {
        t += platform::Time().deltaTime;
        // The reference is resolved again on every frame, because the picture may be gone when the
        // routine resumes.
        if (platform::GameObject* o = character.get())
            o->rect.anchoredPosition =
                platform::Vec2::Lerp(pre, post, std::clamp(t / SLIDE_SECONDS, 0.0f, 1.0f));
        if (t >= SLIDE_SECONDS) break;
        co_await platform::NextFrame();
    }
}

namespace {
template <class Arrow>
CharacterSelect* FindCarousel(Arrow& arrow) {
    // Found references are kept in the arrow, so later clicks skip the search; a failed search is
    // repeated on the next click.
    if (!arrow.characterSelect) arrow.characterSelect = platform::Find("CharacterSelect");
    if (!arrow.script && arrow.characterSelect)
        arrow.script = arrow.characterSelect->template GetComponent<CharacterSelect>();
    if (!arrow.script) platform::Log("CharacterSelect: no carousel named \"CharacterSelect\"");
    return arrow.script.get();
}
}  // namespace

void LeftButton::OnClick() {
    if (CharacterSelect* c = FindCarousel(*this)) c->leftButton = true;
}

void RightButton::OnClick() {
    if (CharacterSelect* c = FindCarousel(*this)) c->rightButton = true;
}

void ImageSort::OnEnable() {
    if (platform::GameObject* o = gameObject()) o->SetAsLastSibling();
}
