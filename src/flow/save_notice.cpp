#include "flow/save_notice.h"

#include "platform/engine.h"
#include "record/save_data.h"
#include "sound/sound_manager.h"
#include "ui/dialog_setting.h"

namespace {
constexpr const char* NOTICE_TITLE = "おしらせ";
}

void SaveNotice::Update() {
    if (dialog_ || !SaveData::HasNotice()) return;
    std::optional<std::string> notice = SaveData::TakeNotice();
    if (!notice) return;
    platform::Engine& engine = gameObject()->engine();
    // NOTE: made as a root of the resident scene (made active for the moment) instead of the
    // content scene, which the next scene change unloads.
    platform::Scene* content = engine.activeScene();
    engine.SetActiveScene(gameObject()->scene());
    platform::GameObject* made = engine.Instantiate("Common/Dialog/BasicDialog");
    engine.SetActiveScene(content);
    auto* d = made != nullptr ? made->GetComponent<DialogSetting>() : nullptr;
    if (d == nullptr) return;
    d->SetInitialize(soundManager.get());
    d->SetCloseDialog(NOTICE_TITLE, *notice, {});
    dialog_ = made;
}
