#include "puzzle/happening.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "missions/daily_control.h"
#include "platform/animation.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "puzzle/board_object.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle/play_save.h"
#include "puzzle/puzzle_drag.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/puzzle_sound.h"
#include "tables/const.h"
#include "tables/happenings.h"
#include "tables/piece_kind.h"

using platform::GameObject;
using platform::Ref;
using platform::Routine;

namespace Happening {

std::string TextOf(int kind) {
    const HappeningKind* k = HappeningTable::Instance().Of(kind);
    return k != nullptr ? k->text : "";
}

platform::Vec2 HidePatchPosition(int a, int b) {
    // NOTE: the board's middle: between columns 2 and 3, on row 2 of a settled board.
    const float midX = (PuzzleConst::ColumnX(2) + PuzzleConst::ColumnX(3)) / 2;
    const float midY = PuzzleConst::FLOOR_TOP + 2.5f * PuzzleConst::PIECE_COLLIDER;
    return {midX + (static_cast<float>(a) + 0.5f) * PuzzleConst::PUZZLE_PIECE_WIDTH,
            midY + static_cast<float>(b + 2) * 1.5f * PuzzleConst::PIECE_COLLIDER};
}

bool SpeaksPositive(int kind) {
    const HappeningKind* k = HappeningTable::Instance().Of(kind);
    return k != nullptr && k->goodNews;
}

HappeningEvents Events() {
    HappeningEvents e;
    e.place = [](PuzzleManager& pm) { pm.SetHappningEvent(); };
    e.run = [](PuzzleManager& pm) { return pm.HappninngEventAction(); };
    return e;
}

}  // namespace Happening

// ---- markers ----

void PuzzleManager::SetHappningEvent() {
    std::array<float, 3> drawn{};
    for (float& t : drawn) t = platform::Random().Range(0.1f, 0.9f);
    PlaceHappeningMarkers(drawn);
}

void PuzzleManager::PlaceHappeningMarkers(std::array<float, 3> drawn) {
    happningTime = drawn;
    std::sort(happningTime.begin(), happningTime.end(), std::greater<float>());
    for (size_t i = 0; i < 3; ++i) {
        platform::GameObject* marker = happninngIcon[i].get();
        if (marker != nullptr) {
            marker->SetActive(true);
            marker->rect.pivot = {happningTime[i], 0.5f};
        }
        for (size_t j = 0; j < i; ++j)
            if (std::fabs(happningTime[i] - happningTime[j]) <= 0.1f) {
                if (marker != nullptr) marker->SetActive(false);
                happningTime[i] = 0;
            }
    }
}

// ---- the happening routine ----

namespace {

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// A grey piece keeps its motif; its name has "Gray" for its colour, which is what chains compare.
void MakeGrey(GameObject* o) {
    for (const char* colour : PieceKinds::COLOURS) ReplaceAll(o->name, colour, PieceKinds::GREY);
    if (auto* b = o->GetComponent<BoardObject>()) b->grey = true;
}

void SetStatusIcon(PuzzleManager* pm, size_t index, bool shown) {
    if (index < pm->happeningEventIcon.size() && pm->happeningEventIcon[index])
        pm->happeningEventIcon[index]->SetActive(shown);
}

// The flash over a piece that a happening has just made or changed.
void ShowChangeEffect(GameObject* piece) {
    auto* d = piece != nullptr ? piece->GetComponent<PuzzleDrag>() : nullptr;
    GameObject* fx = d != nullptr ? d->ChangePieceEffect.get() : nullptr;
    if (fx == nullptr) return;
    fx->SetActive(true);
    if (auto* anim = fx->GetComponent<platform::Animator>()) anim->Play("Show");
}

// A piece the happenings may replace or grey: on the board, not already being replaced, and not
// part of the chain being traced.
bool Untouched(const PuzzleManager* pm, GameObject* o) {
    return o != nullptr && !o->destroyRequested() && o->activeSelf() && o->tag != "change" &&
           !pm->ContainsVanishList(o);
}

// Puts a copy of `t` where `old` is and takes `old` off the board (it is destroyed at the end).
GameObject* ReplacePiece(PuzzleManager* pm, GameObject* old, const platform::Template& t,
                         std::vector<Ref<GameObject>>& replaced) {
    if (!t || !pm->puzzleBoard) return nullptr;
    old->tag = "change";
    GameObject* fresh = platform::Instantiate(t, pm->puzzleBoard.get());
    fresh->SetLocalPosition(old->localPosition());
    if (auto* d = fresh->GetComponent<PuzzleDrag>()) d->SetManager(pm);
    ShowChangeEffect(fresh);
    replaced.emplace_back(old);
    old->SetActive(false);
    return fresh;
}

void DestroyReplaced(std::vector<Ref<GameObject>>& replaced) {
    for (auto& r : replaced)
        if (r) platform::Destroy(r.get());
    replaced.clear();
}

std::vector<Ref<GameObject>> BoardChildren(PuzzleManager* pm) {
    std::vector<Ref<GameObject>> out;
    if (pm->puzzleBoard)
        for (const auto& c : pm->puzzleBoard->children()) out.emplace_back(c.get());
    return out;
}

// The seconds of a timed change: counted down frame by frame, so that a stopped routine keeps
// what it has left.
Routine CountDown(float seconds) {
    float left = seconds;
    while (left > 0) {
        co_await platform::NextFrame();
        left -= platform::Time().deltaTime;
    }
}

// A change to the points per link and the combo multiplier for some seconds, with one or two
// status icons (-1: none).
// NOTE: icons come as plain numbers: a braced list in a routine's call trips the compiler.
Routine TimedChange(PuzzleManager* pm, float seconds, int32_t scoreUp, float comboUp, int icon1, int icon2) {
    pm->happningScoreUp += scoreUp;
    pm->happningComboUp += comboUp;
    for (int i : {icon1, icon2})
        if (i >= 0) SetStatusIcon(pm, static_cast<size_t>(i), true);
    co_await CountDown(seconds);
    // NOTE: the first effect to end hides a shared icon even while another that shows it runs.
    for (int i : {icon1, icon2})
        if (i >= 0) SetStatusIcon(pm, static_cast<size_t>(i), false);
    pm->happningScoreUp -= scoreUp;
    pm->happningComboUp -= comboUp;
}

// Kinds 1 to 3: Red to Blue, Blue to Green, Green to Red. The walk goes one board child per
// frame until every child has been seen, also those that fall in (a refill) while it walks.
Routine ColourChange(PuzzleManager* pm, int kind) {
    static const char* const kFrom[3] = {"Red", "Blue", "Green"};
    static const char* const kTo[3] = {"Blue", "Green", "Red"};
    const std::string from = kFrom[kind - 1], to = kTo[kind - 1];
    PuzzleSound::PlaySe(Const::SE_PIECE_CHANGE);
    pm->pieceChangingFlag = true;
    std::vector<Ref<GameObject>> replaced;
    // NOTE: pieces are told apart by their ids: a piece that falls in may take the memory of one
    // destroyed before it, and must still be walked.
    std::set<uint64_t> seen;
    auto nextUnseen = [&]() -> GameObject* {
        if (!pm->puzzleBoard) return nullptr;
        for (const auto& c : pm->puzzleBoard->children())
            if (!seen.contains(c->id())) return c.get();
        return nullptr;
    };
    while (GameObject* o = nextUnseen()) {
        seen.insert(o->id());
        const BoardObject* b = BoardObjects::Of(o);
        if (Untouched(pm, o) && BoardObjects::IsColoured(o) && b->pieceKind != nullptr &&
            from == b->pieceKind->colour) {
            for (const platform::Template& t : pm->puzzlePiece) {
                const PieceKind* k = PieceKinds::Find(t ? t.name() : "");
                if (k != nullptr && std::string_view(k->motif) == b->pieceKind->motif && to == k->colour) {
                    if (GameObject* fresh = ReplacePiece(pm, o, t, replaced)) seen.insert(fresh->id());
                    break;
                }
            }
        }
        co_await platform::NextFrame();
    }
    DestroyReplaced(replaced);
    pm->pieceChangingFlag = false;
}

// A coloured piece of the per-frame list at an index drawn from [0, count - 1), or null.
GameObject* DrawColouredPiece(PuzzleManager* pm) {
    const int count = static_cast<int>(pm->PuzzleDragList.size());
    if (count < 2) return nullptr;
    PuzzleDrag* d = pm->PuzzleDragList[static_cast<size_t>(platform::Random().RangeInt(0, count - 1))].get();
    GameObject* o = d != nullptr ? d->gameObject() : nullptr;
    return Untouched(pm, o) && BoardObjects::IsColoured(o) ? o : nullptr;
}

Routine Wildcards(PuzzleManager* pm) {
    pm->pieceChangingFlag = true;
    std::vector<Ref<GameObject>> replaced;
    for (int attempt = 0; attempt < 7; ++attempt) {
        GameObject* o = DrawColouredPiece(pm);
        if (o == nullptr) continue;
        ReplacePiece(pm, o, pm->puzzleWild, replaced);
        co_await platform::NextFrame();
    }
    DestroyReplaced(replaced);
    pm->pieceChangingFlag = false;
}

Routine Scramble(PuzzleManager* pm) {
    PuzzleSound::PlaySe(Const::SE_PIECE_CHANGE);
    pm->pieceChangingFlag = true;
    std::vector<Ref<GameObject>> replaced;
    for (Ref<GameObject>& child : BoardChildren(pm)) {
        GameObject* o = child.get();
        if (o == nullptr || o->destroyRequested() || !o->activeSelf()) continue;
        if (o->tag == "fall" || o->tag == "change" || !BoardObjects::IsPiece(o)) continue;
        if (platform::Random().RangeInt(0, 2) == 0 || pm->ContainsVanishList(o)) continue;
        const int k = platform::Random().RangeInt(0, 12);
        if (static_cast<size_t>(k) >= pm->puzzlePiece.size()) continue;
        ReplacePiece(pm, o, pm->puzzlePiece[static_cast<size_t>(k)], replaced);
        co_await platform::NextFrame();
    }
    DestroyReplaced(replaced);
    pm->pieceChangingFlag = false;
}

Routine GreyPieces(PuzzleManager* pm) {
    PuzzleSound::PlaySe(Const::SE_PIECE_CHANGE);
    for (int attempt = 0; attempt < 10; ++attempt) {
        GameObject* o = DrawColouredPiece(pm);
        if (o == nullptr) continue;
        if (o->childCount() > 0)
            if (auto* picture = o->GetChild(0)->GetComponent<platform::Image>())
                picture->material = pm->grayscaleMaterial;
        MakeGrey(o);
        ShowChangeEffect(o);
        co_await platform::NextFrame();
    }
}

Routine TwoOf(PuzzleManager* pm, bool boms) {
    for (int i = 0; i < 2; ++i) {
        if (boms) {
            PuzzleSound::PlaySe(Const::SE_BOM_CHANGE);
            pm->StartRoutine(pm->BomGenerate());
        } else {
            pm->StartRoutine(pm->BlockGenerate());
        }
        if (i == 0) co_await platform::NextFrame();
    }
}

Routine HidePatch(PuzzleManager* pm, float seconds) {
    GameObject* patch = pm->blockerEffect.get();
    if (patch == nullptr) co_return;
    const int a = platform::Random().RangeInt(-2, 2);
    const int b = platform::Random().RangeInt(-3, 0);
    patch->SetLocalPosition(Happening::HidePatchPosition(a, b));
    patch->SetActive(true);
    if (auto* anim = patch->GetComponent<platform::Animator>()) anim->Play("Show");
    co_await CountDown(seconds);
    if (pm->blockerEffect) pm->blockerEffect->SetActive(false);
}

}  // namespace

Routine PuzzleManager::HappninngEventAction() {
    using namespace Happening;
    PlaySave::DailyProgress(DailyMissionId::HAPPENING, 1);
    PuzzleSound::PlaySe(Const::SE_HAPPENING);
    const int last = IconBonusScript::Has(IconBonusKind::GoodHappeningsOnly)
                         ? PuzzleConst::POSITIVE_KING_COUNT
                         : PuzzleConst::HAPPNING_KING_COUNT;
    int kind = platform::Random().RangeInt(1, last + 1);
    const int forced = ForcedKind();
    if (forced >= 1 && forced <= PuzzleConst::HAPPNING_KING_COUNT) kind = forced;
    if (HappningAnimator) HappningAnimator->SetTrigger("Disp");
    Speak(SpeaksPositive(kind) ? MessageKind::MessageType::PositiveHappening
                               : MessageKind::MessageType::NegativeHappening);
    ShowText(happeningText.get(), TextOf(kind));
    PuzzleManager* pm = this;
    // NOTE: what each kind does is the play's; how much and how long is the happening table's
    // (nothing and not at all when the table could not be read).
    static const HappeningKind kNone;
    const HappeningKind* found = HappeningTable::Instance().Of(kind);
    const HappeningKind& k = found != nullptr ? *found : kNone;
    switch (kind) {
        case 1:
        case 2:
        case 3:
            co_await ColourChange(pm, kind);
            break;
        case 4:
            co_await TwoOf(pm, true);
            break;
        case 5:
            nowSeconds += k.seconds;
            break;
        case 6:
        case 7:
        case 10:
        case 11:
        case 12:
        case 13:
            co_await TimedChange(pm, k.seconds, k.scoreUp, k.comboUp, k.icon1, k.icon2);
            break;
        case 8:
            getTicketEvent(platform::Random().RangeInt(1, 3));
            break;
        case 9:
            co_await Wildcards(pm);
            break;
        case 14:
            co_await Scramble(pm);
            break;
        case 15:
            co_await TwoOf(pm, false);
            break;
        case 16:
            co_await HidePatch(pm, k.seconds);
            break;
        case 17:
            co_await GreyPieces(pm);
            break;
        default:
            break;
    }
    co_await platform::NextFrame();
}
