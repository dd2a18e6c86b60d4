#pragma once
// The menu dialog opened by the pause button of a play: continue or quit.
// NOTE: the full menu (volumes, music and sound choice, documents) comes with the menu feature;
// this one offers the two choices a paused play needs.
#include <functional>

#include "platform/engine.h"
#include "platform/object.h"
#include "shell/sound_manager.h"

class MenuDialog : public platform::Component {
  public:
    void SetInitialize(SoundManager* sound);
    /// closeAction: continue the play; interruptAction: quit it.
    void SetAction(std::function<void()> closeAction, std::function<void()> interruptAction);
    void OnTapClose();
    /// Asks first (a yes/no dialog); "yes" runs interruptAction and closes the menu.
    void OnTapInterrupt();

    static constexpr const char* INTERRUPT_TITLE = "中断";
    static constexpr const char* INTERRUPT_TEXT = "パズルモードを中断して、ホーム画面に戻りますか？";

  private:
    std::function<void()> closeAction_;
    std::function<void()> interruptAction_;
    platform::Ref<SoundManager> sound_;
    bool done_ = false;
};

/// Registers the template "Common/Dialog/MenuDialog" unless one is registered already.
void RegisterMenuDialog(platform::Engine& engine);
