/*
 * Reads, writes and runs replays, and reduces a play to a dump or a hash for comparison. A session
 * loads a file, then on each frame Feed hands the engine the events that have come due, turning
 * board positions into root canvas ones and noting them in the engine's PlayRecorder. FrameDrawn
 * also collects state hashes at a fixed interval, and Finish writes the record and the dump.
 * Frames are counted from base_, the engine frame at which the puzzle scene started, so nothing is
 * fed or hashed until that is known.
 */
#include "puzzle/replay.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "flow/play_session.h"
#include "platform/files.h"
#include "platform/random.h"
#include "puzzle/happening_events.h"
#include "puzzle/icon_bonus_script.h"
#include "puzzle/play_save.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/puzzle_vanishing.h"

namespace PuzzleReplay {
namespace {

std::string FloatText(float v) {
    char buf[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // which is what lets a text replay repeat positions exactly.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : "0";
}

// A float as the JSON number that prints as its shortest text (0.1f -> 0.1, not 0.10000000149).
double JsonFloat(float v) {
    // JSON has no infinity or NaN, so these are written as 0.
    if (!std::isfinite(v)) return 0;
    return std::strtod(FloatText(v).c_str(), nullptr);
}

const char* KindText(Kind k) {
    switch (k) {
        case Kind::Down:
            return "down";
        case Kind::Move:
            return "move";
        case Kind::Up:
            return "up";
    }
    return "move";
}

// Splits at any whitespace, so tabs, repeated spaces and a carriage return at the line's end do
// not count as fields.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

platform::GameObject* Board() {
    PuzzleManager* pm = PuzzleManager::Current();
    return pm != nullptr ? pm->puzzleBoard.get() : nullptr;
}

// FNV-1a over the bytes of the values fed to it.
class Hasher {
  public:
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 0x100000001B3ULL;
    }
    template <class T>
    void Value(T v) {
        // The raw bytes are hashed, so 0.0f and -0.0f give different results, and T must be a type
        // without padding.
        Bytes(&v, sizeof v);
    }
    void Text(const std::string& s) {
        // The length goes in first, so that "ab" followed by "c" does not feed the same bytes as
        // "a" followed by "bc".
        Value(s.size());
        Bytes(s.data(), s.size());
    }
    // Folds the upper half into the lower one, so that all 64 bits count in the 32-bit result.
    uint32_t Get() const { return static_cast<uint32_t>(h_ ^ (h_ >> 32)); }

  private:
    uint64_t h_ = 0xCBF29CE484222325ULL;
};

}  // namespace

std::optional<std::vector<Event>> Parse(const std::string& text, const std::string& fileName,
                                        std::string* error) {
    std::vector<Event> out;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) -> std::optional<std::vector<Event>> {
        if (error != nullptr) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // The comment is cut off before the words are counted, so "12 up 3 4 # note" still has
        // four fields.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        auto w = Words(line);
        if (w.empty()) continue;
        if (w.size() != 4)
            return fail("expected \"FRAME down|move|up X Y\", found " + std::to_string(w.size()) + " fields");
        Event e;
        {
            auto [p, ec] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), e.frame);
            // from_chars stops without an error at the first character it cannot use: "12x" would
            // give 12, so the end pointer must also have reached the end of the word.
            if (ec != std::errc() || p != w[0].data() + w[0].size() || e.frame < 0)
                return fail("FRAME is not a frame number: \"" + w[0] + "\"");
        }
        if (w[1] == "down")
            e.kind = Kind::Down;
        else if (w[1] == "move")
            e.kind = Kind::Move;
        else if (w[1] == "up")
            e.kind = Kind::Up;
        else
            return fail("expected down, move or up: \"" + w[1] + "\"");
        for (int i = 0; i < 2; ++i) {
            const std::string& s = w[static_cast<size_t>(2 + i)];
            float v = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            // from_chars also accepts "inf" and "nan", hence the test for a finite value besides
            // the limit of a million either way.
            if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || std::fabs(v) > 1e6f)
                return fail(std::string(i == 0 ? "X" : "Y") + " is not a position: \"" + s + "\"");
            (i == 0 ? e.x : e.y) = v;
        }
        // Equal frames are allowed and keep their order in the file. Feed stops at the first event
        // that is not due, so one that went back would be held up behind a later one.
        if (!out.empty() && e.frame < out.back().frame)
            return fail("frame " + w[0] + " comes before frame " + std::to_string(out.back().frame) +
                        " of an earlier line");
        out.push_back(e);
    }
    return out;
}

std::string FormatLine(const Event& e) {
    return std::to_string(e.frame) + " " + KindText(e.kind) + " " + FloatText(e.x) + " " + FloatText(e.y);
}

std::string Format(const std::vector<Event>& events) {
    // The heading starts with "#", so Parse skips it when the text is read again.
    std::string out = "# puzzle replay: FRAME down|move|up X Y (board-local)\n";
    for (const Event& e : events) out += FormatLine(e) + "\n";
    return out;
}

nlohmann::ordered_json Dump() {
    nlohmann::ordered_json j;
    PuzzleManager* pm = PuzzleManager::Current();
    // Stands in when there is no manager: the play's figures then come out at their start values,
    // while the manager's own fields are null.
    const PlayState none;
    const PlayState& s = pm != nullptr ? pm->state() : none;
    j["score"] = s.score;
    j["addScore"] = s.addScore;
    j["maxCombo"] = s.maxCombo;
    j["clearPiece"] = s.clearPiece;
    j["bomUseCount"] = s.bomUseCount;
    j["blockerVanishCount"] = s.blockerVanishCount;
    j["tikectCount"] = pm != nullptr ? nlohmann::ordered_json(pm->tikectCount) : nlohmann::ordered_json();
    j["nowSeconds"] =
        pm != nullptr ? nlohmann::ordered_json(JsonFloat(pm->nowSeconds)) : nlohmann::ordered_json();
    j["seconds"] = pm != nullptr ? nlohmann::ordered_json(JsonFloat(pm->seconds)) : nlohmann::ordered_json();
    j["heart"] = pm != nullptr ? nlohmann::ordered_json(JsonFloat(pm->heart)) : nlohmann::ordered_json();
    j["_FillAmount"] = pm != nullptr && pm->heartMaterial
                           ? nlohmann::ordered_json(JsonFloat(pm->heartMaterial->GetFloat("_FillAmount")))
                           : nlohmann::ordered_json();
    j["startFlag"] = s.startFlag;
    j["finishFlag"] = s.finishFlag;
    j["pieceChain"] = s.pieceChain;
    j["formBonus"] = JsonFloat(s.formBonus);
    nlohmann::ordered_json board = nlohmann::ordered_json::array();
    if (platform::GameObject* b = Board())
        for (const auto& c : b->children()) {
            // An object whose destruction has been requested can still be among the children; it
            // no longer counts as part of the board.
            if (c->destroyRequested()) continue;
            const platform::Vec2 p = c->localPosition();
            nlohmann::ordered_json row;
            row["name"] = c->name;
            row["tag"] = c->tag;
            row["x"] = JsonFloat(p.x);
            row["y"] = JsonFloat(p.y);
            board.push_back(std::move(row));
        }
    j["board"] = std::move(board);
    return j;
}

std::optional<Loaded> LoadFile(const std::string& path, std::string* error) {
    auto text = platform::ReadWholeFile(path);
    if (!text) {
        if (error != nullptr) *error = path + ": cannot be read";
        return std::nullopt;
    }
    Loaded out;
    // The record form is recognised by its content, not by the file's name; everything else is
    // read as text.
    if (PlayRecord::LooksBinary(*text)) {
        std::string why;
        auto record = PlayRecord::Decode(*text, &why);
        if (!record) {
            if (error != nullptr) *error = path + ": " + why;
            return std::nullopt;
        }
        out.record = std::move(*record);
        out.setup = true;
        return out;
    }
    auto events = Parse(*text, path, error);
    if (!events) return std::nullopt;
    out.record.events = std::move(*events);
    return out;
}

// The order in which values are fed is part of the result: moving, adding or dropping one makes
// hashes stored in earlier records disagree with the same play.
uint32_t StateHash() {
    Hasher h;
    PuzzleManager* pm = PuzzleManager::Current();
    if (pm == nullptr) return h.Get();
    const PlayState& s = pm->state();
    for (int32_t v : {s.score, s.addScore, s.blockerBonus, s.bomUseCount, s.maxCombo, s.blockerVanishCount,
                      s.clearPiece, s.pieceChain, pm->tikectCount})
        h.Value(v);
    for (bool v : {s.pieceChangingFlag, s.startFlag, s.finishFlag, s.draging, s.bomTouch}) h.Value(v);
    for (float v : {s.formBonus, pm->nowSeconds, pm->seconds, pm->heart}) h.Value(v);
    // With the generator's state included, an extra or missing draw shows up even while the
    // figures and the board still agree.
    const auto random = platform::Random().State();
    h.Value(random[0]);
    h.Value(random[1]);
    if (platform::GameObject* b = Board())
        for (const auto& c : b->children()) {
            // Leaves out the same objects as Dump.
            if (c->destroyRequested()) continue;
            h.Text(c->name);
            h.Text(c->tag);
            const platform::Vec2 p = c->localPosition();
            h.Value(p.x);
            h.Value(p.y);
        }
    return h.Get();
}

void ApplySetup(platform::Engine& engine, const PlayRecord::Setup& s) {
    PlaySession& session = PlaySession::Of(engine);
    session.selectCharactorIndex = s.heroine;
    session.runIcon = s.icon;
    session.addScoreFlag = s.addScoreFlag;
    session.doubleScoreFlag = s.doubleScoreFlag;
    session.secondPlus = s.secondPlus;
    session.wildPlus = s.wildPlus;
    session.blokLess = s.blokLess;
    session.baseScore = s.baseScore;
    session.comboMagnification = s.comboMagnification;
    session.SELECT_STORY_INDEX = s.story;
    session.gameEventID = s.gameEventID;
    session.gameEventKind = s.gameEventKind;
    session.gameEventPlayingFlag = s.gameEventPlayingFlag;
    Happening::SetForcedKind(s.forcedHappening);
    engine.Service<PlayRecorder>().SetReplaySeed(s.seed);
}

// ---- the session ----

bool Session::Load(platform::Engine& engine, const std::string& replayPath, std::string* error) {
    if (replayPath.empty()) return true;
    auto loaded = LoadFile(replayPath, error);
    if (!loaded) return false;
    // Copied rather than moved, because the record is kept whole in loaded_ below. After a text
    // replay loaded_ stays unset, so there are no hashes to compare with.
    events_ = loaded->record.events;
    next_ = 0;
    if (loaded->setup) {
        ApplySetup(engine, loaded->record.setup);
        loaded_ = std::move(loaded->record);
    }
    return true;
}

void Session::AfterFrame(platform::Engine& engine) {
    // Between frames the counter is taken to have moved on already, so the frame that has just run
    // is one less. FrameDrawn is called while the frame is running and passes the counter as it
    // is.
    Feed(engine, engine.time().frameCount - 1);
}

void Session::FrameDrawn(platform::Engine& engine) {
    // Feeding comes first because it also sets base_, which the hashing below needs.
    Feed(engine, engine.time().frameCount);
    if (hashEvery_ == 0 && !(loaded_ && loaded_->hashEvery > 0)) return;
    const uint32_t every = hashEvery_ > 0 ? hashEvery_ : loaded_->hashEvery;
    if (base_ < 0) return;
    const int64_t sceneFrame = engine.time().frameCount - base_;
    // With an interval of 60, scene frames 59, 119, 179 and so on are hashed. hashedThrough_ keeps
    // a frame that is drawn twice from being hashed twice, and its start value of -1 turns away
    // frames before the scene's first.
    if (sceneFrame <= hashedThrough_ || (sceneFrame + 1) % every != 0) return;
    hashedThrough_ = sceneFrame;
    hashes_.push_back(StateHash());
}

void Session::Feed(platform::Engine& engine, int64_t lastFrame) {
    if (base_ < 0) {
        PuzzleManager* pm = PuzzleManager::Current();
        // Nothing is used up here, so the next call tries again.
        if (pm == nullptr || pm->sceneStartFrame() < 0) return;
        base_ = pm->sceneStartFrame();
    }
    platform::GameObject* board = Board();
    if (board == nullptr) return;
    PlayRecorder& recorder = engine.Service<PlayRecorder>();
    const int64_t sceneFrame = lastFrame - base_;
    // Takes everything due, not just this frame's events. With events at frames 4, 5, 5 and 6
    // still waiting, scene frame 5 hands over the first three and leaves the last.
    while (next_ < events_.size() && events_[next_].frame <= sceneFrame) {
        const Event& e = events_[next_++];
        // Recorded under the frame in which it is handed over, which is later than e.frame if the
        // event had to wait, and in board space as it was read.
        recorder.Add(sceneFrame, e.kind, {e.x, e.y});
        const platform::Vec2 root = board->LocalToRoot({e.x, e.y});
        engine.QueuePointer(e.kind == Kind::Down   ? platform::Engine::PointerKind::Down
                            : e.kind == Kind::Move ? platform::Engine::PointerKind::Move
                                                   : platform::Engine::PointerKind::Up,
                            root);
    }
}

void Session::Pointer(platform::Engine& engine, Kind kind, platform::Vec2 rootPos) {
    // If the scene has not started, this leaves base_ negative and a later call sets it. Unlike
    // Feed, nothing is added to the recorder here.
    if (base_ < 0)
        if (PuzzleManager* pm = PuzzleManager::Current()) base_ = pm->sceneStartFrame();
    switch (kind) {
        case Kind::Down:
            engine.PointerDown(rootPos);
            break;
        case Kind::Move:
            engine.PointerMove(rootPos);
            break;
        case Kind::Up:
            engine.PointerUp(rootPos);
            break;
    }
}

std::vector<Event> Session::recorded() const {
    return platform::Engine::HasCurrent() ? platform::Game().Service<PlayRecorder>().record().events
                                          : std::vector<Event>{};
}

std::optional<int64_t> Session::firstDivergentFrame() const {
    if (!loaded_) return std::nullopt;
    return PlayRecord::FirstDivergentFrame(*loaded_, hashes_);
}

// The two files are independent: a record that cannot be written does not stop the dump. If both
// fail, the error names the dump.
bool Session::Finish(platform::Engine& engine, std::string* error) const {
    bool ok = true;
    if (!recordPath_.empty()) {
        // Works on a copy, so adding the hashes leaves the recorder's own record as it was.
        PlayRecord::Record r = engine.Service<PlayRecorder>().record();
        if (hashEvery_ > 0) {
            r.hashEvery = hashEvery_;
            r.hashes = hashes_;
        }
        const bool text =
            recordPath_.size() >= 4 && recordPath_.compare(recordPath_.size() - 4, 4, ".txt") == 0;
        if (!platform::WriteWholeFileAtomic(recordPath_, text ? Format(r.events) : PlayRecord::Encode(r))) {
            if (error != nullptr) *error = recordPath_ + ": cannot be written";
            ok = false;
        }
    }
    if (!dumpPath_.empty() && !platform::WriteWholeFileAtomic(dumpPath_, Dump().dump(2) + "\n")) {
        if (error != nullptr) *error = dumpPath_ + ": cannot be written";
        ok = false;
    }
    return ok;
}

}  // namespace PuzzleReplay
