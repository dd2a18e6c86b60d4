#include "puzzle/bom_button.h"

#include <algorithm>
#include <cmath>

#include "flow/play_session.h"
#include "missions/daily_control.h"
#include "platform/engine.h"
#include "protocol/event_kind.h"
#include "puzzle/board_object.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle/piece_fall.h"
#include "puzzle/play_save.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/puzzle_sound.h"
#include "tables/const.h"

namespace {}  // namespace

void BomButton::Awake() {
    controller = GetComponent<platform::Rigidbody2D>();
}

void BomButton::OnDisable() {
    if (PuzzleManager* m = pm.get())
        std::erase_if(m->BomButtonList, [this](const auto& r) { return r.get() == this; });
}

void BomButton::SetManager(PuzzleManager* manager) {
    pm = manager;
    if (manager != nullptr) manager->BomButtonList.push_back(this);
}

bool BomButton::UpdateMe() {
    platform::GameObject* o = gameObject();
    // False means the bomb is going away or has no body; a disabled body still gives true, so the
    // bomb stays in play without moving.
    if (o == nullptr || destroyRequested() || o->destroyRequested()) return false;
    platform::Rigidbody2D* body = controller.get();
    if (body == nullptr) return false;
    if (!body->isActiveAndEnabled()) return true;
    FallOneFrame(o, body, moveDirection, oldPoint, nowPoint);
    return true;
}

void BomButton::OnPointerDown(platform::PointerEventData&) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    st.bomTouch = true;
    BomVanish();
}

void BomButton::OnPointerUp(platform::PointerEventData& e) {
    PuzzleManager* play = pm.get();
    if (play == nullptr) return;
    PlayState& st = *play;
    if (!e.dragging) st.bomTouch = false;
}

void BomButton::BomVanish() {
    // Latches on the first touch, so a second one cannot start another blast; the routine releases
    // it again when it refuses.
    if (used) return;
    used = true;
    StartRoutine(BomRoutine());
}

platform::Routine BomButton::BomRoutine() {
    PuzzleManager* m = pm.get();
    // Refused while the play is not running or pieces are being replaced.
    if (m == nullptr || m->finishFlag || m->pieceChangingFlag || !m->startFlag) {
        used = false;
        co_return;
    }
    PlayState& st = *m;
    // The use counts for the play's figures and the daily mission.
    st.bomUseCount += 1;
    PlaySave::DailyProgress(DailyMissionId::BOMB_USED, 1);
    // The blast is centred on the bomb's place; a bomb earns no form bonus.
    BomRect = Vec3::From(gameObject()->localPosition());
    st.formBonus = 0;
    // The blast: up to nine pieces and blockers within reach of the bomb are caught.
    int i = 0;
    platform::GameObject* board = m->puzzleBoard.get();
    if (board != nullptr) {
        for (const auto& child : board->children()) {
            if (i >= 9) break;
            platform::GameObject* c = child.get();
            if (c->destroyRequested()) continue;
            const platform::Vec2 p = c->localPosition();
            if (std::fabs(p.x - BomRect.x) < 36.3f && std::fabs(p.y - BomRect.y) < 36.0f &&
                (c->tag == "puzzle" || c->tag == "fall")) {
                st.bomListName[static_cast<size_t>(i)] = c->name;
                st.bomList[static_cast<size_t>(i)] = c;
                ++i;
            }
        }
    }
    // The pieces caught count as the chain, and as a combo one less.
    st.pieceChain = i;
    if (i - 1 > st.maxCombo) st.maxCombo = i - 1;
    // Tickets, during events of kind 2: their sound, their burst and the count.
    if (PlaySession::Current().gameEventKind == protocol::Wire(protocol::EventKind::BombTickets)) {
        const int32_t t = m->getTicketCount();
        if (t > 0) {
            PuzzleSound::PlaySe(Const::SE_PUZZLE_GET_TICKET);
            if (platform::ParticleSystem* ps = ticketParticle.get()) {
                platform::GameObject* po = ps->gameObject();
                po->SetActive(true);
                po->SetParent(board != nullptr ? board->parent() : nullptr, true);
                ps->burstCount = t;
                po->rect.localScale = {1, 1};
                ps->Play();
            }
            m->getTicketEvent(t);
        }
    }
    // The catch: blockers score and count, each piece's place is kept for the score and its
    // effect is let loose before the piece is moved off the board.
    const int blockerScore = static_cast<int>(
        IconBonusScript::Amount(IconBonusKind::BlockerScore).value_or(PuzzleConst::BLOCKER_SCORE_UP));
    for (int j = 0; j < i; ++j) {
        platform::GameObject* c = st.bomList[static_cast<size_t>(j)].get();
        if (c == nullptr) continue;
        if (BoardObjects::IsBlocker(c)) {
            PlaySave::DailyProgress(DailyMissionId::BLOCKER_CLEARED, 1);
            st.blockerBonus += blockerScore;
            st.blockerVanishCount += 1;
        }
        st.piecePoint[static_cast<size_t>(j + 1)] = Vec3::From(c->localPosition());
        if (platform::GameObject* effect = c->GetChild(2)) {
            effect->SetActive(true);
            effect->SetParent(nullptr, true);
        }
        c->SetWorldPosition({-90, -90});
    }
    // The blast's sound, then the scoring and the refill.
    PuzzleSound::PlaySe(Const::SE_PUZZLE_BOMB);
    m->PuzzleGenerate();
    // The pop-up over the board, at the bomb's place.
    // NOTE: made beside the board rather than in it: the board clips its children to its
    // rectangle, which would cut the numbers of a blast at its edge.
    if (m->GetScore && board != nullptr) {
        platform::GameObject* above = board->parent() != nullptr ? board->parent() : board;
        platform::GameObject* pop = platform::Instantiate(m->GetScore, above);
        pop->SetLocalPosition(above->RootToLocal(board->LocalToRoot(BomRect.xy())));
    }
    // The blocker bonus and the list of the catch are cleared and the pieces caught destroyed.
    st.blockerBonus = 0;
    for (int j = 0; j < i; ++j) {
        st.bomListName[static_cast<size_t>(j)].clear();
        if (platform::GameObject* c = st.bomList[static_cast<size_t>(j)].get()) platform::Destroy(c);
        st.bomList[static_cast<size_t>(j)].reset();
    }
    co_return;
}
