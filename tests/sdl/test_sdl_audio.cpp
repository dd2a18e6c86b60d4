// The desktop audio device: opens SDL's sound device, or falls back to the silent clock once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/log.h"
#include "platform/sdl/sdl_audio.h"

namespace platform {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    // The old value is copied before setenv replaces it, since getenv's pointer may not survive
    // the change. The name is kept as a bare pointer and must outlive the object, as string
    // literals do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // An empty old_ means there is no value to put back, so the variable is removed.
        if (old_.empty()) {
            ::unsetenv(name_);
        } else {
            ::setenv(name_, old_.c_str(), 1);
        }
    }

  private:
    const char* name_;
    std::string old_;
};

TEST(SdlAudioDeviceTest, WithoutADeviceLogsOnceAndKeepsTheClock) {
    // Set before the device is constructed, and destroyed after it, because locals are destroyed
    // in reverse order.
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    LogCapture log;
    AudioMixer mixer(44100, 2);
    {
        // The inner scope ends this device before the second one is made, while the log capture
        // spans both.
        SdlAudioDevice device(mixer);
        EXPECT_FALSE(device.audible()) << "no driver, no device";
        auto clip = std::make_shared<AudioClip>();
        clip->sampleRate = 44100;
        // 44100 samples at 44100 per second last 1 s, so two updates of 0.5 s reach the end
        // exactly.
        clip->samples.assign(44100, 0.1f);
        AudioSource source = mixer.CreateSource();
        source.setClip(clip);
        source.Play();
        device.Update(0.5);
        EXPECT_TRUE(source.isPlaying()) << "silent clock: half way through a 1 s clip";
        EXPECT_NEAR(source.time(), 0.5, 1e-4) << "silent clock: the channel's time advanced";
        device.Update(0.5);
        EXPECT_FALSE(source.isPlaying()) << "silent clock: the clip ended after its length";
    }
    // A second failed opening must leave the message count at 1.
    SdlAudioDevice again(mixer);
    EXPECT_EQ(log.Count("Audio: no sound device opened"), 1) << "the fallback is logged once per run";
}

TEST(SdlAudioDeviceTest, OpensTheDummyDriver) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioMixer mixer(44100, 2);
    SdlAudioDevice device(mixer);
    EXPECT_TRUE(device.audible()) << "SDL's dummy driver opens as a device";
    EXPECT_EQ(device.mixer().sampleRate(), 44100) << "the device plays the mixer it was given";
}

}  // namespace
}  // namespace platform
