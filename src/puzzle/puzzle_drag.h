#pragma once
// A piece on the board (coloured piece, wildcard or blocker): its falling, and the piece route of
// chain tracing (the touch begins on a piece and the chain grows by ray casts toward the finger).
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "puzzle/puzzle_vanishing.h"

class PuzzleManager;

class PuzzleDrag final : public platform::Component {
  public:
    bool selectFlag = false;
    Vec3 moveDirection{};
    platform::Ref<platform::Rigidbody2D> controller;
    Vec3 oldPoint{}, nowPoint{};
    platform::Ref<platform::LineRenderer> lineRenderer;
    platform::Ref<platform::GameObject> rectTransform;
    platform::Ref<PuzzleManager> pm;
    platform::Ref<platform::GameObject> ChangePieceEffect;

    /// Stores the controller and joins its per-frame list.
    void SetManager(PuzzleManager* manager);
    /// The frame update: falling and state. False when the piece cannot be updated.
    bool UpdateMe();
    void PuzzleSelect(platform::GameObject* obj);
    void PuzzleInfo(platform::GameObject* obj);
    /// Release: clears a chain of two or more, otherwise empties it.
    void PuzzleEndDrag();
    void PuzzleArrayReset();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    uint32_t PointerEventMask() const override {
        return platform::kPointerDown | platform::kPointerUp | platform::kBeginDrag | platform::kDrag |
               platform::kEndDrag;
    }
    void OnPointerDown(platform::PointerEventData& e) override;
    void OnPointerUp(platform::PointerEventData& e) override;
    void OnBeginDrag(platform::PointerEventData&) override {}
    void OnDrag(platform::PointerEventData& e) override;
    void OnEndDrag(platform::PointerEventData& e) override;

  private:
    void Leave();
};
