#include "puzzle/puzzle_board_tocuh.h"

#include <cmath>

#include "puzzle/puzzle_chain.h"
#include "puzzle/puzzle_manager.h"

namespace {}

void PuzzleBoardTocuh::PuzzleSelect(platform::GameObject* obj) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    if (obj == nullptr) return;
    if (platform::GameObject* marker = obj->GetChild(1)) marker->SetActive(true);
    st.vanishList[static_cast<size_t>(st.pieceChain)] = obj;
    st.pieceChain += 1;
}

void PuzzleBoardTocuh::PuzzleInfo(platform::GameObject* obj) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    if (obj == nullptr) return;
    const size_t k = static_cast<size_t>(st.pieceChain);
    st.piecePoint[k] = Vec3::From(obj->localPosition());
    auto [motif, colour] = PuzzleChain::NameParts(obj->name);
    st.selectList[k] = {motif, colour};
}

void PuzzleBoardTocuh::PuzzleEndDrag() {
    PuzzleChain::EndDrag(pm.get(), lineRenderer.get(), PuzzleChain::Route::Board);
}

void PuzzleBoardTocuh::PuzzleArrayReset() {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    PuzzleChain::ArrayReset(st);
}

void PuzzleBoardTocuh::OnBeginDrag(platform::PointerEventData& e) {
    PuzzleManager* m = pm.get();
    if (m == nullptr || !m->puzzleBoard) return;
    PlayState& st = *m;
    if (st.bomTouch || !st.startFlag || st.finishFlag) return;
    st.pieceChain = 0;
    st.formBonus = 0;
    st.draging = true;
    selectFlag = true;
    lineRenderer.reset();
    st.piecePoint[0] = Vec3::From(m->puzzleBoard->RootToLocal(e.position));
    st.selectList[0] = {"Wildcard", "free(Clone)"};
}

void PuzzleBoardTocuh::OnDrag(platform::PointerEventData& e) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    if (!st.draging) return;
    for (platform::GameObject* q : gameObject()->engine().RaycastAll(e.position)) {
        if (q->tag != "puzzle" || q->destroyRequested()) continue;
        if (st.pieceChain >= 30) break;
        const Vec3 last = st.piecePoint[static_cast<size_t>(st.pieceChain)];
        const platform::Vec2 p = q->localPosition();
        // NOTE: pieces are matched by their cells (column and row), never by equal floats; the
        // chain's start point (slot 0) is no piece and matches none.
        const auto cell = PuzzleConst::CellOf(p.x, p.y);
        if (st.pieceChain > 0 && cell && cell == PuzzleConst::CellOf(last.x, last.y))
            continue;  // the last piece
        if (std::fabs(p.x - last.x) >= 36.5f || std::fabs(p.y - last.y) >= 36.5f) continue;
        bool inChain = false;
        for (int i = 1; i <= st.pieceChain; ++i) {
            const Vec3& s = st.piecePoint[static_cast<size_t>(i)];
            if (cell && cell == PuzzleConst::CellOf(s.x, s.y)) inChain = true;
        }
        if (inChain || !PuzzleChain::KindAccepts(st, q)) continue;
        // NOTE: the start point matches any piece but is not a piece: the first piece makes no
        // link, so it counts no shape link either, as on the piece route. (Compared as a piece, a
        // wildcard would count one against the start's "free(Clone)".)
        if (st.pieceChain > 0) PuzzleChain::CountShapeBonus(st, q);
        if (st.pieceChain == 0) {
            lineRenderer = q->GetComponentInChildren<platform::LineRenderer>(true);
            PuzzleChain::StartLine(lineRenderer.get());
        }
        PuzzleChain::Append(st, q, lineRenderer.get());
    }
}

void PuzzleBoardTocuh::OnEndDrag(platform::PointerEventData&) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    // The drag of a touch that began on a bomb is ignored; with it that touch is over.
    if (st.bomTouch) {
        st.bomTouch = false;
        return;
    }
    PuzzleEndDrag();
}
