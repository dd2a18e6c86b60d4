/*
 * Moves one board piece each frame and lets a touch that begins on it trace a chain. OnPointerDown
 * starts the trace in the manager's PlayState, OnDrag extends it from the chain's last piece
 * toward the finger, and a release hands it to PuzzleChain::EndDrag. The chain itself is shared
 * state, while lineRenderer belongs to the piece where the touch began, which keeps receiving the
 * drag events.
 */
#include "puzzle/puzzle_drag.h"

#include <algorithm>
#include <cmath>

#include "puzzle/board_object.h"
#include "puzzle/piece_fall.h"
#include "puzzle/puzzle_chain.h"
#include "puzzle/puzzle_manager.h"

namespace {}  // namespace

void PuzzleDrag::Awake() {
    controller = GetComponent<platform::Rigidbody2D>();
    rectTransform = gameObject();
}

void PuzzleDrag::OnEnable() {
    controller = GetComponent<platform::Rigidbody2D>();
}

void PuzzleDrag::OnDisable() {
    Leave();
}

void PuzzleDrag::Leave() {
    // Removes every entry for this piece, so it leaves the list completely even if SetManager was
    // called more than once.
    if (PuzzleManager* m = pm.get())
        std::erase_if(m->PuzzleDragList, [this](const auto& r) { return r.get() == this; });
}

void PuzzleDrag::SetManager(PuzzleManager* manager) {
    pm = manager;
    if (manager != nullptr) manager->PuzzleDragList.push_back(this);
}

bool PuzzleDrag::UpdateMe() {
    platform::GameObject* o = gameObject();
    if (o == nullptr || destroyRequested() || o->destroyRequested()) return false;
    platform::Rigidbody2D* body = controller.get();
    if (body == nullptr) return false;
    // A piece whose body is inactive does not fall, but it still runs the finish check below and
    // counts as updated.
    if (body->isActiveAndEnabled()) {
        FallOneFrame(o, body, moveDirection, oldPoint, nowPoint);
        o->SetSize({36, 36});
    }
    // When the play finishes in the middle of a trace, the chain is closed without waiting for the
    // finger to lift.
    if (PuzzleManager* play = pm.get(); play != nullptr && play->finishFlag && play->draging) {
        PuzzleEndDrag();
        play->draging = false;
    }
    return true;
}

// Fills the slot and raises the count; PuzzleInfo for the same piece has to follow, since it
// writes at the raised index. There is no range check here: pieceChain must be below 30 on entry,
// the limit Append enforces.
void PuzzleDrag::PuzzleSelect(platform::GameObject* obj) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    if (obj == nullptr) return;
    if (platform::GameObject* marker = obj->GetChild(1)) marker->SetActive(true);
    st.vanishList[static_cast<size_t>(st.pieceChain)] = obj;
    st.pieceChain += 1;
}

void PuzzleDrag::PuzzleInfo(platform::GameObject* obj) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    if (obj == nullptr) return;
    const size_t k = static_cast<size_t>(st.pieceChain);
    st.piecePoint[k] = Vec3::From(obj->localPosition());
    auto [motif, colour] = PuzzleChain::NameParts(obj->name);
    st.selectList[k] = {motif, colour};
}

void PuzzleDrag::PuzzleEndDrag() {
    PuzzleChain::EndDrag(pm.get(), lineRenderer.get(), PuzzleChain::Route::Piece);
}

void PuzzleDrag::PuzzleArrayReset() {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    PuzzleChain::ArrayReset(st);
}

void PuzzleDrag::OnPointerDown(platform::PointerEventData&) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    platform::GameObject* o = gameObject();
    if (BoardObjects::IsBlocker(o) || !st.startFlag || st.finishFlag) return;
    // A cleared chain leaves its count behind in EndDrag, so each touch starts again from zero.
    st.pieceChain = 0;
    st.formBonus = 0;
    st.draging = true;
    // With another tag the trace is open but empty: OnDrag stops at its count check, and the
    // release resets it.
    if (o->tag != "puzzle") return;
    selectFlag = true;
    lineRenderer = o->GetComponentInChildren<platform::LineRenderer>(true);
    PuzzleChain::StartLine(lineRenderer.get());
    PuzzleChain::Append(st, o, lineRenderer.get());
}

void PuzzleDrag::OnDrag(platform::PointerEventData& e) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    platform::GameObject* self = gameObject();
    if (BoardObjects::IsBlocker(self) || !st.draging) return;
    if (st.pieceChain <= 0) return;
    platform::GameObject* last = st.vanishList[static_cast<size_t>(st.pieceChain - 1)].get();
    if (last == nullptr) return;
    const platform::Vec2 o = last->worldPosition();
    // Brings the pointer from canvas units to the world units of the last piece's position.
    const platform::Vec2 w = e.position / platform::kCanvasUnitsPerWorldUnit;
    const platform::Vec2 dir{w.x - o.x, w.y - o.y};
    const float dist = dir.magnitude();
    // With the finger exactly on the piece's centre there is no direction to cast in.
    if (dist <= 0) return;
    // NOTE: the ray starts inside the last piece; as with solid-body ray casts, the collider that
    // contains the origin is not a hit.
    platform::GameObject* q = nullptr;
    for (const auto& hit : self->engine().physics().RaycastAll(o, dir, dist)) {
        platform::GameObject* h = hit.collider->gameObject();
        if (h == last || h->destroyRequested()) continue;
        q = h;
        // Only the first usable hit is considered: if it turns out not to fit the chain, the
        // pieces behind it are not tried.
        break;
    }
    if (q == nullptr) return;
    const Vec3 lastPos = st.piecePoint[static_cast<size_t>(st.pieceChain)];
    const platform::Vec2 qp = q->localPosition();
    // Columns lie 36.2 apart and resting rows 35, so the eight neighbours fall within 40.5 on both
    // axes, while two columns (72.4) or two rows (70) away do not.
    const bool candidate = q->tag == "puzzle" && q != last && std::fabs(qp.x - lastPos.x) < 40.5f &&
                           std::fabs(qp.y - lastPos.y) < 40.5f;
    bool inChain = false;
    for (int i = 0; i <= st.pieceChain && i < PuzzleConst::CHAIN_SLOTS; ++i)
        if (st.vanishList[static_cast<size_t>(i)].get() == q) inChain = true;
    if (candidate && !inChain && PuzzleChain::KindAccepts(st, q) && st.pieceChain < 30) {
        // The bonus compares q with the last piece, so it is counted before Append makes q the
        // last one. The limit of 30 is tested above so that no bonus is counted for a piece Append
        // would turn away.
        PuzzleChain::CountShapeBonus(st, q);
        PuzzleChain::Append(st, q, lineRenderer.get());
        selectFlag = true;
    } else {
        selectFlag = false;
    }
}

// One release can arrive both here and in OnEndDrag; whichever comes first closes the trace, and
// the other finds draging false.
void PuzzleDrag::OnPointerUp(platform::PointerEventData&) {
    PuzzleEndDrag();
}

void PuzzleDrag::OnEndDrag(platform::PointerEventData&) {
    PuzzleEndDrag();
}
