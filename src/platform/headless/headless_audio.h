#pragma once
// The headless backend's audio: the engine's silent device (no sound card, clocks run with the
// frame time).
#include "platform/silent_audio.h"

namespace platform {

using HeadlessAudioDevice = SilentAudioDevice;

}  // namespace platform
