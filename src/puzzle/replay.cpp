/*
 * Turns replay text into pointer events, plays them into the engine at the right scene frames, and
 * writes what was played and how the play ended. A Session loads events through Parse, Feed hands
 * over those that are due, and both fed and live events end up in one recorded list. That list
 * goes out through Format in the form Parse reads, so a recording can be played again. Frames are
 * counted from the puzzle scene's start frame, which is latched once in base_; positions are
 * stored in board space and converted on the way in and out.
 */
#include "puzzle/replay.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/files.h"
#include "puzzle/puzzle_manager.h"
#include "puzzle/puzzle_vanishing.h"

namespace PuzzleReplay {
namespace {

// Without a format argument, to_chars picks the shortest digits that read back to the same float,
// which is what makes a recorded position survive a round trip.
std::string FloatText(float v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : "0";
}

// A float as the JSON number that prints as its shortest text (0.1f -> 0.1, not 0.10000000149).
double JsonFloat(float v) {
    // JSON has no NaN or infinity, so both become 0.
    if (!std::isfinite(v)) return 0;
    return std::strtod(FloatText(v).c_str(), nullptr);
}

// These words must stay the ones Parse compares against, or a recorded file could not be loaded.
// The last return only serves a value outside the enum.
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

// Splitting on whitespace drops tabs, repeated spaces and a trailing carriage return, and gives no
// words for a blank line.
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

}  // namespace

std::optional<std::vector<Event>> Parse(const std::string& text, const std::string& fileName,
                                        std::string* error) {
    // Text without any event line yields an empty list, which is a success and differs from
    // nullopt.
    std::vector<Event> out;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // lineNo is captured by reference, so the message names the line being read when the failure
    // happens. The caller may pass a null error.
    auto fail = [&](const std::string& what) -> std::optional<std::vector<Event>> {
        if (error != nullptr) *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // The comment goes before the words are counted, so "12 down 3 4 # start" still has four
        // fields.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        auto w = Words(line);
        if (w.empty()) continue;
        if (w.size() != 4)
            return fail("expected \"FRAME down|move|up X Y\", found " + std::to_string(w.size()) + " fields");
        Event e;
        {
            // The end pointer must reach the end of the word, otherwise "12x" would pass as 12. A
            // minus sign does parse, hence the separate test for negative frames.
            auto [p, ec] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), e.frame);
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
            // from_chars accepts "inf" and "nan" for floats, so finiteness is tested separately.
            // The bound is inclusive: 1e6 passes on either side of zero.
            if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || std::fabs(v) > 1e6f)
                return fail(std::string(i == 0 ? "X" : "Y") + " is not a position: \"" + s + "\"");
            (i == 0 ? e.x : e.y) = v;
        }
        // Equal frames are allowed and keep their file order, as a down and an up may share a
        // frame. Feed stops at the first event that is not yet due, so it depends on frames never
        // going back.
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

// The heading starts with "#", so Parse skips it; an empty list gives just the heading and reads
// back as an empty list.
std::string Format(const std::vector<Event>& events) {
    std::string out = "# puzzle replay: FRAME down|move|up X Y (board-local)\n";
    for (const Event& e : events) out += FormatLine(e) + "\n";
    return out;
}

// ordered_json keeps keys in the order they are set, so two dumps can be compared line by line.
// Static figures are written even without a manager; those held by the manager become null then,
// with their keys kept.
nlohmann::ordered_json Dump() {
    nlohmann::ordered_json j;
    PuzzleManager* pm = PuzzleManager::Current();
    j["score"] = PuzzleManager::score;
    j["addScore"] = PuzzleManager::addScore;
    j["maxCombo"] = PuzzleManager::maxCombo;
    j["clearPiece"] = PuzzleManager::clearPiece;
    j["bomUseCount"] = PuzzleManager::bomUseCount;
    j["blockerVanishCount"] = PuzzleManager::blockerVanishCount;
    j["tikectCount"] = pm != nullptr ? nlohmann::ordered_json(pm->tikectCount) : nlohmann::ordered_json();
    j["nowSeconds"] =
        pm != nullptr ? nlohmann::ordered_json(JsonFloat(pm->nowSeconds)) : nlohmann::ordered_json();
    j["seconds"] = pm != nullptr ? nlohmann::ordered_json(JsonFloat(pm->seconds)) : nlohmann::ordered_json();
    j["heart"] = pm != nullptr ? nlohmann::ordered_json(JsonFloat(pm->heart)) : nlohmann::ordered_json();
    j["_FillAmount"] = pm != nullptr && pm->heartMaterial
                           ? nlohmann::ordered_json(JsonFloat(pm->heartMaterial->GetFloat("_FillAmount")))
                           : nlohmann::ordered_json();
    j["startFlag"] = PuzzleManager::startFlag;
    j["finishFlag"] = PuzzleManager::finishFlag;
    j["pieceChain"] = PuzzleVanishing::pieceChain;
    j["formBonus"] = JsonFloat(PuzzleManager::formBonus);
    nlohmann::ordered_json board = nlohmann::ordered_json::array();
    if (platform::GameObject* b = Board())
        for (const auto& c : b->children()) {
            // A child marked for destruction can still be in the list, and would otherwise show up
            // as a piece on the board.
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

// Events are replaced only after the whole text has parsed, so a failed load leaves the earlier
// ones in place. Success rewinds to the first event.
bool Session::Load(const std::string& replayPath, std::string* error) {
    if (replayPath.empty()) return true;
    auto text = platform::ReadWholeFile(replayPath);
    if (!text) {
        if (error != nullptr) *error = replayPath + ": cannot be read";
        return false;
    }
    auto events = Parse(*text, replayPath, error);
    if (!events) return false;
    events_ = std::move(*events);
    next_ = 0;
    return true;
}

void Session::Send(platform::Engine& engine, Kind kind, platform::Vec2 rootPos) {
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

// Between frames the counter already stands at the coming frame, so the one that has just run is
// one lower. In FrameDrawn the frame is still running and the counter is used as it is.
void Session::AfterFrame(platform::Engine& engine) {
    Feed(engine, engine.time().frameCount - 1);
}

void Session::FrameDrawn(platform::Engine& engine) {
    Feed(engine, engine.time().frameCount);
}

// Hands over the events due up to lastFrame. While the scene has not started or there is no board,
// it returns without consuming any, so they wait for a later call.
void Session::Feed(platform::Engine& engine, int64_t lastFrame) {
    if (base_ < 0) {
        PuzzleManager* pm = PuzzleManager::Current();
        if (pm == nullptr || pm->sceneStartFrame() < 0) return;
        base_ = pm->sceneStartFrame();
    }
    platform::GameObject* board = Board();
    if (board == nullptr) return;
    const int64_t sceneFrame = lastFrame - base_;
    // Comparing with <= lets events catch up after frames in which nothing could be sent. With
    // events at 3, 3 and 7 and scene frame 5, the first two go out in order and the third stays.
    while (next_ < events_.size() && events_[next_].frame <= sceneFrame) {
        const Event& e = events_[next_++];
        // The record takes the frame of the actual handover, not the one the replay asked for, so
        // a late event is recorded as late.
        recorded_.push_back({sceneFrame, e.kind, e.x, e.y});
        Send(engine, e.kind, board->LocalToRoot({e.x, e.y}));
    }
}

void Session::Pointer(platform::Engine& engine, Kind kind, platform::Vec2 rootPos) {
    // Recording comes first so that the board-local position is taken before the engine reacts to
    // the event.
    Record(engine, kind, rootPos);
    Send(engine, kind, rootPos);
}

// Without a board or a started scene the event is left out of the record, since it has no board
// position or scene frame; Pointer still sends it to the engine.
void Session::Record(platform::Engine& engine, Kind kind, platform::Vec2 rootPos) {
    platform::GameObject* board = Board();
    if (base_ < 0)
        if (PuzzleManager* pm = PuzzleManager::Current()) base_ = pm->sceneStartFrame();
    if (board != nullptr && base_ >= 0) {
        const platform::Vec2 local = board->RootToLocal(rootPos);
        // Same count as in AfterFrame: with base_ 100 and the counter at 106, the event belongs to
        // scene frame 5 and is replayed at the same point.
        recorded_.push_back({engine.time().frameCount - 1 - base_, kind, local.x, local.y});
    }
}

// Both files are attempted even if the first fails; when both fail, error holds the dump's reason.
// Dump reads the live state here, so the call belongs before the puzzle scene is torn down.
bool Session::Finish(std::string* error) const {
    bool ok = true;
    if (!recordPath_.empty() && !platform::WriteWholeFileAtomic(recordPath_, Format(recorded_))) {
        if (error != nullptr) *error = recordPath_ + ": cannot be written";
        ok = false;
    }
    if (!dumpPath_.empty() && !platform::WriteWholeFileAtomic(dumpPath_, Dump().dump(2) + "\n")) {
        if (error != nullptr) *error = dumpPath_ + ": cannot be written";
        ok = false;
    }
    return ok;
}

}  // namespace PuzzleReplay
