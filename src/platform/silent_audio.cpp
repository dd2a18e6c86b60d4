/*
 * Passes the frame time on to the mixer; nothing else happens.
 */
#include "platform/silent_audio.h"

namespace platform {

void SilentAudioDevice::Update(double frameSeconds) {
    mixer_.Advance(frameSeconds);
}

}  // namespace platform
