#pragma once
// A bomb on the board: it falls like a piece, and a touch sets it off, clearing the pieces around
// it (and any blockers among them) and scoring them like a chain.
#include <array>
#include <string>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "puzzle/puzzle_vanishing.h"

class PuzzleManager;

class BomButton : public platform::Component {
  public:
    Vec3 moveDirection{};
    platform::Ref<platform::Rigidbody2D> controller;
    Vec3 oldPoint{}, nowPoint{};
    Vec3 BomRect{};
    bool used = false;
    platform::Ref<PuzzleManager> pm;
    platform::Ref<platform::ParticleSystem> ticketParticle;

    void SetManager(PuzzleManager* manager);
    /// Falling, as for pieces, without the size and the time-up step.
    bool UpdateMe();
    void BomVanish();
    platform::Routine BomRoutine();

    void Awake() override;
    void OnDisable() override;
    uint32_t PointerEventMask() const override { return platform::kPointerDown | platform::kPointerUp; }
    void OnPointerDown(platform::PointerEventData& e) override;
    /// The end of a touch that stayed a tap: the touch no longer began on a bomb. (A touch that
    /// turned into a drag ends at the board, which clears the flag there.)
    void OnPointerUp(platform::PointerEventData& e) override;
};
