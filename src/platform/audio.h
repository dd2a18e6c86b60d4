#pragma once
// Sound: decoded clips, a software mixer (channels, groups, snapshots, an output tap per channel),
// WAV files, and the device interface that drives the mixer: a sound card, or a silent clock that
// still advances every channel so that play state and clip lengths hold without sound.
//
// Threads: the game calls everything from the main thread; a sound card's callback thread calls
// only AudioMixer::Render. The mixer guards its state with one mutex, so both may run at once.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A decoded sound: interleaved samples in [-1, 1], mono (1 channel) or stereo (2), as floats, or
/// (clips read from 16-bit files) as the file's 16-bit samples, half the memory, when `samples` is
/// empty.
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;
    /// Sample / 32768 when `samples` is empty: in a buffer of the clip's own, or (a clip read from a
    /// 16-bit file) straight in the file mapped into memory, nothing read or copied until played.
    std::span<const int16_t> pcm16;
    std::shared_ptr<const void> pcm16Owner;  // what holds the memory of pcm16

    /// Sample frames (one sample per channel each).
    int64_t frames() const {
        const size_t n = samples.empty() ? pcm16.size() : samples.size();
        return channels > 0 ? static_cast<int64_t>(n) / channels : 0;
    }
    /// Interleaved sample `index` in [-1, 1], whichever way the clip keeps its samples (16-bit
    /// samples times 2^-15 are exactly the floats that decoding them gives).
    float sample(size_t index) const {
        return samples.empty() ? static_cast<float>(pcm16[index]) * (1.0f / 32768.0f) : samples[index];
    }
    /// Length in seconds at the clip's own rate.
    double length() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0.0; }
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

/// Decodes a RIFF/WAVE image: integer PCM of 8, 16, 24 or 32 bits or 32-bit float, mono or stereo
/// (plain or extensible format header). Truncated or malformed data gives nullptr and a reason.
/// With keep16Bit, 16-bit integer samples stay 16-bit (AudioClip::pcm16).
AudioClipPtr DecodeWav(std::string_view bytes, std::string name, std::string* error = nullptr,
                       bool keep16Bit = false);
/// Reads and decodes a WAV file; the clip is named after the file name without its extension.
/// With keep16Bit, 16-bit files stay 16-bit (half the memory of floats, and no decoding): the clip
/// reads its samples from the file mapped into memory, so loading costs no read and no copy.
AudioClipPtr LoadAudioClip(const std::string& path, std::string* error = nullptr, bool keep16Bit = false);
/// Every ".wav" file directly inside `folder`, sorted by file name (byte order), so indexes into
/// the list are stable. Files that cannot be decoded are logged and skipped; a missing folder
/// gives an empty list. keep16Bit as for LoadAudioClip.
std::vector<AudioClipPtr> LoadAllClips(const std::string& folder, bool keep16Bit = false);
/// The clip as a 16-bit PCM WAV image (samples clamped to [-1, 1]).
std::string EncodeWav16(const AudioClip& clip);

namespace audio_detail {
struct MixerCore;
}
class AudioMixer;

/// Parameters of a mixer group that snapshots set and blend.
struct AudioGroupParams {
    /// Linear gain, 0 or more.
    float volume = 1.0f;
    /// Cut-off of a gentle low-pass filter in Hz (the "colour" of the group); 0 leaves it open.
    float lowpass = 0.0f;
};

/// A bus of the mixer that channels are routed to; a cheap handle (copies name the same group).
/// A default-constructed handle names no group and ignores every call.
class AudioMixerGroup {
  public:
    AudioMixerGroup() = default;
    explicit operator bool() const { return core_ != nullptr; }
    bool operator==(const AudioMixerGroup& other) const { return core_ == other.core_ && id_ == other.id_; }

    std::string name() const;
    /// The mixer that holds this group (and its snapshots).
    AudioMixer audioMixer() const;
    AudioGroupParams params() const;
    /// Sets the parameters at once and ends any snapshot transition of this group.
    void setParams(AudioGroupParams params);
    float volume() const { return params().volume; }
    void setVolume(float volume);

  private:
    friend class AudioMixer;
    friend class AudioMixerSnapshot;
    friend class AudioSource;
    AudioMixerGroup(std::shared_ptr<audio_detail::MixerCore> core, int id)
        : core_(std::move(core)), id_(id) {}
    std::shared_ptr<audio_detail::MixerCore> core_;
    int id_ = -1;
};

/// A named set of group parameters (for example one heroine's voice colour and loudness).
/// A default-constructed handle names no snapshot.
class AudioMixerSnapshot {
  public:
    AudioMixerSnapshot() = default;
    explicit operator bool() const { return core_ != nullptr; }

    std::string name() const;
    /// Sets what this snapshot gives `group` (a group of the same mixer).
    void Set(const AudioMixerGroup& group, AudioGroupParams params);
    /// Moves the mixer to this snapshot over `timeToReach` seconds (0: at once).
    void TransitionTo(float timeToReach);

  private:
    friend class AudioMixer;
    AudioMixerSnapshot(std::shared_ptr<audio_detail::MixerCore> core, int id)
        : core_(std::move(core)), id_(id) {}
    std::shared_ptr<audio_detail::MixerCore> core_;
    int id_ = -1;
};

/// One playing channel of the mixer: a main clip (Play, loop, time) and any number of overlapping
/// one-shots, all at the channel's volume and pitch. Move-only; the channel leaves the mixer when
/// the source is destroyed. A default-constructed source has no channel and ignores every call.
class AudioSource {
  public:
    /// Samples of each output channel kept for GetOutputData.
    static constexpr int kOutputTapFrames = 4096;

    AudioSource() = default;
    ~AudioSource();
    AudioSource(AudioSource&& other) noexcept;
    AudioSource& operator=(AudioSource&& other) noexcept;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;
    explicit operator bool() const { return core_ != nullptr; }

    AudioClipPtr clip() const;
    /// Puts a clip on the channel; a main clip that was playing stops (one-shots go on).
    void setClip(AudioClipPtr clip);
    bool loop() const;
    void setLoop(bool loop);
    float volume() const;
    /// Channel gain, clamped to [0, 1].
    void setVolume(float volume);
    float pitch() const;
    /// Playback speed and pitch (1 = normal), clamped to [0, 3]; applies to one-shots still
    /// sounding too. 0 holds the sound where it is.
    void setPitch(float pitch);
    AudioMixerGroup outputAudioMixerGroup() const;
    /// Routes the channel to a group of its mixer; an empty handle sends it straight to the output.
    void setOutputAudioMixerGroup(const AudioMixerGroup& group);

    /// Starts the main clip from its beginning (also when it was already playing).
    void Play();
    /// Plays `clip` once over whatever the channel is playing; one-shots overlap each other.
    void PlayOneShot(AudioClipPtr clip, float volumeScale = 1.0f);
    /// Stops the main clip and every one-shot; the clip stays on the channel.
    void Stop();
    /// Holds the main clip and the one-shots where they are until UnPause (or Play, Stop).
    void Pause();
    void UnPause();
    /// True while the main clip or a one-shot sounds and the channel is not paused.
    bool isPlaying() const;
    /// Position of the main clip in seconds.
    double time() const;
    void setTime(double seconds);

    /// Fills `samples` with the last samples.size() samples this channel sent to output channel
    /// `channel` (0 left, 1 right), oldest first, after its volume and before its group. Samples
    /// older than kOutputTapFrames, or of an unknown channel, read as 0.
    void GetOutputData(std::span<float> samples, int channel) const;

  private:
    friend class AudioMixer;
    AudioSource(std::shared_ptr<audio_detail::MixerCore> core, int id) : core_(std::move(core)), id_(id) {}
    std::shared_ptr<audio_detail::MixerCore> core_;
    int id_ = -1;
};

/// The software mixer: channels go to their group (or straight to the output); groups apply their
/// parameters; the sum, times the master volume, goes through a peak limiter that keeps it at or
/// below -1 dBFS (loud moments are turned down, never clipped; quieter sound passes unchanged). A cheap
/// handle: copies share one mixer, which lives while any handle, group, snapshot or source of it lives.
class AudioMixer {
  public:
    /// A mixer producing `channels` (1 or 2) interleaved channels at `sampleRate`.
    explicit AudioMixer(int sampleRate = 44100, int channels = 2);

    int sampleRate() const;
    int channels() const;

    AudioSource CreateSource();
    AudioMixerGroup AddGroup(std::string name);
    /// The group of that name, or an empty handle.
    AudioMixerGroup FindGroup(std::string_view name) const;
    AudioMixerSnapshot AddSnapshot(std::string name);
    AudioMixerSnapshot FindSnapshot(std::string_view name) const;
    /// Moves every group named by the snapshots to their blend, weighted by `weights` (one per
    /// snapshot; negative weights count as 0), over `timeToReach` seconds. A snapshot that does not
    /// name a group contributes that group's present parameters. With no positive weight nothing
    /// changes.
    void TransitionToSnapshots(std::span<const AudioMixerSnapshot> snapshots, std::span<const float> weights,
                               float timeToReach);

    /// Master gain, clamped to [0, 1].
    float masterVolume() const;
    void setMasterVolume(float volume);

    /// Mixes the next `frames` frames into `out` (frames x channels() floats, interleaved) and
    /// advances every channel and transition by that time. Called by the sound card's thread.
    void Render(float* out, int frames);
    /// Advances the mixer's clock by `seconds` without output, exactly as rendering would (the
    /// output taps still fill). Fractions of a frame carry over to the next call.
    void Advance(double seconds);
    /// Frames rendered or advanced since creation.
    int64_t framesElapsed() const;

  private:
    friend class AudioMixerGroup;
    friend class AudioMixerSnapshot;
    explicit AudioMixer(std::shared_ptr<audio_detail::MixerCore> core) : core_(std::move(core)) {}
    std::shared_ptr<audio_detail::MixerCore> core_;
};

/// What drives the mixer: a sound card, or a silent clock. The application picks one at start-up.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    /// The mixer this device plays.
    virtual AudioMixer mixer() const = 0;
    /// Once per frame on the main thread with the frame's length in seconds; a silent device
    /// advances the mixer's clock by it, a sound card needs nothing.
    virtual void Update(double frameSeconds) = 0;
    /// True when the mixer's output reaches a sound device.
    virtual bool audible() const = 0;
};

}  // namespace platform
