/*
 * Keeps the chain being traced in the slots of PlayState, from its first piece to its clear or
 * reset. For each candidate a route asks KindAccepts, then calls CountShapeBonus, then Append; the
 * first two compare against the last piece, so they have to run before Append moves pieceChain on.
 * pieceChain is the number of pieces held: vanishList is filled from index 0, piecePoint and
 * selectList from index 1, so the last piece is vanishList[pieceChain - 1] but
 * selectList[pieceChain]. EndDrag closes the trace for both routes.
 */
#include "puzzle/puzzle_chain.h"

#include "platform/engine.h"
#include "puzzle/board_object.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/puzzle_sound.h"
#include "puzzle/puzzle_vanishing.h"

namespace PuzzleChain {
namespace {

bool Contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

void SetChildActive(platform::GameObject* o, int index, bool active) {
    if (o == nullptr) return;
    if (platform::GameObject* c = o->GetChild(index)) c->SetActive(active);
}
}  // namespace

// The second part stops before the next underscore, so "A_B_C" gives A and B and the rest is
// dropped.
std::pair<std::string, std::string> NameParts(const std::string& name) {
    size_t a = name.find('_');
    if (a == std::string::npos) return {name, ""};
    size_t b = name.find('_', a + 1);
    return {name.substr(0, a), name.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1)};
}

bool KindAccepts(const PlayState& st, const platform::GameObject* q) {
    if (q == nullptr) return false;
    const std::string& n = q->name;
    // Refused ahead of the wildcard test, so a blocker or bomb cannot follow even a wildcard.
    if (BoardObjects::IsBlocker(q) || BoardObjects::IsBomb(q)) return false;
    const int slot = st.pieceChain;
    const std::string& motif = st.selectList[static_cast<size_t>(slot)][0];
    const std::string& colour = st.selectList[static_cast<size_t>(slot)][1];
    // The last piece's parts are searched for in the candidate's whole name: after
    // Flower_Blue(Clone), Star_Blue(Clone) passes on colour and Flower_Red(Clone) on motif.
    return motif == "Wildcard" || BoardObjects::IsWildcard(q) || Contains(n, motif) || Contains(n, colour);
}

void CountShapeBonus(PlayState& st, const platform::GameObject* q) {
    const int slot = st.pieceChain;
    const std::string& n = q->name;
    const std::string& motif = st.selectList[static_cast<size_t>(slot)][0];
    const std::string& colour = st.selectList[static_cast<size_t>(slot)][1];
    const IconBonus& icon = IconBonusScript::Equipped();
    using IK = IconBonusKind;
    // Same motif in another colour is what counts as a shape link; it is worth 1 unless the
    // equipped icon sets its own amount.
    if (Contains(n, motif) && !Contains(n, colour))
        st.formBonus += icon.kind == IK::ShapeLinkCount ? icon.amount : 1.0f;
    if (icon.kind == IK::WildcardShapeLink && BoardObjects::IsWildcard(q)) st.formBonus += icon.amount;
    // pieceChain does not include q yet, while formBonus already holds what this call added above:
    // with 4 pieces, a bonus of 2 and amount2 at 5, 3 + 2 just reaches the threshold.
    if (icon.kind == IK::HighComboShapeLink &&
        static_cast<float>(st.pieceChain - 1) + st.formBonus >= icon.amount2)
        st.formBonus += icon.amount;
}

void StartLine(platform::LineRenderer* line) {
    if (line == nullptr) return;
    line->SetEnabled(true);
    line->SetPositionCount(1);
    line->SetPosition(0, {0, 0});
}

void Append(PlayState& st, platform::GameObject* p, platform::LineRenderer* line) {
    if (st.pieceChain >= 30) return;  // the board holds 30: a full chain takes no more
    // PuzzleSelect
    SetChildActive(p, 1, true);
    st.vanishList[static_cast<size_t>(st.pieceChain)] = p;
    st.pieceChain += 1;
    // PuzzleInfo
    const size_t k = static_cast<size_t>(st.pieceChain);
    st.piecePoint[k] = Vec3::From(p->localPosition());
    auto [motif, colour] = NameParts(p->name);
    st.selectList[k] = {motif, colour};
    PuzzleSound::PlayChainSounds(1.0f + static_cast<float>(st.pieceChain - 1) * 0.02f);
    if (line != nullptr && st.pieceChain >= 2) {
        const int n = st.pieceChain;
        line->SetPositionCount(n);
        const platform::Vec2 prev = line->positions[static_cast<size_t>(n - 2)];
        const Vec3 step = st.piecePoint[k] - st.piecePoint[k - 1];
        // Line points are offsets from the first piece, which StartLine puts at 0,0: pieces at x
        // -90 and -53.8 give a second point at x 36.2.
        line->SetPosition(n - 1, prev + step.xy());
    }
}

void ArrayReset(PlayState& st) {
    // The markers are reached through the slots, so they are hidden before ClearSlots.
    for (int i = 0; i < st.pieceChain && i < PuzzleConst::CHAIN_SLOTS; ++i)
        SetChildActive(st.vanishList[static_cast<size_t>(i)].get(), 1, false);
    st.ClearSlots();
    st.draging = false;
}

void EndDrag(PuzzleManager* pm, platform::LineRenderer* line, Route route) {
    if (pm == nullptr) return;
    PlayState& st = *pm;
    // Makes a repeated release harmless: the first one clears draging and later ones stop here.
    if (!st.draging) return;
    const int n = st.pieceChain;
    if (n <= 1) {
        ArrayReset(st);
        return;
    }
    // Best combo.
    if (static_cast<float>(n - 1) + st.formBonus > static_cast<float>(st.maxCombo))
        st.maxCombo = n + static_cast<int32_t>(st.formBonus) - 1;
    // The line goes. The score pops up by the chain's last piece: now on the piece route, once
    // the refill has begun on the board route.
    if (line != nullptr) {
        line->SetPositionCount(0);
        line->SetEnabled(false);
    }
    // Copied before PuzzleGenerate runs, because the board route places its pop-up from it
    // afterwards.
    const Vec3 last = st.piecePoint[static_cast<size_t>(n)];
    auto popUp = [&] {
        if (!pm->GetScore || !pm->mainCanvas) return;
        platform::GameObject* pop = platform::Instantiate(pm->GetScore, pm->mainCanvas.get());
        pop->SetLocalPosition({last.x, last.y - 118.0f});
    };
    if (route == Route::Piece) popUp();
    // The pieces vanish; their effects outlive them.
    platform::GameObject* board = pm->puzzleBoard.get();
    platform::GameObject* effectParent =
        route == Route::Piece && board != nullptr ? board->parent() : nullptr;
    for (int i = 0; i < n; ++i) {
        platform::GameObject* piece = st.vanishList[static_cast<size_t>(i)].get();
        if (piece == nullptr) continue;
        // The effect is a child of the piece, so it has to move to another parent before the piece
        // is destroyed.
        if (platform::GameObject* effect = piece->GetChild(2)) {
            effect->SetActive(true);
            effect->SetParent(effectParent, true);
        }
        platform::Destroy(piece);
    }
    // Clear sounds, then scoring and refill.
    PuzzleSound::PlayClearSounds();
    pm->PuzzleGenerate();
    if (route == Route::Board) popUp();
    // Markers and the end of tracing.
    for (int i = 0; i < n; ++i) SetChildActive(st.vanishList[static_cast<size_t>(i)].get(), 1, false);
    // Cleared last, so PuzzleGenerate is entered with draging still set.
    st.draging = false;
}

}  // namespace PuzzleChain
