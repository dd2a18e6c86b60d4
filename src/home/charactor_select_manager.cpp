/*
 * Holds the starting values of the home screen's shared statics and puts all four back to them on
 * request.
 */
#include "home/charactor_select_manager.h"

int CharactorSelectManager::selectCharactorIndex = 1;
int32_t CharactorSelectManager::gameEventID = 0;
int32_t CharactorSelectManager::gameEventKind = 0;
bool CharactorSelectManager::gameEventPlayingFlag = false;

void CharactorSelectManager::ResetStatics() {
    selectCharactorIndex = 1;
    gameEventID = 0;
    gameEventKind = 0;
    gameEventPlayingFlag = false;
}
