// The desktop audio device: opens SDL's sound device on a worker thread, or falls back to the
// silent clock once; the mixer runs on the silent clock until the device plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/log.h"
#include "platform/sdl/sdl_audio.h"

namespace platform {
namespace {

// Waits until the mixer has rendered or advanced `frames` frames (false after ten seconds).
bool WaitForFrames(const AudioMixer& mixer, int64_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mixer.framesElapsed() < frames) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    LogCapture log;
    AudioMixer mixer(44100, 2);
    {
        SdlAudioDevice device(mixer);
        device.WaitForOpen();
        EXPECT_FALSE(device.audible()) << "no driver, no device";
        auto clip = std::make_shared<AudioClip>();
        clip->sampleRate = 44100;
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
    EXPECT_EQ(log.Count("Audio: no sound device opened"), 1) << "the fallback is logged";
    SdlAudioDevice again(mixer);
    again.WaitForOpen();
    EXPECT_FALSE(again.audible());
    EXPECT_EQ(log.Count("Audio: no sound device opened"), 1) << "the fallback is logged once per run";
}

// The open and the close run on a worker: the device plays once the main thread has taken it in,
// and from the start of its close the mixer is back on the silent clock.
TEST(SdlAudioDeviceTest, TheDevicePlaysOnceTakenInAndTheSilentClockRunsFromItsClose) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioMixer mixer(44100, 2);
    SdlAudioDevice device(mixer);
    EXPECT_FALSE(device.audible()) << "nothing plays before the main thread takes the device in";
    device.WaitForOpen();
    EXPECT_TRUE(device.audible()) << "then the device plays";
    device.BeginClose();
    EXPECT_FALSE(device.audible()) << "closing: the device no longer plays";
    const int64_t closing = mixer.framesElapsed();
    device.Update(0.5);
    EXPECT_GE(mixer.framesElapsed(), closing + 22050) << "and the silent clock runs again";
}

// A device closed on its worker gives SDL's audio back: the next one opens and plays.
TEST(SdlAudioDeviceTest, ADeviceOpensAgainAfterTheLastOneClosed) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    for (int round = 0; round < 2; ++round) {
        AudioMixer mixer(44100, 2);
        SdlAudioDevice device(mixer);
        device.WaitForOpen();
        ASSERT_TRUE(device.audible()) << "round " << round;
        ASSERT_TRUE(WaitForFrames(mixer, mixer.framesElapsed() + 2048))
            << "its thread renders, round " << round;
    }
}

TEST(SdlAudioDeviceTest, OpensTheDummyDriver) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioMixer mixer(44100, 2);
    SdlAudioDevice device(mixer);
    device.WaitForOpen();
    EXPECT_TRUE(device.audible()) << "SDL's dummy driver opens as a device";
    EXPECT_EQ(device.mixer().sampleRate(), 44100) << "the device plays the mixer it was given";
}

}  // namespace
}  // namespace platform
