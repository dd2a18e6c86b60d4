/*
 * Plays keyframed animation states on game objects, simulates simple particles and turns line
 * points into root coordinates. An Animator holds one current state: Play selects it and poses the
 * objects at once, then Update feeds frame time to Advance, which fires the state's timed events,
 * handles looping or the end, and writes the tracks through Apply. Each track value comes from
 * AnimTrack::Evaluate, which interpolates between keys with EaseValue. Event and end hooks may
 * call Play themselves, so Advance checks after them that its state is still current.
 * ParticleSystem works on its own: Play starts emission, Simulate emits, moves and removes
 * particles.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/ui.h"

namespace platform {
namespace {
float EaseValue(Ease e, float t) {
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        // Overshoots before settling: at t = 0.5, u is -0.5 and the result about 1.088, so
        // animated values can pass their end key.
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::Step:
            return t < 1 ? 0.0f : 1.0f;
    }
    return t;
}
}  // namespace

// Samples the matching tracks at 60 frames a second and returns the distinct values in order of
// first appearance, compared exactly as floats.
std::vector<float> TrackValuesPerFrame(const AnimState& state, AnimProperty property,
                                       const std::string& target) {
    std::vector<float> out;
    for (const AnimTrack& track : state.tracks) {
        if (track.target != target || track.property != property || track.keys.empty()) continue;
        const float length = state.length > 0 ? state.length : track.keys.back().time;
        // Rounded up so that the end is sampled too: a length of 0.51 gives 31 frames, and the
        // last one, at 0.517, is clamped to 0.51 below.
        const int frames = static_cast<int>(std::ceil(length * 60.0f));
        for (int f = 0; f <= frames; ++f) {
            const float v = track.Evaluate(std::min(length, static_cast<float>(f) / 60.0f));
            if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
        }
    }
    return out;
}

// Needs keys in ascending time, since the first segment ending at or after t is taken. Outside the
// keys the first or last value holds. The ease is that of the segment's starting key: linear from
// 10 at 0 to 20 at 2, t = 0.5 gives u = 0.25 and 12.5. Two keys at one time make a jump: the
// earlier value at that time, the later one just after.
float AnimTrack::Evaluate(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const Keyframe& a = keys[i];
        const Keyframe& b = keys[i + 1];
        if (t <= b.time) {
            float span = b.time - a.time;
            float u = span > 0 ? (t - a.time) / span : 1;
            return a.value + (b.value - a.value) * EaseValue(a.ease, u);
        }
    }
    return keys.back().value;
}

// A state without a length gets the time of its latest last key. The events must be sorted because
// Play and Advance walk them with a single index.
AnimState& Animator::AddState(AnimState s) {
    if (s.length <= 0)
        for (auto& tr : s.tracks)
            if (!tr.keys.empty()) s.length = std::max(s.length, tr.keys.back().time);
    // NOTE: stable: events of the same time keep the order they were added in.
    std::stable_sort(s.events.begin(), s.events.end(), [](auto& a, auto& b) { return a.first < b.first; });
    states.push_back(std::move(s));
    return states.back();
}

const AnimState* Animator::Find(const std::string& name) const {
    for (const auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

// Without an existing state mapped to the trigger, the current state runs on and the name is kept
// as pending.
void Animator::SetTrigger(const std::string& name) {
    triggerLog_.push_back(name);
    auto it = triggers.find(name);
    if (it != triggers.end() && Find(it->second) != nullptr) {
        pendingTriggers_.erase(name);
        Play(it->second);
    } else {
        pendingTriggers_[name] = true;
    }
}

void Animator::SetInteger(const std::string& name, int value) {
    ints_[name] = value;
    // Iterates over a copy, so a listener may change onInteger during the call.
    auto listeners = onInteger;
    for (auto& f : listeners)
        if (f) f(name, value);
}

int Animator::GetInteger(const std::string& name) const {
    auto it = ints_.find(name);
    return it == ints_.end() ? 0 : it->second;
}
bool Animator::GetBool(const std::string& name) const {
    auto it = bools_.find(name);
    return it != bools_.end() && it->second;
}
float Animator::GetFloat(const std::string& name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

// An unknown name leaves the current state running. Events before the start time are skipped; one
// exactly at it fires in the next Advance.
void Animator::Play(const std::string& state, float normalizedTime) {
    const AnimState* s = Find(state);
    if (s == nullptr) return;
    current_ = state;
    time_ = normalizedTime * s->length;
    nextEvent_ = 0;
    while (nextEvent_ < s->events.size() && s->events[nextEvent_].first < time_) ++nextEvent_;
    Apply(*s, time_);
}

// Can exceed 1, since time_ keeps running after a state without loop has ended.
float Animator::normalizedTime() const {
    const AnimState* s = Find(current_);
    return s == nullptr || s->length <= 0 ? 1.0f : time_ / s->length;
}

// Re-enabling does not restart a state that is already current.
void Animator::OnEnable() {
    if (current_.empty() && !defaultState.empty()) Play(defaultState);
}

// Catches a defaultState that was still empty when OnEnable ran.
void Animator::Start() {
    if (current_.empty() && !defaultState.empty()) Play(defaultState);
}

void Animator::Update() {
    const GameTime& t = gameObject()->engine().time();
    Advance((useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime) * speed);
}

void Animator::Advance(float dt) {
    const AnimState* s = Find(current_);
    if (s == nullptr) return;
    float before = time_;
    time_ += dt;
    // Events up to the new time (copy the state name: a hook may play another state).
    std::string name = current_;
    while (s != nullptr && current_ == name && nextEvent_ < s->events.size() &&
           s->events[nextEvent_].first <= time_) {
        // The function is copied and the index moved on before the call: the hook may call Play,
        // which sets nextEvent_ anew, or change the states that s points into. That is also why s
        // is looked up again afterwards.
        auto fn = s->events[nextEvent_++].second;
        if (fn) fn();
        s = Find(name);
    }
    // A hook switched states; Play has already posed the new one, and applying the old one would
    // overwrite it.
    if (current_ != name || s == nullptr) return;
    // The test on `before` lets the end be handled once: with length 1, a step from 0.99 to 1.006
    // enters here, and the next one, starting at 1.006, only holds the final pose.
    if (time_ >= s->length && before < s->length + 1e-6f) {
        if (s->loop && s->length > 0) {
            time_ = std::fmod(time_, s->length);
            // Events lying between 0 and the wrapped time fire in the next Advance.
            nextEvent_ = 0;
            Apply(*s, time_);
            return;
        }
        Apply(*s, s->length);
        if (before < s->length) {
            auto hooks = onStateEnd;
            for (auto& f : hooks)
                if (f) f(name);
        }
        // Follows `next` only if no end hook has chosen another state.
        if (current_ == name && !s->next.empty()) Play(s->next);
        return;
    }
    Apply(*s, std::min(time_, s->length));
}

// Writes absolute values, so a property without a track in this state keeps what an earlier state
// left there. Targets that are not found are skipped.
void Animator::Apply(const AnimState& s, float t) {
    for (const auto& tr : s.tracks) {
        GameObject* o = tr.target.empty() ? gameObject() : gameObject()->FindChild(tr.target);
        if (o == nullptr) continue;
        float v = tr.Evaluate(t);
        switch (tr.property) {
            case AnimProperty::PosX:
                o->rect.anchoredPosition.x = v;
                break;
            case AnimProperty::PosY:
                o->rect.anchoredPosition.y = v;
                break;
            case AnimProperty::ScaleX:
                o->rect.localScale.x = v;
                break;
            case AnimProperty::ScaleY:
                o->rect.localScale.y = v;
                break;
            case AnimProperty::Scale:
                o->rect.localScale = {v, v};
                break;
            case AnimProperty::Rotation:
                o->rect.localRotation = v;
                break;
            case AnimProperty::Alpha:
                // A CanvasGroup takes precedence; the Graphic's own alpha is written only without
                // one.
                if (auto* g = o->GetComponent<CanvasGroup>())
                    g->alpha = v;
                else if (auto* gr = o->GetComponent<Graphic>())
                    gr->color.a = v;
                break;
            case AnimProperty::ColorR:
                if (auto* gr = o->GetComponent<Graphic>()) gr->color.r = v;
                break;
            case AnimProperty::ColorG:
                if (auto* gr = o->GetComponent<Graphic>()) gr->color.g = v;
                break;
            case AnimProperty::ColorB:
                if (auto* gr = o->GetComponent<Graphic>()) gr->color.b = v;
                break;
            case AnimProperty::FillAmount:
                if (auto* im = o->GetComponent<Image>()) im->fillAmount = v;
                break;
            case AnimProperty::Active:
                o->SetActive(v > 0.5f);
                break;
        }
    }
}

// ---- particles ----

void ParticleSystem::Awake() {
    if (playOnAwake) Play();
}

// Particles still alive from an earlier run stay. With neither rate nor loop, the burst is the
// whole emission.
void ParticleSystem::Play() {
    emitting_ = true;
    emitTime_ = 0;
    emitDebt_ = 0;
    Emit(burstCount);
    if (rate <= 0 && !loop) emitting_ = false;
}

// Ends emission only; living particles move on until their life is over.
void ParticleSystem::Stop() {
    emitting_ = false;
}
void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::Emit(int n) {
    for (int i = 0; i < n; ++i) {
        float ang = rng_.Range(angleMin, angleMax) * 3.14159265f / 180.0f;
        float sp = rng_.Range(speedMin, speedMax);
        Particle p;
        p.vel = {std::cos(ang) * sp, std::sin(ang) * sp};
        // Varies each life by up to 20 percent, so a burst does not vanish all at once.
        p.life = lifetime * rng_.Range(0.8f, 1.2f);
        p.rotation = rng_.Range(0, 360);
        p.spin = rng_.Range(-180, 180);
        particles_.push_back(p);
    }
}

void ParticleSystem::Update() {
    const GameTime& t = gameObject()->engine().time();
    Simulate(useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

void ParticleSystem::Simulate(float dt) {
    if (emitting_) {
        emitTime_ += dt;
        if (rate > 0) {
            // Carries the fraction of a particle between frames: at rate 10 and dt 0.016, each
            // frame adds 0.16, so the seventh reaches 1.12, emits one and keeps 0.12.
            emitDebt_ += rate * dt;
            int n = static_cast<int>(emitDebt_);
            emitDebt_ -= static_cast<float>(n);
            Emit(n);
        }
        if (emitTime_ >= duration) {
            if (loop) {
                emitTime_ = 0;
                if (rate <= 0) Emit(burstCount);
            } else {
                emitting_ = false;
            }
        }
    }
    // Runs after emission, so new particles already move by this step. Velocity is updated before
    // position, and the order affects the path.
    for (auto& p : particles_) {
        p.age += dt;
        p.vel += gravity * dt;
        p.pos += p.vel * dt;
        p.rotation += p.spin * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
}

// ---- lines ----

std::vector<Vec2> LineRenderer::RootPoints() const {
    std::vector<Vec2> out;
    out.reserve(positions.size());
    Affine m = gameObject()->localToRoot();
    // World points are only scaled to canvas units and ignore the object's transform; local points
    // go through it.
    for (Vec2 p : positions) out.push_back(useWorldSpace ? p * kCanvasUnitsPerWorldUnit : m.Apply(p));
    return out;
}

}  // namespace platform
