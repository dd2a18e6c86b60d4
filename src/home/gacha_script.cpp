/*
 * Plays named sound effects, looking the sound manager up again whenever its reference is empty.
 */
#include "home/gacha_script.h"

#include "sound/sound_manager.h"

void GachaScript::Awake() {
    if (!soundManager) soundManager = SoundManager::Find();
}

void GachaScript::PlaySound(const std::string& audioClicp) {
    if (!soundManager) soundManager = SoundManager::Find();
    if (SoundManager* s = soundManager.get()) s->PlaySeByName(audioClicp, 1.0f);
}
