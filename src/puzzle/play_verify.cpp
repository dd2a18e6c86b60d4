/*
 * Rebuilds a recorded play and runs it frame by frame. The record's setup goes into a new engine
 * and its events into a replay session, then the loop steps until the play hands over or a frame
 * limit is passed. Results are read from the live PuzzleManager while the engine still exists, and
 * the state hashes are compared last.
 */
#include "puzzle/play_verify.h"

#include "flow/play_session.h"
#include "platform/engine.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/puzzle_scene.h"
#include "puzzle/replay.h"

namespace PlayVerify {

Outcome Replay(const PlayRecord::Record& record, const Options& options) {
    Outcome out;
    // NOTE: constructed on this thread, it is this thread's current engine until it goes.
    platform::Engine engine;
    engine.SetScreenPixels(record.setup.screenWidth, record.setup.screenHeight);
    // A fixed step ties game time to the frame count, not the wall clock, so events land at the
    // same game moments.
    engine.time().fixedStep = 1.0f / 60.0f;
    // Set before the setup and the scene, so that PlaySave is already cut off and
    // PlayRecorder::End leaves no record in the session.
    PlaySession::Of(engine).verifying = true;
    RegisterPuzzleContent(engine);
    PuzzleReplay::ApplySetup(engine, record.setup);

    PuzzleReplay::Session session;
    session.SetEvents(record.events);
    session.SetHashEvery(record.hashEvery);
    engine.onRender = [&] { session.FrameDrawn(engine); };
    platform::Scene* scene = engine.LoadSceneAdditive("puzzle");
    if (scene == nullptr) {
        out.error = "the puzzle scene is not registered";
        return out;
    }
    engine.BuildRequestedScenes();
    engine.SetActiveScene(scene);

    const int64_t limit = options.maxFrames;
    for (int64_t frame = 0;; ++frame) {
        engine.Step();
        PuzzleManager* pm = PuzzleManager::Current();
        if (pm == nullptr) continue;
        // finishFlag alone does not end the loop; startFlag must have dropped too.
        if (pm->finishFlag && !pm->startFlag && session.baseFrame() >= 0) {
            out.finished = true;
            break;
        }
        // Counted from the play's own first frame: with base frame 40 and a limit of 18000, it
        // stops at engine frame 18040.
        if (session.baseFrame() >= 0 && engine.time().frameCount - session.baseFrame() >= limit) break;
        if (frame > limit + 600) break;  // the scene never started its play
    }
    // Also filled after a timeout, so a score counts as final only when finished is true.
    if (PuzzleManager* pm = PuzzleManager::Current()) {
        out.score = pm->score;
        out.clearPiece = pm->clearPiece;
        out.maxCombo = pm->maxCombo;
        out.bomUseCount = pm->bomUseCount;
        out.blockerVanishCount = pm->blockerVanishCount;
        out.tikectCount = pm->tikectCount;
        out.stateHash = PuzzleReplay::StateHash();
    }
    if (session.baseFrame() >= 0) out.frames = engine.time().frameCount - session.baseFrame();
    out.hashes = session.hashes();
    if (record.hashEvery > 0) {
        // Only the hash fields are compared, so the events are not copied. With hashEvery 60, hash
        // 2 belongs to scene frame 179.
        PlayRecord::Record expected;
        expected.hashEvery = record.hashEvery;
        expected.hashes = record.hashes;
        out.firstDivergentFrame = PlayRecord::FirstDivergentFrame(expected, out.hashes);
    }
    if (!out.finished && out.error.empty())
        out.error = "the play did not end within " + std::to_string(limit) + " frames";
    return out;
}

}  // namespace PlayVerify
