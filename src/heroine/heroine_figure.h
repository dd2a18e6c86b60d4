#pragma once
// The heroine figures (1 rupina, 2 nerika, 3 yunon), shared by the play, result, home and story
// scenes. A figure is drawn from the layered parts in resources/Art/Chara/<name>/ as its
// figure.json lists them; the animator on the figure's first child drives it through its integer
// parameters:
//   "FaceId"      expression (0 neutral, 1 smile, 2 big smile, 3 surprised, 4 sad, 5 angry,
//                 6 embarrassed, 7 eyes closed happy);
//   "MouthId"     0 closed, 1 to 4 open shapes, 6 the pause shape;
//   "PoseId"      0 to 10 (any other value, such as the reset value -1, shows the default pose);
//   "ReactionId"  1 Joy, 2 Sad, 3 Surprise, 4 Angry: the result reactions, which are also the
//                 triggers of the same names (a small bounce or shake with a face and a pose).
// The figure's own object has the movement animator (triggers "FadeIn", "FadeOut").
#include <map>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "ui/ui_factory.h"

class HeroineFigure : public platform::Component {
  public:
    struct Layer {
        std::string part;       // "body", "face", ...
        std::string file;       // file name, with {body}, {face} or {mouth}
        platform::Vec2 offset;  // top-left corner on the figure's canvas
        platform::Ref<platform::Image> image;
    };

    int chara = 0;
    /// Resource folder of the parts ("Art/Chara/rupina").
    std::string folder;
    /// The figure's canvas in the manifest's units; the parts are laid out as fractions of it.
    platform::Vec2 canvasSize{300, 520};
    std::vector<Layer> layers;
    std::map<int, int> poseBody;
    std::vector<int> faces;
    std::vector<int> mouths;
    int defaultPose = 0;
    int defaultFace = 0;
    int defaultMouth = 0;
    /// The animator of the first child, with the integer parameters.
    platform::Ref<platform::Animator> parameterAnimator;
    /// "Charactor" (in front of the other figures) or "Default".
    std::string sortingLayer = "Default";
    platform::Color tint = platform::Color::White();

    /// Reads the heroine's manifest (logged and left empty when it is missing or malformed).
    bool LoadManifest(int charaNumber);
    /// Reads a manifest's text (the parts' folder must be set); false when it has no usable layers.
    bool ReadManifest(const std::string& text);
    /// Builds the part images under `partsParent` and shows the default pose, face and mouth.
    void BuildParts(platform::GameObject* partsParent);

    void SetPose(int poseId);
    void SetFace(int faceId);
    void SetMouth(int mouthId);
    int poseId() const { return pose_; }
    int bodyId() const { return body_; }
    int faceId() const { return face_; }
    int mouthId() const { return mouth_; }

    /// Tints every part, each keeping its own alpha (the home screen greys the heroines not chosen).
    void SetTint(platform::Color color);
    /// "Charactor" draws this figure in front of its sibling figures; "Default" leaves it in place.
    void SetSortingLayer(const std::string& layer);
    /// Plays a result reaction by trigger name ("Joy", "Sad", "Surprise", "Angry").
    void PlayReaction(const std::string& trigger);

    /// The reaction triggers, in "ReactionId" order from 1.
    static const std::vector<std::string>& ReactionNames();
    /// The heroine's id in the heroine table ("rupina"), or "" for another number.
    static std::string FolderName(int charaNumber);

  private:
    void Refresh(const std::string& part);
    std::string FileFor(const Layer& layer) const;
    int pose_ = 0;
    int body_ = 0;
    int face_ = 0;
    int mouth_ = 0;
};

/// A heroine's figure under `parent` in `layout`, named "Charactor<chara>". Its first child
/// ("Figure") carries the parameter animator; the object itself the movement animator and the
/// HeroineFigure component.
platform::GameObject* MakeHeroineFigure(platform::GameObject* parent, int chara, const ui::Layout& layout);
