#pragma once
// What the desktop's video overlay (platform/video_overlay.h) says and shows of this game.
#include "platform/video_overlay.h"

platform::VideoOverlayContent GameVideoOverlayContent();
