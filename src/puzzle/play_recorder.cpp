#include "puzzle/play_recorder.h"

#include <algorithm>
#include <utility>

#include "flow/play_session.h"
#include "platform/random.h"
#include "puzzle/happening_events.h"
#include "puzzle/play_save.h"

namespace PuzzleReplay {

PlayRecord::Setup CurrentSetup(platform::Engine& engine) {
    const PlaySession& session = PlaySession::Of(engine);
    PlayRecord::Setup s;
    s.heroine = session.selectCharactorIndex;
    s.icon = PlaySave::EquippedIcon();
    s.addScoreFlag = session.addScoreFlag;
    s.doubleScoreFlag = session.doubleScoreFlag;
    s.secondPlus = session.secondPlus;
    s.wildPlus = session.wildPlus;
    s.blokLess = session.blokLess;
    s.baseScore = session.baseScore;
    s.comboMagnification = session.comboMagnification;
    s.story = session.SELECT_STORY_INDEX;
    s.gameEventID = session.gameEventID;
    s.gameEventKind = session.gameEventKind;
    s.gameEventPlayingFlag = session.gameEventPlayingFlag;
    s.forcedHappening = Happening::ForcedKind();
    if (engine.screenPixels().x > 0) {
        s.screenWidth = engine.screenPixels().x;
        s.screenHeight = engine.screenPixels().y;
    }
    s.seed = platform::Random().State();
    return s;
}

void PlayRecorder::Begin(platform::Engine& engine, int64_t sceneStartFrame, BoardLookup board) {
    PlaySession& session = PlaySession::Of(engine);
    if (replaySeed_) {
        platform::Random().SetState(*replaySeed_);
        replaySeed_.reset();
    } else if (session.playSeed) {
        platform::Random().Seed(*session.playSeed);
    }
    session.playSeed.reset();
    record_ = PlayRecord::Record{};
    record_.setup = CurrentSetup(engine);
    base_ = sceneStartFrame;
    playing_ = true;
    // Live input is snapped to the record's grid in the board's space, so that what the play
    // gets is exactly what a replay of its record hands over.
    engine.pointerTap = [this, board = std::move(board), &engine](platform::Engine::PointerKind k,
                                                                  platform::Vec2 root) {
        platform::GameObject* b = board ? board() : nullptr;
        if (b == nullptr || !playing_) return root;
        const platform::Vec2 local = b->RootToLocal(root);
        const platform::Vec2 snapped{PlayRecord::Grid(local.x), PlayRecord::Grid(local.y)};
        const Kind kind = k == platform::Engine::PointerKind::Down   ? Kind::Down
                          : k == platform::Engine::PointerKind::Move ? Kind::Move
                                                                     : Kind::Up;
        // NOTE: the frame it belongs to: the one running (input handed over while it draws) or
        // the one that just ended (between frames); either way it is dispatched in the next.
        Add(engine.scheduler().currentFrame() - base_, kind, snapped);
        return b->LocalToRoot(snapped);
    };
}

void PlayRecorder::End(platform::Engine& engine) {
    if (!playing_) return;
    playing_ = false;
    record_.endFrame = std::max<int64_t>(0, engine.time().frameCount - base_);
    engine.pointerTap = nullptr;
    PlaySession& session = PlaySession::Of(engine);
    if (!session.verifying) session.finishedPlayRecord = PlayRecord::Encode(record_);
}

void PlayRecorder::Add(int64_t sceneFrame, Kind kind, platform::Vec2 local) {
    if (!playing_ || record_.events.size() >= PlayRecord::kMaxEvents) return;
    // NOTE: an event between frames of the scene's first frame counts as frame 0.
    record_.events.push_back({std::max<int64_t>(0, sceneFrame), kind, local.x, local.y});
}

}  // namespace PuzzleReplay
