/*
 * Advances the mixer by the frame time without playing sound.
 */
#include "platform/headless/headless_audio.h"

namespace platform {

void HeadlessAudioDevice::Update(double frameSeconds) {
    mixer_.Advance(frameSeconds);
}

}  // namespace platform
