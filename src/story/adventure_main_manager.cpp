/*
 * Defines the shared story index, which starts at 0.
 */
#include "story/adventure_main_manager.h"

int AdventureMainManager::SELECT_STORY_INDEX = 0;
