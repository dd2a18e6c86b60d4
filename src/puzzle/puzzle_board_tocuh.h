#pragma once
// The board route of chain tracing: on the board and on the drag areas beside it. The drag begins
// on free space; each drag event looks at every piece under the finger.
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/object.h"

class PuzzleManager;

class PuzzleBoardTocuh : public platform::Component {
  public:
    bool selectFlag = false;
    platform::Ref<platform::LineRenderer> lineRenderer;
    platform::Ref<PuzzleManager> pm;

    void SetManager(PuzzleManager* manager) { pm = manager; }
    void PuzzleSelect(platform::GameObject* obj);
    void PuzzleInfo(platform::GameObject* obj);
    void PuzzleEndDrag();
    void PuzzleArrayReset();

    uint32_t PointerEventMask() const override {
        return platform::kPointerDown | platform::kBeginDrag | platform::kDrag | platform::kEndDrag;
    }
    void OnPointerDown(platform::PointerEventData&) override {}
    void OnBeginDrag(platform::PointerEventData& e) override;
    void OnDrag(platform::PointerEventData& e) override;
    void OnEndDrag(platform::PointerEventData& e) override;
};
