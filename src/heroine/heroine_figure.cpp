/*
 * Turns a figure.json into layered images and swaps their sprites when an id changes.
 * MakeHeroineFigure keeps the order the rest needs: LoadManifest fills the lists, BuildParts makes
 * an image per layer, then a listener on the child's animator passes integer parameters to
 * SetPose, SetFace and SetMouth. These fall back to a default for an unknown id and call Refresh,
 * which loads the paths FileFor builds from the current ids. A reaction takes the same road, since
 * its state starts with an event that sets the face and pose parameters.
 */
#include "heroine/heroine_figure.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "tables/heroines.h"

using platform::AnimProperty;
using platform::Ease;
using platform::GameObject;
using platform::Ref;

namespace {

void Warn(const std::string& folder, const std::string& what) {
    platform::Log("HeroineFigure: " + folder + "/figure.json: " + what);
}

bool ReadPair(const nlohmann::json& j, platform::Vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>()};
    return true;
}

// One entry that is not an integer fails the whole list, but the ids read before it stay in `out`.
bool ReadIdList(const nlohmann::json& j, std::vector<int>& out) {
    if (!j.is_array()) return false;
    out.clear();
    for (const auto& v : j) {
        if (!v.is_number_integer()) return false;
        out.push_back(v.get<int>());
    }
    return true;
}

bool Contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The search resumes after the inserted text, so a replacement is not itself searched again.
// `from` must not be empty.
void Replace(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// The name serves as animator state, as trigger and as the key by which ReactionState picks its
// tracks. The order of the rows in kReactions fixes the ReactionId numbers.
struct Reaction {
    const char* name;
    int face;
    int pose;
};
// Joy: big smile, both arms up. Sad: sad face, hands clasped. Surprise: surprised, hand at the
// cheek. Angry: pouting, hands on the hips.
constexpr Reaction kReactions[] = {{"Joy", 2, 3}, {"Sad", 4, 2}, {"Surprise", 3, 5}, {"Angry", 5, 4}};

// Every track ends at its neutral value (position 0, scale 1 or rotation 0), so the change to Idle
// does not make the figure jump. A name other than the first three gets the shake of the last
// branch.
platform::AnimState ReactionState(const Reaction& r, const Ref<platform::Animator>& params) {
    platform::AnimState s;
    s.name = r.name;
    s.next = "Idle";
    const std::string name = r.name;
    if (name == "Joy") {
        // Two hops: up to 26 at 0.14, down at 0.28, a lower one to 12 at 0.40, down again at 0.52.
        s.tracks.push_back({"",
                            AnimProperty::PosY,
                            {{0, 0, Ease::OutQuad},
                             {0.14f, 26, Ease::InQuad},
                             {0.28f, 0, Ease::OutQuad},
                             {0.40f, 12, Ease::InQuad},
                             {0.52f, 0}}});
        s.tracks.push_back({"", AnimProperty::ScaleY, {{0, 1}, {0.07f, 0.96f}, {0.16f, 1.03f}, {0.3f, 1}}});
    } else if (name == "Sad") {
        s.tracks.push_back({"",
                            AnimProperty::PosY,
                            {{0, 0, Ease::InOutQuad}, {0.5f, -10}, {1.1f, -10, Ease::InOutQuad}, {1.5f, 0}}});
        s.tracks.push_back(
            {"", AnimProperty::ScaleY, {{0, 1, Ease::InOutQuad}, {0.5f, 0.97f}, {1.1f, 0.97f}, {1.5f, 1}}});
    } else if (name == "Surprise") {
        s.tracks.push_back(
            {"", AnimProperty::PosY, {{0, 0, Ease::OutQuad}, {0.08f, 18, Ease::InQuad}, {0.2f, 0}}});
        // The shake starts at 0.2, the moment the jump above is back at 0.
        s.tracks.push_back(
            {"", AnimProperty::Rotation, {{0.2f, 0}, {0.26f, -3}, {0.32f, 3}, {0.38f, -2}, {0.44f, 0}}});
    } else {
        s.tracks.push_back(
            {"",
             AnimProperty::Rotation,
             {{0, 0}, {0.06f, 2.5f}, {0.12f, -2.5f}, {0.18f, 2.5f}, {0.24f, -2.5f}, {0.3f, 0}}});
        s.tracks.push_back({"", AnimProperty::PosY, {{0, 0}, {0.1f, -4}, {0.3f, 0}}});
    }
    const int face = r.face, pose = r.pose;
    // Face and pose go through the animator's parameters rather than straight to the figure, so
    // they reach it by the same listener as values set from outside.
    s.events.emplace_back(0.0f, [params, face, pose] {
        if (platform::Animator* a = params.get()) {
            a->SetInteger("FaceId", face);
            a->SetInteger("PoseId", pose);
        }
    });
    return s;
}

}  // namespace

std::string HeroineFigure::FolderName(int charaNumber) {
    return HeroineId(charaNumber);
}

const std::vector<std::string>& HeroineFigure::ReactionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& r : kReactions) v.emplace_back(r.name);
        return v;
    }();
    return names;
}

namespace {
// A figure manifest as read once, and the manifests one running game read by folder and text (a
// service of its engine).
struct ManifestRead {
    // What ReadManifest returned. The fields are filled by position in LoadManifest, so their
    // order must match the list there.
    bool ok;
    platform::Vec2 canvasSize;
    std::vector<HeroineFigure::Layer> layers;
    std::map<int, int> poseBody;
    std::vector<int> faces, mouths;
    int defaultPose, defaultFace, defaultMouth;
};
struct ManifestCache {
    std::map<std::string, ManifestRead> reads;
};
}  // namespace

// Must run before BuildParts: it replaces the layers, and with them the references to their
// images.
bool HeroineFigure::LoadManifest(int charaNumber) {
    chara = charaNumber;
    layers.clear();
    poseBody.clear();
    faces.clear();
    mouths.clear();
    folder = HeroineFigureFolder(charaNumber);
    if (folder.empty()) {
        platform::Log("HeroineFigure: no heroine number " + std::to_string(charaNumber));
        return false;
    }
    auto text = platform::Resources::LoadText(folder + "/figure");
    if (!text) {
        Warn(folder, "missing");
        return false;
    }
    // NOTE: a play builds six figures and the home screen three; the manifest is read once per
    // text and game (what is wrong in it is logged once).
    std::map<std::string, ManifestRead>& cache = platform::Game().Service<ManifestCache>().reads;
    // The text is part of the key, so a changed manifest in the same folder is read anew instead
    // of being answered from the cache.
    const std::string key = folder + '\n' + *text;
    auto it = cache.find(key);
    if (it == cache.end()) {
        // A failed read is stored too, with ok false; later figures then get the same result
        // without parsing or logging again. The stored layers have no images yet, so each figure
        // makes its own in BuildParts.
        const bool ok = ReadManifest(*text);
        it = cache
                 .emplace(key, ManifestRead{ok, canvasSize, layers, poseBody, faces, mouths, defaultPose,
                                            defaultFace, defaultMouth})
                 .first;
    }
    const ManifestRead& r = it->second;
    canvasSize = r.canvasSize;
    layers = r.layers;
    poseBody = r.poseBody;
    faces = r.faces;
    mouths = r.mouths;
    defaultPose = r.defaultPose;
    defaultFace = r.defaultFace;
    defaultMouth = r.defaultMouth;
    return r.ok;
}

bool HeroineFigure::ReadManifest(const std::string& text) {
    layers.clear();
    poseBody.clear();
    faces.clear();
    mouths.clear();
    // With exceptions turned off, malformed text gives a discarded value, which the next check
    // catches.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Warn(folder, "not a JSON object");
        return false;
    }
    // ReadPair has to come first, as the sign checks look at the values it has just written. Both
    // must be above zero because Refresh divides by them.
    if (j.contains("size") && (!ReadPair(j["size"], canvasSize) || canvasSize.x <= 0 || canvasSize.y <= 0)) {
        Warn(folder, "size is not two positive numbers");
        canvasSize = {300, 520};
    }
    if (!j.contains("layers") || !j["layers"].is_array()) {
        Warn(folder, "no layers");
        return false;
    }
    for (size_t i = 0; i < j["layers"].size(); ++i) {
        const auto& l = j["layers"][i];
        Layer layer;
        // Each key is tested for presence and type before it is read. A bad layer is skipped and
        // the others still load.
        if (!l.is_object() || !l.contains("part") || !l["part"].is_string() || !l.contains("file") ||
            !l["file"].is_string() || !l.contains("offset") || !ReadPair(l["offset"], layer.offset)) {
            Warn(folder, "layer " + std::to_string(i) + " needs part, file and offset");
            continue;
        }
        layer.part = l["part"].get<std::string>();
        layer.file = l["file"].get<std::string>();
        if (layer.file.find("..") != std::string::npos || layer.file.find('/') != std::string::npos) {
            Warn(folder, "layer " + std::to_string(i) + " names a file outside the folder");
            continue;
        }
        layers.push_back(std::move(layer));
    }
    if (j.contains("poseBody") && j["poseBody"].is_object()) {
        for (const auto& [key, value] : j["poseBody"].items()) {
            char* end = nullptr;
            long pose = std::strtol(key.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "3a" leaves `end` on the "a"
            // and is refused. An empty key would also leave `end` at the terminator, hence its own
            // test.
            if (key.empty() || *end != '\0' || !value.is_number_integer()) {
                Warn(folder, "poseBody entry \"" + key + "\" is not pose: body");
                continue;
            }
            poseBody[static_cast<int>(pose)] = value.get<int>();
        }
    }
    if (j.contains("faces") && !ReadIdList(j["faces"], faces)) Warn(folder, "faces is not a list of ids");
    if (j.contains("mouths") && !ReadIdList(j["mouths"], mouths)) Warn(folder, "mouths is not a list of ids");
    if (j.contains("defaults") && j["defaults"].is_object()) {
        const auto& d = j["defaults"];
        if (d.contains("pose") && d["pose"].is_number_integer()) defaultPose = d["pose"].get<int>();
        if (d.contains("face") && d["face"].is_number_integer()) defaultFace = d["face"].get<int>();
        if (d.contains("mouth") && d["mouth"].is_number_integer()) defaultMouth = d["mouth"].get<int>();
    }
    // One usable layer is enough; mistakes in the pose, face and mouth entries are logged or
    // passed over without failing the read.
    return !layers.empty();
}

void HeroineFigure::BuildParts(GameObject* partsParent) {
    if (partsParent == nullptr) return;
    for (Layer& layer : layers) {
        GameObject* o = partsParent->engine().CreateObject(layer.part, partsParent);
        auto* im = o->AddComponent<platform::Image>();
        im->raycastTarget = false;
        layer.image = im;
    }
    pose_ = defaultPose;
    // A default pose without an entry in poseBody is its own body id, the same rule as in SetPose.
    // Counting first keeps the lookup from adding an entry.
    body_ = poseBody.count(defaultPose) != 0 ? poseBody[defaultPose] : defaultPose;
    face_ = defaultFace;
    mouth_ = defaultMouth;
    Refresh("");
}

// With body 2, "body_{body}.svg" becomes "body_2" under the folder; the ending is cut before the
// path goes to LoadSprite.
std::string HeroineFigure::FileFor(const Layer& layer) const {
    std::string f = layer.file;
    Replace(f, "{body}", std::to_string(body_));
    Replace(f, "{face}", std::to_string(face_));
    Replace(f, "{mouth}", std::to_string(mouth_));
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".svg") == 0) f.resize(f.size() - 4);
    return folder + "/" + f;
}

void HeroineFigure::Refresh(const std::string& part) {
    for (Layer& layer : layers) {
        // An empty part redraws everything. Otherwise a layer is redrawn if it is that part or its
        // file name uses that id, so a face drawn per body follows a change of body.
        if (!part.empty() && layer.part != part && layer.file.find("{" + part + "}") == std::string::npos)
            continue;
        platform::Image* im = layer.image.get();
        if (im == nullptr) continue;
        platform::Sprite s = platform::Resources::LoadSprite(FileFor(layer));
        GameObject* o = im->gameObject();
        // A part without a picture is not drawn (an image without a sprite would be a plain box).
        if (!s || s.size.x <= 0 || s.size.y <= 0) {
            o->SetActive(false);
            continue;
        }
        im->sprite = s;
        im->color = platform::Color(tint.r, tint.g, tint.b, im->color.a);
        // The part's rectangle as fractions of the figure's canvas (y down in the manifest).
        o->rect.anchorMin = {layer.offset.x / canvasSize.x, 1 - (layer.offset.y + s.size.y) / canvasSize.y};
        // On a 300 by 520 canvas, a 150 by 130 part at offset (75, 130) spans 0.25 to 0.75 across
        // and 0.5 to 0.75 up.
        o->rect.anchorMax = {(layer.offset.x + s.size.x) / canvasSize.x, 1 - layer.offset.y / canvasSize.y};
        // With no size or position of its own, the part fills exactly the span between its anchors
        // and scales with the figure.
        o->rect.sizeDelta = {0, 0};
        o->rect.anchoredPosition = {0, 0};
        // Shows again a part that an earlier id without a picture had hidden.
        o->SetActive(true);
    }
}

void HeroineFigure::SetPose(int poseId) {
    auto it = poseBody.find(poseId);
    if (it == poseBody.end()) {
        poseId = defaultPose;
        it = poseBody.find(poseId);
    }
    const int body = it != poseBody.end() ? it->second : poseId;
    pose_ = poseId;
    // Several poses may share a body; then only the pose id changes and no sprite is loaded.
    if (body == body_) return;
    body_ = body;
    Refresh("body");
}

void HeroineFigure::SetFace(int faceId) {
    // An id not listed in the manifest shows the default face; with an empty list that is every
    // id.
    if (!Contains(faces, faceId)) faceId = defaultFace;
    if (faceId == face_) return;
    face_ = faceId;
    Refresh("face");
}

void HeroineFigure::SetMouth(int mouthId) {
    if (!Contains(mouths, mouthId)) mouthId = defaultMouth;
    if (mouthId == mouth_) return;
    mouth_ = mouthId;
    Refresh("mouth");
}

void HeroineFigure::SetTint(platform::Color color) {
    // Kept because Refresh colours the parts it redraws with it.
    tint = color;
    for (Layer& layer : layers)
        if (platform::Image* im = layer.image.get())
            im->color = platform::Color(color.r, color.g, color.b, im->color.a);
}

void HeroineFigure::SetSortingLayer(const std::string& layer) {
    sortingLayer = layer;
    if (layer != "Charactor") return;
    GameObject* self = gameObject();
    GameObject* parent = self != nullptr ? self->parent() : nullptr;
    if (parent == nullptr) return;
    // In front of the other figures of the same parent, and of nothing else.
    int last = self->GetSiblingIndex();
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->GetChild(i)->GetComponent<HeroineFigure>() != nullptr) last = std::max(last, i);
    // With a backdrop at 0, this figure at 1, another at 2 and a text at 3, this one moves to 2
    // and the text stays in front.
    self->SetSiblingIndex(last);
}

void HeroineFigure::PlayReaction(const std::string& trigger) {
    if (platform::Animator* a = parameterAnimator.get()) a->SetTrigger(trigger);
}

GameObject* MakeHeroineFigure(GameObject* parent, int chara, const ui::Layout& layout) {
    GameObject* root = ui::MakeObject("Charactor" + std::to_string(chara), parent, layout);
    root->AddComponent<platform::CanvasGroup>();

    // Movement: fades in and out (the story's show and hide use these).
    auto* move = root->AddComponent<platform::Animator>();
    platform::AnimState fadeIn;
    fadeIn.name = "FadeIn";
    fadeIn.tracks.push_back({"", AnimProperty::Alpha, {{0, 0}, {0.3f, 1}}});
    move->AddState(fadeIn);
    platform::AnimState fadeOut;
    fadeOut.name = "FadeOut";
    fadeOut.tracks.push_back({"", AnimProperty::Alpha, {{0, 1}, {0.3f, 0}}});
    move->AddState(fadeOut);
    move->AddTrigger("FadeIn", "FadeIn");
    move->AddTrigger("FadeOut", "FadeOut");

    // Reactions and breathing move this child, so they do not disturb the root's place in its
    // parent's layout.
    GameObject* body = ui::MakeObject("Figure", root, ui::Stretch());
    body->rect.pivot = {0.5f, 0};  // breathing and bounces grow from the feet
    auto* params = body->AddComponent<platform::Animator>();
    Ref<platform::Animator> paramsRef(params);
    platform::AnimState idle;
    idle.name = "Idle";
    idle.loop = true;
    // Starts and ends at 1, so the loop has no visible seam.
    idle.tracks.push_back(
        {"", AnimProperty::ScaleY, {{0, 1, Ease::InOutQuad}, {1.3f, 1.012f, Ease::InOutQuad}, {2.6f, 1}}});
    params->AddState(idle);
    for (const auto& r : kReactions) {
        params->AddState(ReactionState(r, paramsRef));
        params->AddTrigger(r.name, r.name);
    }
    params->defaultState = "Idle";

    auto* figure = root->AddComponent<HeroineFigure>();
    // The result is not needed: without layers BuildParts makes no images, and the caller still
    // gets an object with both animators.
    figure->LoadManifest(chara);
    figure->BuildParts(body);
    figure->parameterAnimator = params;
    Ref<HeroineFigure> self(figure);
    // Added after BuildParts, so a parameter change finds the images in place. Other parameter
    // names are ignored.
    params->onInteger.push_back([self](const std::string& name, int value) {
        HeroineFigure* f = self.get();
        if (f == nullptr) return;
        if (name == "FaceId") {
            f->SetFace(value);
        } else if (name == "MouthId") {
            f->SetMouth(value);
        } else if (name == "PoseId") {
            f->SetPose(value);
        } else if (name == "ReactionId") {
            const auto& names = HeroineFigure::ReactionNames();
            // ReactionId counts from 1, so 1 plays names[0], "Joy"; 0, -1 or 5 plays nothing.
            if (value >= 1 && value <= static_cast<int>(names.size())) f->PlayReaction(names[value - 1]);
        }
    });
    return root;
}
