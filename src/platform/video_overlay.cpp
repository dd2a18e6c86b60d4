/*
 * Plays a short animated clip built from UI widgets and reports its course to the rewarded-video
 * listeners. Show builds the widget tree, hands its parts and two synthesised clips to a
 * RewardedVideoOverlay, and keeps a reference that marks the service busy. From then on Update
 * advances elapsed_, and Animate derives the picture from that one number, so Jump can land on any
 * later moment. End reports the result once; CloseOverlay, or OnDestroy when the overlay vanishes
 * otherwise, frees the service for the next showing.
 */
#include "platform/video_overlay.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"

namespace platform {

namespace {

// Texts and look of the overlay.
constexpr Color kNavy = Color::Hex(0x2B3A67);
constexpr Color kDeep = Color::Hex(0x1E2A4D);
constexpr Color kPinkLine = Color::Hex(0xC9456F);
constexpr Color kGold = Color::Hex(0xFFCF3F);

constexpr float kTopBar = 40;      // the bar above the video
constexpr float kBottomBar = 118;  // the progress bar and the buttons below it

struct Box {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 position{0, 0};
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};
};
// Insets from the parent's four edges. The size is relative to the parent's, hence negative, and
// the centre moves by half the imbalance: Fill(0, 40, 0, 118) gives size y -158 and position y 39,
// leaving 118 free below and 40 above.
Box Fill(float left = 0, float top = 0, float right = 0, float bottom = 0) {
    return {{0, 0},
            {1, 1},
            {(left - right) / 2, (bottom - top) / 2},
            {-(left + right), -(top + bottom)},
            {0.5f, 0.5f}};
}
// The pivot equals the anchor, so `pos` is measured from corner to same corner: anchor {1, 0} with
// {-16, 22} sits 16 in from the right and 22 up.
Box At(Vec2 anchor, Vec2 pos, Vec2 size) {
    return {anchor, anchor, pos, size, anchor};
}

GameObject* Make(const std::string& name, GameObject* parent, const Box& b) {
    GameObject* o = Engine::Current().CreateObject(name, parent);
    o->rect.anchorMin = b.anchorMin;
    o->rect.anchorMax = b.anchorMax;
    o->rect.anchoredPosition = b.position;
    o->rect.sizeDelta = b.size;
    o->rect.pivot = b.pivot;
    return o;
}

Image* MakeImage(const std::string& name, GameObject* parent, const std::string& sprite, Color color,
                 const Box& b) {
    GameObject* o = Make(name, parent, b);
    auto* im = o->AddComponent<Image>();
    if (!sprite.empty()) im->sprite = Resources::LoadSprite(sprite);
    // A sprite with a border is stretched in slices and must not keep its aspect; only simple
    // sprites do. An empty name leaves a plain rectangle in `color`.
    if (im->sprite && (im->sprite.border[0] > 0 || im->sprite.border[2] > 0)) im->type = ImageType::Sliced;
    im->preserveAspect = !sprite.empty() && im->type == ImageType::Simple;
    im->color = color;
    // Decoration must not catch taps; the backdrop and the buttons switch this back on for
    // themselves.
    im->raycastTarget = false;
    return im;
}

Text* MakeText(const std::string& name, GameObject* parent, const std::string& text, float size, Color color,
               const Box& b, TextAnchor align = TextAnchor::MiddleCenter) {
    GameObject* o = Make(name, parent, b);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->alignment = align;
    t->raycastTarget = false;
    return t;
}

GameObject* MakeButton(const std::string& name, GameObject* parent, const std::string& frame,
                       const std::string& label, Color rim, const Box& b, std::function<void()> onClick) {
    Image* im = MakeImage(name, parent, frame, Color::White(), b);
    im->preserveAspect = false;
    im->raycastTarget = true;
    auto* button = im->gameObject()->AddComponent<Button>();
    button->targetGraphic = im;
    button->AddListener(std::move(onClick));
    Text* t = MakeText("Text", im->gameObject(), label, 20, Color::White(), Fill(6, 6, 6, 6));
    t->bold = true;
    t->outlineColor = rim;
    t->outlineWidth = 1.5f;
    return im->gameObject();
}

float ClampUnit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
// Cubic, fast first and slow on arrival: 0.5 gives 1 - 0.5^3 = 0.875.
float EaseOut(float v) {
    v = ClampUnit(v);
    return 1 - (1 - v) * (1 - v) * (1 - v);
}
/// 0 before `from`, rising to 1 over `rise` seconds, falling again from `to`.
float Window(float t, float from, float to, float rise) {
    // With from 2, to 4 and rise 0.25, t = 2.1 gives 0.4 * 1 = 0.4. Outside the span one factor is
    // 0, which hides the shot.
    return ClampUnit((t - from) / rise) * ClampUnit((to - t) / rise);
}

void SetAlpha(GameObject* o, float alpha) {
    if (auto* g = o->GetComponent<CanvasGroup>()) g->alpha = alpha;
}

/// One voice of the synthesiser: a sine with a soft second harmonic and a plucked envelope.
void AddNote(std::vector<float>& out, int rate, double start, double length, double freq, float level) {
    const auto first = static_cast<size_t>(start * rate);
    const auto count = static_cast<size_t>(length * rate);
    // New room is filled with silence and notes are summed into it, so they may overlap.
    if (out.size() < first + count) out.resize(first + count, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The 8 ms rise and 50 ms fall take the wave to zero at both ends, which avoids clicks.
        // The exponential decay alone is down to about 0.2 after half a second.
        const double attack = std::min(1.0, t / 0.008);
        const double release = std::min(1.0, (length - t) / 0.05);
        const double env = attack * release * std::exp(-3.2 * t);
        const double w = 2 * std::numbers::pi * freq * t;
        out[first + i] += static_cast<float>(level * env * (std::sin(w) + 0.25 * std::sin(2 * w)));
    }
}

AudioClipPtr Finish(std::string name, int rate, std::vector<float> samples) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = rate;
    clip->channels = 1;
    // Kept well inside full scale, like the game's own clips.
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    // The loudest sample becomes 0.5, so the levels given to AddNote only set the balance between
    // notes. Silence keeps gain 1 rather than dividing by zero.
    const float gain = peak > 0 ? 0.5f / peak : 1.0f;
    for (float& s : samples) s *= gain;
    clip->samples = std::move(samples);
    return clip;
}

}  // namespace

AudioClipPtr MakeVideoJingle(int sampleRate) {
    std::vector<float> s;
    // C5 E5 G5 C6, then the chord rings.
    const double notes[4] = {523.25, 659.26, 783.99, 1046.50};
    // Notes start 0.14 s apart but last 0.5 s, so they overlap; the chord runs from 0.62 s to 1.72
    // s.
    for (int i = 0; i < 4; ++i) AddNote(s, sampleRate, 0.14 * i, 0.5, notes[i], 0.3f);
    for (double f : {523.25, 659.26, 783.99}) AddNote(s, sampleRate, 0.62, 1.1, f, 0.18f);
    return Finish("VideoJingle", sampleRate, std::move(s));
}

AudioClipPtr MakeVideoEndChime(int sampleRate) {
    std::vector<float> s;
    AddNote(s, sampleRate, 0.0, 0.6, 783.99, 0.3f);
    AddNote(s, sampleRate, 0.12, 0.9, 1046.50, 0.3f);
    return Finish("VideoEndChime", sampleRate, std::move(s));
}

// ---- the service ----

void OverlayRewardedVideo::Start(const std::string& mediaId) {
    started_ = true;
    Log("RewardedVideo: started (" + std::string(hasVideo_ ? "with" : "without") + " a video, media " +
        mediaId + ")");
    EmitInitialized();
}

bool OverlayRewardedVideo::CanShow(const std::string& /*zoneId*/) {
    // The zone plays no part: one overlay serves them all, so it blocks every zone until it is
    // closed, end card included.
    return started_ && hasVideo_ && !overlay_ && Engine::HasCurrent();
}

void OverlayRewardedVideo::SetHasVideo(bool hasVideo) {
    if (hasVideo_ == hasVideo) return;
    hasVideo_ = hasVideo;
    EmitChangedCanShow("", hasVideo);
}

void OverlayRewardedVideo::Show(const std::string& zoneId) {
    // Each refusal reports one failure before anything is built. The order picks the reason: with
    // an overlay open and the video since turned off, it is BUSY.
    if (!started_) {
        EmitFailed(zoneId, RewardedVideoReason::NOT_STARTED);
        return;
    }
    if (overlay_) {
        EmitFailed(zoneId, RewardedVideoReason::BUSY);
        return;
    }
    if (!hasVideo_ || !Engine::HasCurrent()) {
        EmitFailed(zoneId, RewardedVideoReason::NO_VIDEO);
        return;
    }
    Engine& engine = Engine::Current();
    GameObject* root = Make("RewardedVideo", nullptr, Fill());
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = SORTING_ORDER;
    canvas->overrideSorting = true;
    Image* back = MakeImage("Back", root, "", kDeep, Fill());
    back->raycastTarget = true;  // nothing below takes a tap while the video shows

    // The top bar: the badge and the seconds left.
    GameObject* top = Make("TopBar", root, {{0, 1}, {1, 1}, {0, 0}, {0, kTopBar}, {0.5f, 1}});
    Image* badge = MakeImage("Badge", top, "", kGold, At({0, 0.5f}, {12, 0}, {44, 24}));
    MakeText("Text", badge->gameObject(), content_.adBadge, 15, kNavy, Fill())->bold = true;
    Text* remaining = MakeText("Remaining", top, "", 16, Color::White(), At({1, 0.5f}, {-12, 0}, {160, 30}),
                               TextAnchor::MiddleRight);

    // The video: the title art behind three shots, clipped to the screen.
    GameObject* screen = Make("Screen", root, Fill(0, kTopBar, 0, kBottomBar));
    screen->AddComponent<RectMask2D>();
    Image* art = MakeImage("Art", screen, "Art/Backgrounds/Title", Color::White(), Fill());
    art->preserveAspect = false;

    // Animate picks the movement by shot index and the delay by child index, so the order in which
    // children are added below is the order in which they come alive.
    GameObject* shots[3];
    for (int i = 0; i < 3; ++i) {
        shots[i] = Make("Shot" + std::to_string(i + 1), screen, Fill());
        shots[i]->AddComponent<CanvasGroup>()->alpha = 0;
    }
    // Shot 1: the three heroines.
    for (size_t i = 0; i < content_.portraits.size() && i < 3; ++i)
        MakeImage("Portrait" + std::to_string(i + 1), shots[0], content_.portraits[i], Color::White(),
                  At({0.5f, 0.5f}, {-82.0f + 82.0f * static_cast<float>(i), -10}, {108, 150}));
    // Shot 2: a chain of pieces that lights up one after another.
    const char* pieces[5] = {"Heart_Red", "Heart_Blue", "Flower_Blue", "Flower_Green", "Ribbon_Green"};
    for (int i = 0; i < 5; ++i)
        MakeImage(std::string("Piece") + std::to_string(i), shots[1], std::string("Art/Puzzle/") + pieces[i],
                  Color::White(), At({0.5f, 0.5f}, {-112.0f + 56.0f * static_cast<float>(i), 0}, {56, 56}));
    // Shot 3: the stars.
    for (int i = 0; i < 5; ++i)
        MakeImage("Star" + std::to_string(i), shots[2], "Art/UI/Icon_Star", Color::White(),
                  At({0.5f, 0.5f}, {-104.0f + 52.0f * static_cast<float>(i), 20}, {46, 46}));
    Image* capBack = MakeImage("CaptionBack", screen, "", Color(kDeep.r, kDeep.g, kDeep.b, 0.62f),
                               {{0, 0}, {1, 0}, {0, 40}, {0, 56}, {0.5f, 0.5f}});
    Text* caption = MakeText("Caption", capBack->gameObject(), "", 19, Color::White(), Fill(10, 4, 10, 4));
    caption->bold = true;
    caption->outlineColor = kPinkLine;
    caption->outlineWidth = 1.5f;

    // The end card, over the video once it has played.
    GameObject* card = Make("EndCard", screen, Fill());
    MakeImage("Shade", card, "", Color(kDeep.r, kDeep.g, kDeep.b, 0.55f), Fill());
    Image* panel =
        MakeImage("Panel", card, "Art/UI/Panel", Color::White(), At({0.5f, 0.5f}, {0, 10}, {250, 170}));
    panel->preserveAspect = false;
    MakeImage("Check", panel->gameObject(), "Art/UI/Icon_Check", Color::White(),
              At({0.5f, 1}, {0, -16}, {56, 56}));
    MakeText("Title", panel->gameObject(), content_.doneTitle, 22, kNavy, At({0.5f, 0}, {0, 58}, {230, 32}))
        ->bold = true;
    MakeText("Text", panel->gameObject(), content_.doneText, 15, kNavy, At({0.5f, 0}, {0, 24}, {230, 30}));
    card->SetActive(false);

    // Below the video: the progress bar and the buttons.
    GameObject* bar = Make("Progress", root, {{0, 0}, {1, 0}, {0, kBottomBar - 22}, {-32, 12}, {0.5f, 0.5f}});
    Image* track = MakeImage("Track", bar, "Art/UI/SliderTrack", Color::White(), Fill());
    track->preserveAspect = false;
    Image* fill = MakeImage("Fill", bar, "Art/UI/SliderFill", Color::White(), Fill());
    fill->preserveAspect = false;
    fill->type = ImageType::Filled;
    fill->fillMethod = FillMethod::Horizontal;
    fill->fillOrigin = 0;
    fill->fillAmount = 0;

    auto* overlay = root->AddComponent<RewardedVideoOverlay>();
    overlay->content = content_;
    Ref<RewardedVideoOverlay> self(overlay);
    GameObject* skip = MakeButton("SkipButton", root, "Art/UI/ButtonBlue", content_.skipLabel,
                                  Color::Hex(0x2A6FB8), At({1, 0}, {-16, 22}, {132, 50}), [self] {
                                      if (self) self->OnTapSkip();
                                  });
    GameObject* close = MakeButton("CloseButton", root, "Art/UI/ButtonPink", content_.closeLabel, kPinkLine,
                                   At({0.5f, 0}, {0, 22}, {180, 54}), [self] {
                                       if (self) self->OnTapClose();
                                   });
    close->SetActive(false);

    overlay->progressFill = fill;
    overlay->remainingText = remaining;
    overlay->captionText = caption;
    overlay->skipButton = skip;
    overlay->closeButton = close;
    overlay->endCard = card;
    for (int i = 0; i < 3; ++i) overlay->shots[i] = shots[i];
    // Empty unless a shared_ptr owns this service; the overlay would then still play, but its
    // finish and close would reach nobody.
    overlay->service_ = weak_from_this();
    overlay->zoneId_ = zoneId;
    // At least half a second, so a zero or negative setting still leaves Animate a positive length
    // to divide by.
    overlay->length_ = std::max(0.5f, videoSeconds);
    overlay->volume_ = volume_;
    const int rate = engine.audioMixer().sampleRate();
    overlay->jingleClip_ = MakeVideoJingle(rate);
    overlay->endClip_ = MakeVideoEndChime(rate);
    overlay->jingle_ = engine.audioMixer().CreateSource();
    // The volume is taken once; SetVolume during a showing affects the next one.
    overlay->jingle_.setVolume(volume_);
    overlay->jingle_.PlayOneShot(overlay->jingleClip_);
    overlay->Animate();
    // Stored before the start event, so a listener that calls Show from it gets BUSY instead of
    // opening a second overlay.
    overlay_ = overlay;

    Log("RewardedVideo: showing a video in zone " + zoneId);
    EmitStartAd(zoneId);
}

// Leaves overlay_ set, because after a full watch the end card is still up; OverlayClosed or
// OverlayLost clears it.
void OverlayRewardedVideo::OverlayFinished(const std::string& zoneId, int playtime, bool skipped) {
    Log(std::string("RewardedVideo: the video was ") + (skipped ? "skipped" : "watched to the end") +
        " after " + std::to_string(playtime) + " s");
    EmitFinishedAd(zoneId, playtime, skipped, "");
}

void OverlayRewardedVideo::OverlayClosed(const std::string& zoneId) {
    // Cleared before the event, so a listener may open the next video from it.
    overlay_ = nullptr;
    EmitClosedAd(zoneId);
}

void OverlayRewardedVideo::OverlayLost(const std::string& zoneId) {
    overlay_ = nullptr;
    Log("RewardedVideo: the video was taken away before it was closed");
    EmitFailed(zoneId, RewardedVideoReason::PLAYBACK);
}

// ---- the overlay ----

void RewardedVideoOverlay::OnApplicationPause(bool paused) {
    paused_ = paused;
    if (paused)
        jingle_.Pause();
    else
        jingle_.UnPause();
}

void RewardedVideoOverlay::Update() {
    if (closed_ || paused_) return;
    if (!finished_) {
        // The clamp makes elapsed_ land exactly on the length after a long frame. Once finished it
        // stays there, and Animate redraws the last moment.
        elapsed_ = std::min(length_, elapsed_ + Engine::Current().time().unscaledDeltaTime);
        if (elapsed_ >= length_) End(false);
    }
    Animate();
}

// Keeps no state between calls, so it can follow any jump in time. Parts that are gone are
// skipped.
void RewardedVideoOverlay::Animate() {
    const float t = elapsed_;
    if (Image* f = progressFill.get()) f->fillAmount = length_ > 0 ? ClampUnit(t / length_) : 1;
    if (Text* r = remainingText.get()) {
        // Rounds up, so 2.5 s left reads 3. The small subtraction keeps a rounding error such as
        // 3.00002 from reading 4.
        const int left = static_cast<int>(std::ceil(std::max(0.0f, length_ - t) - 1e-4f));
        r->text = finished_ ? "" : content.remainingBefore + std::to_string(left) + content.remainingAfter;
    }
    // Three shots of equal length, each fading in and out.
    const float shot = length_ / 3;
    // At the very end t / shot is 3; the cap keeps the index within the three captions.
    int current = std::min(2, static_cast<int>(t / shot));
    for (int i = 0; i < 3; ++i) {
        GameObject* s = shots[i].get();
        if (s == nullptr) continue;
        const float from = shot * static_cast<float>(i);
        // The last window reaches a second past the end, so that shot stays visible behind the end
        // card. With 6 s the windows are 0 to 2, 2 to 4 and 4 to 7.
        const float to = i == 2 ? length_ + 1 : shot * static_cast<float>(i + 1);
        // The first shot skips its fade-in, so the video opens on a full picture instead of the
        // bare background art.
        SetAlpha(s, i == 0 && t < 0.25f ? 1 : Window(t, from, to, 0.25f));
        const float local = t - from;
        for (int c = 0; c < s->childCount(); ++c) {
            GameObject* o = s->GetChild(c);
            const float k = static_cast<float>(c);
            if (i == 0) {  // heroines rise in one after another
                // Each portrait sets off 0.25 s after the one before and takes 0.45 s, so the
                // third starts at 0.5 s and arrives at 0.95 s.
                const float rise = EaseOut((local - 0.25f * k) / 0.45f);
                o->rect.anchoredPosition.y = -10 - 220 * (1 - rise) + 6 * std::sin(6 * t + k);
            } else if (i == 1) {  // the chain lights piece by piece, the lit ones bounce
                const bool lit = local > 0.2f + 0.22f * k;
                // When a piece lights, the phase is already 8 * 0.2 = 1.6, where the sine is close
                // to 1, so it pops up almost the full 12 units at once. The fifth lights 1.08 s
                // into the shot.
                const float bounce = lit ? std::fabs(std::sin(8 * (local - 0.22f * k))) : 0;
                o->rect.anchoredPosition.y = 12 * bounce;
                o->rect.localScale = lit ? Vec2{1.12f, 1.12f} : Vec2{0.9f, 0.9f};
                if (auto* im = o->GetComponent<Image>())
                    im->color = lit ? Color::White() : Color(0.75f, 0.75f, 0.8f, 1);
            } else {  // stars twinkle
                const float pulse = 0.85f + 0.25f * std::sin(7 * t + 1.3f * k);
                o->rect.localScale = {pulse, pulse};
                o->rect.localRotation = 12 * std::sin(3 * t + k);
            }
        }
    }
    if (Text* c = captionText.get()) c->text = content.captions[static_cast<size_t>(current)];
}

// Reached when time runs out or from the skip button. The flag goes up first, so the finish is
// reported once. A full watch then waits on the end card for a tap, while a skip closes right
// after its report.
void RewardedVideoOverlay::End(bool skipped) {
    if (finished_) return;
    finished_ = true;
    if (!skipped) {
        elapsed_ = length_;
        if (GameObject* s = skipButton.get()) s->SetActive(false);
        if (GameObject* c = closeButton.get()) c->SetActive(true);
        if (GameObject* e = endCard.get()) e->SetActive(true);
        jingle_.PlayOneShot(endClip_);
    }
    // Whole seconds, rounded down: a skip at 2.7 s reports 2. The extra thousandth lifts a sum
    // such as 2.9995 to 3.
    const int playtime = static_cast<int>(std::floor(elapsed_ + 1e-3f));
    // A listener to the finish may destroy this component; the reference tells whether it is still
    // there to close.
    Ref<RewardedVideoOverlay> self(this);
    if (auto service = service_.lock()) service->OverlayFinished(zoneId_, playtime, skipped);
    if (skipped && self) CloseOverlay();
}

void RewardedVideoOverlay::Jump(float seconds) {
    // Forward only. Reaching the end this way counts as a full watch, report and end card
    // included.
    if (finished_ || closed_ || seconds <= 0) return;
    elapsed_ = std::min(length_, elapsed_ + seconds);
    if (elapsed_ >= length_) End(false);
    if (!closed_) Animate();
}

void RewardedVideoOverlay::OnTapSkip() {
    if (!finished_ && !closed_) End(true);
}

void RewardedVideoOverlay::OnTapClose() {
    if (finished_ && !closed_) CloseOverlay();
}

void RewardedVideoOverlay::CloseOverlay() {
    if (closed_) return;
    // Set before Destroy, so OnDestroy takes the removal for a regular close and does not report
    // the video as lost.
    closed_ = true;
    jingle_.Stop();
    Destroy(gameObject());
    if (auto service = service_.lock()) service->OverlayClosed(zoneId_);
}

// Only a removal that bypassed CloseOverlay passes the check. The service is then freed with a
// PLAYBACK failure, even if the finish was already reported.
void RewardedVideoOverlay::OnDestroy() {
    if (closed_) return;
    closed_ = true;
    if (auto service = service_.lock()) service->OverlayLost(zoneId_);
}

}  // namespace platform
