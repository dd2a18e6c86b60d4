#include "results/result_manager.h"

#include <string>

#include "shell/save_data.h"
#include "shell/scene_change_manager.h"

void ResultManager::SetManager(SoundManager*, SceneChangeManager* scene, SendLeaderBoard*) {
    sceneManager_ = scene;
}

void ResultManager::SetData(int32_t s, int32_t b, int32_t m, int32_t c) {
    score = s;
    bomb = b;
    maxChain = m;
    clearPiece = c;
    dataSet = true;
    if (scoreText) scoreText->text = std::to_string(score);
    SaveData::Instance().Save();
}
