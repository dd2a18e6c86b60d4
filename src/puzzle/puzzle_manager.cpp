#include "puzzle/puzzle_manager.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "flow/play_session.h"
#include "flow/scene_change_manager.h"
#include "missions/daily_control.h"
#include "platform/log.h"
#include "platform/math.h"
#include "platform/random.h"
#include "puzzle/board_object.h"
#include "puzzle/bom_button.h"
#include "puzzle/happening_text.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle/play_recorder.h"
#include "puzzle/play_save.h"
#include "puzzle/puzzle_board_tocuh.h"
#include "puzzle/puzzle_charactor_controller.h"
#include "puzzle/puzzle_drag.h"
#include "puzzle/puzzle_event_report.h"
#include "puzzle/puzzle_sound.h"
#include "results/result_manager.h"
#include "results/send_leader_board.h"
#include "sound/sound_manager.h"
#include "story/adventure_main_manager.h"
#include "tables/const.h"
#include "ui/menu_dialog.h"
#include "ui/ui_factory.h"

using platform::Routine;
using MT = MessageKind::MessageType;

namespace {
// The running play of an engine.
struct CurrentPlay {
    platform::Ref<PuzzleManager> play;
};

int32_t Truncate(float v) {
    // NOTE: conversion toward zero, as the score rules have it; out-of-range values saturate
    // instead of being undefined.
    if (std::isnan(v)) return 0;
    // As a float this literal is 2147483648, so >= catches every value too large for the cast. The
    // next float below it is 2147483520, which fits.
    if (v >= 2147483647.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

int32_t MulTruncate(int32_t v, float factor) {
    return Truncate(static_cast<float>(v) * factor);
}
}  // namespace

PuzzleManager* PuzzleManager::Current() {
    if (!platform::Engine::HasCurrent()) return nullptr;
    return platform::Game().Service<CurrentPlay>().play.get();
}

void PuzzleManager::OnDestroy() {
    platform::Engine& engine = gameObject()->engine();
    PuzzleReplay::PlayRecorder& recorder = engine.Service<PuzzleReplay::PlayRecorder>();
    if (recorder.playing()) recorder.End(engine);
}

// Without a timer image the fill reads 0, which Update takes as time up, so a play needs
// puzzleTimer to be set.
float PuzzleManager::timerFill() const {
    return puzzleTimer ? puzzleTimer->fillAmount : 0.0f;
}

// Start disables the character for a play beside a story, so callers can speak without testing for
// that case.
void PuzzleManager::Speak(MT type) {
    if (PuzzleCharactorController* c = puzzleCharactor.get(); c != nullptr && c->enabled())
        c->voiceText(type);
}

int32_t PuzzleManager::shownScore() const {
    return shownScore_;
}

void PuzzleManager::ShowScore(int32_t shown) {
    shownScore_ = shown;
    if (scoreText) scoreText->text = std::to_string(shown);
    if (!highScoreSabun) return;
    const int64_t d = static_cast<int64_t>(shown) - nextHighScoreValue;
    if (d <= 0) {
        highScoreSabun->text = std::to_string(d);
        highScoreSabun->color = ui::Palette::Red;
    } else {
        highScoreSabun->text = "+" + std::to_string(d);
        highScoreSabun->color = ui::Palette::Blue;
    }
}

// ---- scene set-up ----

void PuzzleManager::Start() {
    gameObject()->engine().Service<CurrentPlay>().play = this;
    sceneStartFrame_ = platform::Time().frameCount;
    // The play's record starts before the play draws its first random number.
    platform::Ref<PuzzleManager> self(this);
    gameObject()->engine().Service<PuzzleReplay::PlayRecorder>().Begin(
        gameObject()->engine(), sceneStartFrame_, [self]() -> platform::GameObject* {
            PuzzleManager* p = self.get();
            return p != nullptr ? p->puzzleBoard.get() : nullptr;
        });
    PuzzleSound::ClearHistory();
    // The play's flags and figures start afresh.
    startFlag = finishFlag = false;
    score = 0;
    pieceChain = 0;
    // A touch or chain of the last play that never ended (the scene left under the finger) does
    // not reach into this one.
    bomTouch = false;
    draging = false;
    maxCombo = bomUseCount = blockerVanishCount = clearPiece = 0;
    pieceChangingFlag = false;
    blockerTime = PuzzleConst::BLOCK_SECOND;
    // A play beside a story: the story runs it and the heroine figure stays off.
    if (PlaySession::Current().SELECT_STORY_INDEX != 0) {
        if (auto* adv = GetComponent<AdventureMainManager>()) {
            adventureMain = adv;
            adv->puzzleEvent = true;
            adv->SetEnabled(true);
        }
        if (puzzleCharactor) puzzleCharactor->SetEnabled(false);
        storyFlag = true;
    }
    // High score and the next target: the first reward above the high score.
    const int h = PlaySession::Current().selectCharactorIndex;
    const int32_t high = PlaySave::HighScore(h);
    if (highScoreText) highScoreText->text = std::to_string(high);
    nextHighScoreValue = high;
    if (h >= 0 && static_cast<size_t>(h) < highScoreRewords.size())
        for (const EventStatus& e : highScoreRewords[static_cast<size_t>(h)].events)
            if (e._necessaryScore > high) {
                nextHighScoreValue = e._necessaryScore;
                break;
            }
    if (nextHighScoreText) nextHighScoreText->text = std::to_string(nextHighScoreValue);
    if (highScoreSabun) {
        highScoreSabun->text = "-" + std::to_string(nextHighScoreValue);
        highScoreSabun->color = ui::Palette::Red;
    }
    // The resident managers.
    managerScript = platform::FindObjectOfType<SceneChangeManager>();
    sendLeaderBoard = platform::FindObjectOfType<SendLeaderBoard>();
    if (managerScript) manager = managerScript->gameObject();
    // Play length: the base time, the extra time and the icon's bonus or cut.
    using IBS = IconBonusScript;
    const IconBonus& icon = IBS::Equipped();
    seconds = PuzzleConst::TIME_LIMIT;
    const PlaySession& session = PlaySession::Current();
    if (session.secondPlus) {
        seconds = PuzzleConst::TIME_LIMIT + PuzzleConst::PLUS_TIME;
        if (icon.kind == IconBonusKind::PlusTimeBooster) seconds += icon.amount;
    }
    if (icon.kind == IconBonusKind::LongerPlay) seconds += icon.amount;
    if (icon.kind == IconBonusKind::ShortPlayScoreUp) seconds -= icon.amount;
    nowSeconds = seconds;
    if (timerText) timerText->text = std::to_string(Truncate(nowSeconds));
    if (puzzleTimer) puzzleTimer->fillAmount = 1;
    // Gauge and score.
    if (puzzleHeart) {
        if (!puzzleHeart->material) puzzleHeart->material = std::make_shared<platform::Material>();
        heartMaterial = puzzleHeart->material;
    }
    if (!heartMaterial) heartMaterial = std::make_shared<platform::Material>();
    heartMaterial->SetFloat("_FillAmount", 0);
    if (puzzleHeart) puzzleHeart->fillAmount = 0;
    shownScore_ = score;
    if (scoreText) scoreText->text = std::to_string(score);
    // Extra wild pieces, with the icon's bonus.
    if (session.wildPlus) {
        wildGenerate += PuzzleConst::PLUS_WILD;
        if (icon.kind == IconBonusKind::PlusWildBooster) wildGenerate += static_cast<int32_t>(icon.amount);
    }
    // The play begins after its lead-in.
    StartRoutine(loop());
    // Narrow screens: the left edge of the screen lies right of world x -2.75.
    const float leftWorldX = -gameObject()->engine().screenSize().x / 2 / platform::kCanvasUnitsPerWorldUnit;
    if (leftWorldX > -2.75f) {
        if (timerObject) {
            timerObject->SetLocalPosition({-14, 7});
            timerObject->rect.localScale = {1, 1};
        }
        if (pauseButton) pauseButton->SetLocalPosition({95, 7});
        if (rect) rect->SetLocalPosition({0, -118});
    }
    // The result screen gets the sound, the scene flow and the ranking sender.
    if (resultManager)
        resultManager->SetManager(SoundManager::Find(), managerScript.get(), sendLeaderBoard.get());
    // The board's touch and the drag areas report to this play.
    if (puzzleBoard)
        if (auto* t = puzzleBoard->GetComponent<PuzzleBoardTocuh>()) t->SetManager(this);
    for (auto& a : dragArea)
        if (a) a->SetManager(this);
    // The happening markers of this play are drawn and placed.
    if (happenings.place) happenings.place(*this);
}

// Runs once and does not repeat. Until it calls GameStart, startFlag is false, so Update moves
// pieces but no time passes.
Routine PuzzleManager::loop() {
    co_await platform::Seconds(2);
    GameStart();
}

void PuzzleManager::GameStart() {
    if (!storyFlag) PuzzleSound::PlayBgm();
    PuzzleReset();
    startFlag = true;
    const IconBonus& icon = IconBonusScript::Equipped();
    if (icon.kind == IconBonusKind::StartTicket ||
        (icon.kind == IconBonusKind::StartTicketChance &&
         static_cast<float>(platform::Random().RangeInt(0, 100)) < icon.amount)) {
        PuzzleSound::PlaySe(Const::SE_HAPPENING);
        if (HappningAnimator) HappningAnimator->SetTrigger("Disp");
        Speak(MT::PositiveHappening);
        Happening::ShowText(happeningText.get(), Happening::TICKET_TEXT);
        getTicketEvent(1);
    }
}

// ---- the tick ----

void PuzzleManager::Update() {
    const float dt = platform::Time().deltaTime;
    // Pieces and bombs; those that are gone or done leave their lists.
    {
        // NOTE: the pieces' frames move only the pieces (while no drag is left to end at the
        // finish), so the board's layout is checked once for all of them.
        std::optional<platform::LayoutPin> board;
        if (!(finishFlag && draging)) board.emplace(puzzleBoard.get());
        for (size_t i = 0; i < PuzzleDragList.size();) {
            PuzzleDrag* d = PuzzleDragList[i].get();
            if (d == nullptr || !d->UpdateMe()) {
                if (i < PuzzleDragList.size() && PuzzleDragList[i].get() == d)
                    PuzzleDragList.erase(PuzzleDragList.begin() + static_cast<long>(i));
                continue;
            }
            ++i;
        }
    }
    for (size_t i = 0; i < BomButtonList.size();) {
        BomButton* b = BomButtonList[i].get();
        if (b == nullptr || !b->UpdateMe()) {
            if (i < BomButtonList.size() && BomButtonList[i].get() == b)
                BomButtonList.erase(BomButtonList.begin() + static_cast<long>(i));
            continue;
        }
        ++i;
    }
    // The running play.
    if (startFlag) {
        // Clock, with the count-down sound at each of the last whole seconds.
        if (nowSeconds > 0) {
            nowSeconds -= dt;
            if (puzzleTimer) puzzleTimer->fillAmount = platform::Clamp01(nowSeconds / seconds);
            const int32_t whole = Truncate(nowSeconds);
            if (timerText) timerText->text = std::to_string(whole);
            if (whole == lastCount) {
                PuzzleSound::PlaySe(Const::SE_TIME_UP_COUNT);
                --lastCount;
            }
        } else {
            nowSeconds = 0;
            if (timerText) timerText->text = "0";
        }
        const float fill = timerFill();
        // Happening markers: one happening starts when the timer passes its marker.
        if (HappningWaitTime <= 0) {
            for (size_t i = 0; i < 3; ++i) {
                if (happningTime[i] != 0 && happningTime[i] > fill && !draging) {
                    happningTime[i] = 0;
                    if (happninngIcon[i]) happninngIcon[i]->SetActive(false);
                    if (happenings.run) HappningAction[i] = StartRoutine(happenings.run(*this));
                    HappningWaitTime = 4;
                    break;
                }
            }
        } else {
            HappningWaitTime -= dt;
        }
        // Idle lines and time up.
        if (fill != 0) {
            waitTextCount += dt;
            if (waitTextCount > 5) {
                Speak(MT::WaitRandom);
                waitTextCount = 0;
            }
        } else if (!finishFlag) {
            PuzzleSound::PlaySe(Const::SE_TIME_UP);
            finishFlag = true;
            if (storyFlag && adventureMain) adventureMain->puzzleFinish = true;
            StartRoutine(Finish());
            Speak(MT::FinishPuzzle);
        }
        // Affection gauge: a full gauge brings a bomb.
        if (heartMaterial) {
            float v = heartMaterial->GetFloat("_FillAmount");
            if (v < heart) {
                v += PuzzleConst::HEART_GAUGE_UP;
                heartMaterial->SetFloat("_FillAmount", v);
            }
            if (v >= 1) {
                PlaySave::DailyProgress(DailyMissionId::GAUGE_FILLED, 1);
                StartRoutine(BomGenerate());
                heart = 0;
                v = 0;
                heartMaterial->SetFloat("_FillAmount", 0);
                if (favorityUpEffect) {
                    favorityUpEffect->SetActive(false);
                    favorityUpEffect->SetActive(true);
                }
                PuzzleSound::PlaySe(Const::SE_FAVORITY_MAX);
            }
            if (puzzleHeart) puzzleHeart->fillAmount = platform::Clamp01(v);
        }
        // Combo display.
        if (pieceChain > 1 && chainText) {
            const float c = static_cast<float>(pieceChain - 1) + formBonus;
            const std::string shown = std::to_string(Truncate(c));
            if (chainText->text != shown) {
                chainText->text = shown;
                if (chainAnimator) chainAnimator->SetTrigger("Combo");
            }
        }
        // Blockers, or bombs instead with the bomb timer icon when blockers are off.
        if (fill > 0.05f) {
            if (!PlaySession::Current().blokLess) {
                blockerTime -= dt;
                if (blockerTime < 0) {
                    StartRoutine(BlockGenerate());
                    blockerTime = PuzzleConst::BLOCK_SECOND;
                }
            } else if (IconBonusScript::Has(IconBonusKind::BombTimer)) {
                blockerTime -= dt;
                if (blockerTime < 0) {
                    PuzzleSound::PlaySe(Const::SE_BOM_CHANGE);
                    StartRoutine(BomGenerate());
                    blockerTime = PuzzleConst::BLOCK_SECOND;
                }
            }
        }
    }
    // Score roll-up.
    // NOTE: a clear worth zero or less gives a step of zero or less; the shown score then moves
    // to the score in steps of at least one, down as well as up, so it always ends equal to it.
    const int32_t shown = shownScore();
    if (shown < score) {
        int32_t step = scoreRollSpead > 0 ? scoreRollSpead : std::max<int32_t>(1, (score - shown) / 17);
        ShowScore(static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(shown) + step, score)));
    } else if (shown > score) {
        int32_t step = std::max<int32_t>(1, scoreRollSpead < 0 ? -scoreRollSpead : (shown - score) / 17);
        ShowScore(static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(shown) - step, score)));
    }
}

// ---- board ----

void PuzzleManager::PuzzleReset() {
    if (platform::GameObject* board = puzzleBoard.get())
        for (const auto& child : board->children()) platform::Destroy(child.get());
    StartRoutine(PuzzleResetRoutine());
}

Routine PuzzleManager::PuzzleResetRoutine() {
    for (int r = 0; r < PuzzleConst::ROWS; ++r) {
        for (int c = 0; c < PuzzleConst::COLUMNS; ++c) {
            const int k = platform::Random().RangeInt(0, 12);
            // A draw without a template leaves the cell empty. The board is tested for each cell
            // because it may go away between frames.
            if (!puzzleBoard || static_cast<size_t>(k) >= puzzlePiece.size()) continue;
            platform::GameObject* piece =
                platform::Instantiate(puzzlePiece[static_cast<size_t>(k)], puzzleBoard.get());
            if (auto* d = piece->GetComponent<PuzzleDrag>()) d->SetManager(this);
            piece->SetLocalPosition(
                {static_cast<float>(c) * PuzzleConst::PUZZLE_PIECE_WIDTH + PuzzleConst::PUZZLE_ORIGIN_X,
                 static_cast<float>(r) * PuzzleConst::PUZZLE_PIECE_HEIGHT + PuzzleConst::PUZZLE_ORIGIN_Y});
        }
        // One row per frame spreads out the cost of creating the pieces.
        co_await platform::NextFrame();
    }
}

namespace {
// The bounds lie 36.2 apart, and a value on a bound belongs to the column on its right: -40 gives
// column 1, -35.7 gives column 2.
int ColumnOf(float x) {
    if (x < -71.9f) return 0;
    if (x < -35.7f) return 1;
    if (x < 0.5f) return 2;
    if (x < 36.7f) return 3;
    if (x < 72.9f) return 4;
    return 5;  // NOTE: also for x at or beyond 109.1, which no board position reaches
}
}  // namespace

Routine PuzzleManager::PuzzleGenerateRoutine() {
    piecePointQueue.push_back(piecePoint);
    ClearSlots();
    clearPiece = platform::SaturatingAdd(clearPiece, pieceChain);
    if (isCreatePiece) co_return;
    isCreatePiece = true;
    while (!piecePointQueue.empty()) {
        const auto set = piecePointQueue.front();
        piecePointQueue.pop_front();
        int32_t m = pieceChain;
        std::array<int, PuzzleConst::COLUMNS> counters{};
        for (size_t k = 1; k < set.size(); ++k) {
            if (set[k] == Vec3{}) continue;
            ++m;
            const bool wild = platform::Random().RangeInt(1, 100) < wildGenerate;
            const platform::Template* t = nullptr;
            if (wild)
                t = &puzzleWild;
            else {
                const int kind = platform::Random().RangeInt(0, 12);
                if (static_cast<size_t>(kind) < puzzlePiece.size())
                    t = &puzzlePiece[static_cast<size_t>(kind)];
            }
            if (t != nullptr && puzzleBoard) {
                platform::GameObject* piece = platform::Instantiate(*t, puzzleBoard.get());
                if (auto* d = piece->GetComponent<PuzzleDrag>()) d->SetManager(this);
                const int col = ColumnOf(set[k].x);
                const int n = ++counters[static_cast<size_t>(col)];
                piece->SetLocalPosition(
                    {PuzzleConst::ColumnX(col), static_cast<float>(n) * PuzzleConst::PUZZLE_PIECE_HEIGHT +
                                                    PuzzleConst::PUZZLE_ORIGIN_Y});
            }
            co_await platform::NextFrame();
        }
        const float gain =
            IconBonusScript::Amount(IconBonusKind::HeartGaugeUp).value_or(PuzzleConst::HEART_UP);
        heart += gain * static_cast<float>(m * m) / 1000.0f;
        bomTouch = false;
    }
    isCreatePiece = false;
}

// ---- scoring ----

void PuzzleManager::PuzzleGenerate() {
    const int32_t n = pieceChain;
    const int32_t L = n - 1;
    const float c = static_cast<float>(L) + formBonus;
    const IconBonus& icon = IconBonusScript::Equipped();
    using IK = IconBonusKind;
    // The heroine's line for the size of the clear.
    Speak(n > 29 ? MT::DeleteAll : n > 19 ? MT::DeleteGreat : MT::DeleteMark);
    // Big combos counted for the icon bonuses.
    if (c >= 20)
        ++twentyComboCount;
    else if (c == 10)
        ++tenComboCount;
    // Extra time for a long combo with the combo time icon.
    if (icon.kind == IK::ComboTime && c >= icon.amount2) nowSeconds += icon.amount;
    // Base points, in single precision and in this order.
    // NOTE: each step is its own float operation; no step may be fused or widened, or edge cases
    // such as 300 x 1.3 x 5 pieces (2639) change.
    const PlaySession& session = PlaySession::Current();
    const float a = session.comboMagnification + static_cast<float>(happningComboUp) - 1.0f;
    const float b = static_cast<float>(L) + formBonus;
    const float d = static_cast<float>(L) * (session.baseScore + static_cast<float>(happningScoreUp));
    const float ab1 = a * b + 1.0f;
    addScore = Truncate(static_cast<float>(blockerBonus) + ab1 * d);
    // The form bonus adds to the form bonus factor.
    formBonusCount = Truncate(formBonus);
    const float g = IconBonusScript::FormBonusFunction(formBonusCount);
    if (g > 1) formBonusFunction += g - 1;
    // The icon factors, each applied and truncated in turn.
    addScore = MulTruncate(addScore, IconBonusScript::PieceMatchFunction(selectList));
    addScore = MulTruncate(addScore, IconBonusScript::ComboBorderFunction(n));
    addScore = MulTruncate(addScore, IconBonusScript::VanishBorderFunction(clearPiece));
    addScore = MulTruncate(addScore, IconBonusScript::TimeBonusFunction(timerFill()));
    addScore = MulTruncate(addScore, IconBonusScript::VanishBlockerFunction(blockerVanishCount));
    addScore = MulTruncate(addScore, formBonusFunction);
    addScore = MulTruncate(addScore, IconBonusScript::TwentyBonusFunction(twentyComboCount));
    addScore = MulTruncate(addScore, IconBonusScript::TenBonusFunction(tenComboCount));
    // The icons that raise a first clear, a clear without a shape link and a short play.
    if (icon.kind == IK::FirstClearScoreUp && firstAttack) {
        addScore = MulTruncate(addScore, icon.amount);
        firstAttack = false;
    }
    if (icon.kind == IK::NoShapeLinkScoreUp && Truncate(formBonus) == 0)
        addScore = MulTruncate(addScore, icon.amount);
    if (icon.kind == IK::ShortPlayScoreUp) addScore = MulTruncate(addScore, icon.amount2);
    // The roll-up speed, the score (saturating) and the refill.
    scoreRollSpead = addScore / 17;
    score = platform::SaturatingAdd(score, addScore);
    StartRoutine(PuzzleGenerateRoutine());
}

// ---- bombs and blockers ----

Routine PuzzleManager::BomGenerate() {
    co_await PlaceSpecial(true);
}

Routine PuzzleManager::BlockGenerate() {
    co_await PlaceSpecial(false);
}

Routine PuzzleManager::PlaceSpecial(bool bom) {
    platform::Ref<platform::GameObject> board = puzzleBoard;
    if (!board) co_return;
    const int k = board->childCount();
    auto valid = [&](platform::GameObject* c) {
        if (c == nullptr || c->destroyRequested()) return false;
        // Ordinary pieces only (grey ones too): no wildcard, blocker, bomb, pop-up or effect.
        if (!BoardObjects::Is(c, BoardObjectKind::Coloured)) return false;
        if (c->tag == "fall" || c->tag == "change") return false;
        // Nor one in the chain's slots, matched by cell (slot 0, the start point, is no piece).
        const platform::Vec2 p = c->localPosition();
        const auto cell = PuzzleConst::CellOf(p.x, p.y);
        for (size_t k = 1; k < piecePoint.size(); ++k)
            if (cell && cell == PuzzleConst::CellOf(piecePoint[k].x, piecePoint[k].y)) return false;
        return true;
    };
    platform::GameObject* found = nullptr;
    for (int draw = 1; draw <= 80; ++draw) {
        const int index = platform::Random().RangeInt(0, k - 1);
        if (!board) co_return;
        platform::GameObject* c = index < board->childCount() ? board->GetChild(index) : nullptr;
        if (valid(c)) {
            found = c;
            break;
        }
        if (draw % 5 == 0 && draw < 80) co_await platform::EndOfFrame();
    }
    if (found == nullptr || !board) co_return;
    const platform::Vec2 at = found->localPosition();
    platform::Destroy(found);
    if (!bom) PuzzleSound::PlaySe(Const::SE_BLOCKER_CHANGE);
    platform::GameObject* o = platform::Instantiate(bom ? puzzleBom : puzzleBlocker, board.get());
    o->SetLocalPosition(at);
    if (bom) {
        if (auto* b = o->GetComponent<BomButton>()) b->SetManager(this);
        Speak(MT::PopBomb);
    } else {
        if (auto* d = o->GetComponent<PuzzleDrag>()) d->SetManager(this);
        Speak(MT::PopBlocker);
    }
}

// ---- end of the play ----

Routine PuzzleManager::Finish() {
    if (!finishImageFlag) {
        if (finishObject && mainCanvas) platform::Instantiate(finishObject, mainCanvas.get());
        finishImageFlag = true;
    }
    co_await platform::Seconds(3.5);
    startFlag = false;
    gameObject()->engine().Service<PuzzleReplay::PlayRecorder>().End(gameObject()->engine());
    if (tikectCount > 0) PlaySave::AddTickets(tikectCount);
    PlaySession& session = PlaySession::Current();
    PlayFigures figures;
    figures.score = score;
    figures.bomUseCount = bomUseCount;
    figures.maxCombo = maxCombo;
    figures.clearPiece = clearPiece;
    figures.blockerVanishCount = blockerVanishCount;
    figures.tikectCount = tikectCount;
    figures.selectCharactorIndex = session.selectCharactorIndex;
    figures.iconId = PlaySave::EquippedIcon();
    figures.addScoreFlag = session.addScoreFlag;
    figures.doubleScoreFlag = session.doubleScoreFlag;
    figures.secondPlus = session.secondPlus;
    figures.wildPlus = session.wildPlus;
    figures.blokLess = session.blokLess;
    session.finishedPlay = figures;
    // A play being verified ends here: no result screen (it would save the record).
    if (session.verifying) co_return;
    if (resultManager) {
        resultManager->SetData(figures);
        resultManager->gameObject()->SetActive(true);
    }
    if (session.gameEventID > 0 && session.gameEventPlayingFlag) {
        if (auto report = PuzzleEventReport::Build(figures, session.gameEventID, session.gameEventKind,
                                                   PlaySave::PlayerName(), PlaySave::UserId()))
            PuzzleEventReport::Send(*report);
    }
}

void PuzzleManager::OnTapMenuButton() {
    // NOTE: once the finish banner shows the play is over: no pause (a pause then would hold the
    // hand-over to the result screen half done).
    if (!startFlag || finishFlag) return;
    PuzzleSound::PlaySe(Const::SE_INFORMATION_DIALOG);
    startFlag = false;
    if (storyFlag && adventureMain) adventureMain->StopAdventureEvent();
    for (auto& h : HappningAction)
        if (h.running()) StopRoutine(h);
    platform::GameObject* dialog = gameObject()->engine().Instantiate("Common/Dialog/MenuDialog");
    DialogSettingMenu* menu = dialog != nullptr ? dialog->GetComponent<DialogSettingMenu>() : nullptr;
    if (menu == nullptr) {
        platform::Log("PuzzleManager: no menu dialog; the play goes on");
        startFlag = true;
        return;
    }
    // The play's menu: its sliders and choices work on the resident sound manager.
    menu->SetInitialize(SoundManager::Find());
    platform::Ref<PuzzleManager> self = this;
    auto resume = [self] {
        if (!self) return;
        self->startFlag = true;
        for (auto& h : self->HappningAction)
            if (h.stopped()) self->StartRoutine(h);
        if (self->storyFlag && self->adventureMain) self->adventureMain->StartAdventureEvent();
    };
    menu->SetAction(resume, [self, resume] {
        if (!self) return;
        // A change that cannot start (no scene manager, no home scene) leaves the play as it was:
        // it goes on instead of standing still behind a closed menu.
        if (self->managerScript) self->managerScript->feedOutChange = Const::SCENE_CHANGE::RADIAL90;
        if (!self->managerScript || !self->managerScript->ChangeScene("CharacterSelect")) resume();
    });
}

// ---- tickets ----

void PuzzleManager::getTicketEvent(int ticketCount) {
    if (happeningEventIcon.size() > 6 && happeningEventIcon[6]) happeningEventIcon[6]->SetActive(true);
    tikectCount = platform::SaturatingAdd(tikectCount, ticketCount);
    if (getTicketText) getTicketText->text = std::to_string(tikectCount);
}

int32_t PuzzleManager::getTicketCount() {
    float r = platform::Random().Value() * 100.0f;
    // Walks the weights with what is left of the draw. With weights 50, 30 and 20 a draw of 60
    // fails the first, leaves 10, and takes the second entry. If the weights add up to less than
    // 100, a draw beyond them gives no ticket.
    for (const auto& [count, weight] : ticketDropDict) {
        if (weight > r) return count;
        r -= weight;
    }
    return 0;
}
