/*
 * Checks play records and replays them to find what they really score. Inspect and Replay both
 * start from ReadCheckedRecord, so a record it refuses yields only its reason; Inspect then copies
 * facts out without running the play, while Replay runs it and reports the computed result.
 */
#include "server/play/game_replayer.h"

#include "platform/random.h"
#include "puzzle/play_verify.h"
#include "server/play/record_checks.h"

namespace server {
namespace {

class GameReplayer final : public PlayReplayer {
  public:
    bool Inspect(std::string_view record, RecordFacts* facts, std::string* why) override {
        std::optional<PlayRecord::Record> r = ReadCheckedRecord(record, why);
        if (!r) return false;
        facts->seed = SeedStateKey(r->setup.seed);
        facts->character = r->setup.heroine;
        facts->iconId = r->setup.icon;
        facts->frames = r->endFrame;
        facts->events = static_cast<int64_t>(r->events.size());
        return true;
    }

    ReplayOutcome Replay(std::string_view record) override {
        ReplayOutcome o;
        std::optional<PlayRecord::Record> r = ReadCheckedRecord(record, &o.error);
        if (!r) return o;
        PlayVerify::Options options;
        // Bounds the run: a record ending at frame 3600 gets 3660 frames, so a play that never
        // ends cannot hold the replayer.
        options.maxFrames = r->endFrame + 60;
        PlayVerify::Outcome v = PlayVerify::Replay(*r, options);
        // NOTE: a replay that left the record's state hashes has shown enough, whether or not the
        // play then ended in time (another seed's play may last longer).
        if (v.firstDivergentFrame) {
            // Divergence takes precedence over v.error, which is dropped here; the score and hash
            // below are still filled in.
            o.ran = true;
            o.divergence = "the play's state first differs from the record's after frame " +
                           std::to_string(*v.firstDivergentFrame);
        } else if (!v.error.empty() || !v.finished) {
            o.error = v.error.empty() ? "the play did not end" : v.error;
            return o;
        }
        o.ran = true;
        o.score = v.score;
        o.pieces = v.clearPiece;
        o.stateHash = v.stateHash;
        return o;
    }

    // Expands the seed into generator state first, the form setup.seed has in a record, so the key
    // can be compared with Inspect's facts->seed.
    std::string SeedKey(uint64_t seed) override { return SeedStateKey(platform::RandomSource(seed).State()); }
};

}  // namespace

std::shared_ptr<PlayReplayer> MakeGameReplayer() {
    return std::make_shared<GameReplayer>();
}

}  // namespace server
