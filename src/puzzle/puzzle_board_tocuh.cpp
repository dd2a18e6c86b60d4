#include "puzzle/puzzle_board_tocuh.h"

#include <cmath>

#include "puzzle/puzzle_chain.h"
#include "puzzle/puzzle_manager.h"

namespace {
using PV = PuzzleVanishing;
}

void PuzzleBoardTocuh::PuzzleSelect(platform::GameObject* obj) {
    if (obj == nullptr) return;
    if (platform::GameObject* marker = obj->GetChild(1)) marker->SetActive(true);
    PV::vanishList[static_cast<size_t>(PV::pieceChain)] = obj;
    PV::pieceChain += 1;
}

void PuzzleBoardTocuh::PuzzleInfo(platform::GameObject* obj) {
    if (obj == nullptr) return;
    const size_t k = static_cast<size_t>(PV::pieceChain);
    PV::piecePoint[k] = Vec3::From(obj->localPosition());
    auto [motif, colour] = PuzzleChain::NameParts(obj->name);
    PV::selectList[k] = {motif, colour};
}

void PuzzleBoardTocuh::PuzzleEndDrag() {
    PuzzleChain::EndDrag(pm.get(), lineRenderer.get(), PuzzleChain::Route::Board);
}

void PuzzleBoardTocuh::PuzzleArrayReset() {
    PuzzleChain::ArrayReset();
}

void PuzzleBoardTocuh::OnBeginDrag(platform::PointerEventData& e) {
    if (PV::bomTouch || !PuzzleManager::startFlag || PuzzleManager::finishFlag) return;
    PuzzleManager* m = pm.get();
    if (m == nullptr || !m->puzzleBoard) return;
    PV::pieceChain = 0;
    PuzzleManager::formBonus = 0;
    PV::draging = true;
    selectFlag = true;
    lineRenderer.reset();
    PV::piecePoint[0] = Vec3::From(m->puzzleBoard->RootToLocal(e.position));
    PV::selectList[0] = {"Wildcard", "free(Clone)"};
}

void PuzzleBoardTocuh::OnDrag(platform::PointerEventData& e) {
    if (!PV::draging) return;
    for (platform::GameObject* q : gameObject()->engine().RaycastAll(e.position)) {
        if (q->tag != "puzzle" || q->destroyRequested()) continue;
        if (PV::pieceChain >= 30) break;
        const Vec3 last = PV::piecePoint[static_cast<size_t>(PV::pieceChain)];
        const platform::Vec2 p = q->localPosition();
        if (p.x == last.x && std::fabs(p.y - last.y) < 22.0f) continue;  // the last piece itself
        if (std::fabs(p.x - last.x) >= 36.5f || std::fabs(p.y - last.y) >= 36.5f) continue;
        bool inChain = false;
        for (int i = 0; i <= PV::pieceChain; ++i) {
            const Vec3& s = PV::piecePoint[static_cast<size_t>(i)];
            if (p.x == s.x && std::fabs(p.y - s.y) < 22.0f) inChain = true;
        }
        if (inChain || !PuzzleChain::KindAccepts(q)) continue;
        // NOTE: the start point matches any piece but is not a piece: the first piece makes no
        // link, so it counts no shape link either, as on the piece route. (Compared as a piece, a
        // wildcard would count one against the start's "free(Clone)".)
        if (PV::pieceChain > 0) PuzzleChain::CountShapeBonus(q);
        if (PV::pieceChain == 0) {
            lineRenderer = q->GetComponentInChildren<platform::LineRenderer>(true);
            PuzzleChain::StartLine(lineRenderer.get());
        }
        PuzzleChain::Append(q, lineRenderer.get());
    }
}

void PuzzleBoardTocuh::OnEndDrag(platform::PointerEventData&) {
    // The drag of a touch that began on a bomb is ignored; with it that touch is over.
    if (PV::bomTouch) {
        PV::bomTouch = false;
        return;
    }
    PuzzleEndDrag();
}
