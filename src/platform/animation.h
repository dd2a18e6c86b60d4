#pragma once
// Animation: animators with named triggers and integer, boolean and float parameters that drive
// small tweens (states made of keyframed tracks) with state-end hooks; particle emitters with an
// "alive" query; line renderers. Data-driven: the scene layout says what each trigger plays.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/random.h"
#include "platform/resources.h"

namespace platform {

enum class AnimProperty {
    PosX,
    PosY,  // anchored position
    ScaleX,
    ScaleY,
    Scale,
    Rotation,  // degrees
    Alpha,     // of the Graphic, or of the CanvasGroup when there is one
    ColorR,
    ColorG,
    ColorB,
    FillAmount,  // of an Image
    Active,      // > 0.5 active
};

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutBack, Step };

struct Keyframe {
    float time = 0;
    float value = 0;
    Ease ease = Ease::Linear;  // easing from this key to the next
};

struct AnimTrack {
    std::string target;  // path of a descendant ("" = the animator's own object)
    AnimProperty property = AnimProperty::Alpha;
    std::vector<Keyframe> keys;
    float Evaluate(float t) const;
};

struct AnimState {
    std::string name;
    float length = 0;  // seconds; 0 = the last key's time
    bool loop = false;
    std::vector<AnimTrack> tracks;
    /// State to enter when this one ends ("" = stay on the last pose).
    std::string next;
    /// Hooks at times of the state (like animation events).
    std::vector<std::pair<float, std::function<void()>>> events;
};

/// The values the state's track of `property` on the animator's own object (or on the object at
/// the path `target` below it) takes at each frame (1/60 s) of the state, each once, in order of
/// first appearance (empty without such a track).
std::vector<float> TrackValuesPerFrame(const AnimState& state, AnimProperty property,
                                       const std::string& target = "");

class Animator : public Component {
  public:
    std::vector<AnimState> states;
    std::map<std::string, std::string> triggers;  // trigger name -> state name
    std::string defaultState;
    bool useUnscaledTime = false;
    float speed = 1.0f;
    /// Called when a state reaches its end (before moving to its next state).
    std::vector<std::function<void(const std::string& state)>> onStateEnd;
    /// Called when an integer parameter is set (figures swap their parts with it).
    std::vector<std::function<void(const std::string& name, int value)>> onInteger;

    AnimState& AddState(AnimState s);
    void AddTrigger(const std::string& trigger, const std::string& state) { triggers[trigger] = state; }

    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name) { pendingTriggers_.erase(name); }
    bool IsTriggerSet(const std::string& name) const { return pendingTriggers_.count(name) != 0; }
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetBool(const std::string& name, bool value) { bools_[name] = value; }
    bool GetBool(const std::string& name) const;
    void SetFloat(const std::string& name, float value) { floats_[name] = value; }
    float GetFloat(const std::string& name) const;

    void Play(const std::string& state, float normalizedTime = 0);
    const std::string& currentState() const { return current_; }
    bool IsInState(const std::string& name) const { return current_ == name; }
    /// Time in the current state over its length (may exceed 1 for a state that stays).
    float normalizedTime() const;
    /// Every trigger set so far (for tests and logs).
    const std::vector<std::string>& triggerLog() const { return triggerLog_; }

    /// The default state takes its first pose as soon as the animator is enabled, so that the frame
    /// in which its object appears draws that pose and not the object as it was built.
    void OnEnable() override;
    void Start() override;
    void Update() override;
    /// Advances by dt seconds (Update does this with the frame time).
    void Advance(float dt);

  private:
    const AnimState* Find(const std::string& name) const;
    void Apply(const AnimState& s, float t);
    std::string current_;
    float time_ = 0;
    size_t nextEvent_ = 0;
    std::map<std::string, bool> pendingTriggers_;
    std::map<std::string, int> ints_;
    std::map<std::string, bool> bools_;
    std::map<std::string, float> floats_;
    std::vector<std::string> triggerLog_;
};

class ParticleSystem : public Component {
  public:
    Sprite sprite;
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};
    float startSize = 16;
    float endSize = 4;
    float lifetime = 0.6f;
    float speedMin = 60, speedMax = 160;  // canvas units per second
    float angleMin = 0, angleMax = 360;   // degrees
    Vec2 gravity{0, -200};                // canvas units per second squared
    int burstCount = 12;                  // emitted at Play
    float rate = 0;                       // per second while playing
    float duration = 0.3f;                // emission time (rate > 0)
    bool loop = false;
    bool playOnAwake = true;
    bool useUnscaledTime = false;

    struct Particle {
        Vec2 pos;  // local canvas units
        Vec2 vel;
        float age = 0, life = 1, rotation = 0, spin = 0;
    };
    void Play();
    void Stop();  // stops emitting; live particles finish
    void Clear();
    /// True while emitting or while any particle lives.
    bool IsAlive() const { return emitting_ || !particles_.empty(); }
    bool isPlaying() const { return emitting_; }
    const std::vector<Particle>& particles() const { return particles_; }

    void Awake() override;
    void Update() override;
    void Simulate(float dt);

  private:
    void Emit(int n);
    std::vector<Particle> particles_;
    bool emitting_ = false;
    float emitTime_ = 0;
    float emitDebt_ = 0;
    RandomSource rng_{12345};
};

class LineRenderer : public Component {
  public:
    /// Points in the object's own canvas space, or in world units when useWorldSpace.
    std::vector<Vec2> positions;
    bool useWorldSpace = false;
    float startWidth = 8, endWidth = 8;  // canvas units
    Color startColor = Color::White(), endColor = Color::White();
    Sprite sprite;  // drawn at each joint when set
    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int n) { positions.resize(n < 0 ? 0 : static_cast<size_t>(n)); }
    void SetPosition(int i, Vec2 p) {
        if (i >= 0 && i < positionCount()) positions[static_cast<size_t>(i)] = p;
    }
    /// Points in root canvas space.
    std::vector<Vec2> RootPoints() const;
};

}  // namespace platform
