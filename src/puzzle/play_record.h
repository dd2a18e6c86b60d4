#pragma once
// The record of one play: everything that decides it, so that anyone can play it again and reach
// the same score. It holds a format version, the seed of the random source, the play's setup (the
// heroine, the equipped icon, the boosters, the base values, the story beside the board, the
// running event, the screen the play was laid out on) and the pointer events, and may carry a
// state hash every N frames so that a replay that goes another way names its first divergent frame.
//
// Pointer events are in the board's local space (as in the text replays), at the puzzle scene's
// frames (0 = its first; an event of frame f reaches the game at the start of frame f + 1). The
// game snaps live input to a grid of 1/8 of a canvas unit (Grid()), which the record keeps in two
// bytes or so an event; any other position is kept exactly as its float.
//
// On the wire (the ranking entry's form field "playRecord", the value of kFormField) the record is
// base64 (standard alphabet, with padding) of its binary form:
//
//   "CPRC"            magic, 4 bytes
//   version           1 byte (kVersion)
//   payload size      varint: bytes of the payload once inflated (at most kMaxPayload)
//   payload           zlib stream (deflate) of:
//     seed            two varints (u64): the random source's state as the play starts
//     heroine, icon   varints
//     boosters        1 byte: bit 0 addScoreFlag, 1 doubleScoreFlag, 2 secondPlus, 3 wildPlus,
//                     4 blokLess
//     baseScore, comboMagnification   float32 each, little-endian IEEE bits
//     story           varint (SELECT_STORY_INDEX)
//     gameEventID, gameEventKind      zigzag varints; gameEventPlayingFlag 1 byte
//     forcedHappening varint (0: drawn as usual; 1 to 17: every happening is that kind)
//     screen          varints: pixel width, pixel height
//     endFrame        varint: the scene frame in which the play ended (0: not known)
//     hashEvery       varint N (0: no hashes); hash count varint; hashes uint32 little-endian,
//                     hash k (from 0) taken in the drawing phase of scene frame (k + 1) * N - 1
//     event count     varint
//     events          each: 1 byte = kind (bits 0-1: down, move, up) | exact (bit 2) |
//                     frame step (bits 3-7: frames since the previous event, 31 = a varint of the
//                     step follows); then exact: x, y float32; else x, y as zigzag varints of
//                     grid steps from the previous grid event's position (the first from 0, 0)
//
// Varints are unsigned LEB128 (7 bits a byte, low first, at most 10 bytes). Readers refuse a
// record with another magic or version, a payload over kMaxPayload, bytes left over, or values out
// of their ranges; they never read past their input.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PlayRecord {

inline constexpr int kVersion = 1;
/// The form field of a ranking entry that carries the record (base64).
inline constexpr const char* kFormField = "playRecord";
/// Limits a reader holds a record to (a 60-second play is a few kilobytes).
inline constexpr size_t kMaxPayload = 1 << 20;
inline constexpr size_t kMaxEvents = 100000;
inline constexpr int64_t kMaxFrame = 60 * 60 * 60;  // an hour of frames
/// Grid steps per canvas unit of live input.
inline constexpr float kGridSteps = 8.0f;

enum class Kind : uint8_t { Down = 0, Move = 1, Up = 2 };

struct Event {
    int64_t frame = 0;
    Kind kind = Kind::Down;
    float x = 0, y = 0;
    bool operator==(const Event&) const = default;
};

/// What decides a play besides the pointer.
struct Setup {
    /// The random source's state as the play starts (RandomSource::State; Seed(n) leaves the
    /// state of seed n).
    std::array<uint64_t, 2> seed{};
    int32_t heroine = 1;  // selectCharactorIndex, 1 to 3
    int32_t icon = 0;     // the equipped icon (0: none)
    bool addScoreFlag = false, doubleScoreFlag = false, secondPlus = false, wildPlus = false,
         blokLess = false;
    float baseScore = 100;
    float comboMagnification = 1.1f;
    int32_t story = 0;  // SELECT_STORY_INDEX
    int32_t gameEventID = 0, gameEventKind = 0;
    bool gameEventPlayingFlag = false;
    int32_t forcedHappening = 0;
    int32_t screenWidth = 540, screenHeight = 960;
    bool operator==(const Setup&) const = default;
};

struct Record {
    int version = kVersion;
    Setup setup;
    int64_t endFrame = 0;
    uint32_t hashEvery = 0;
    std::vector<uint32_t> hashes;
    std::vector<Event> events;
    bool operator==(const Record&) const = default;
};

/// The binary form (see above).
std::string Encode(const Record& r);
/// Reads the binary form; nothing, with the reason in `error`, when it is not a valid record.
std::optional<Record> Decode(std::string_view bytes, std::string* error = nullptr);
/// True when the bytes start as a binary record does (the magic).
bool LooksBinary(std::string_view bytes);

/// Standard base64 with padding, and its strict reader (no spaces, no other alphabet).
std::string ToBase64(std::string_view bytes);
std::optional<std::string> FromBase64(std::string_view text);

/// A position on the grid of live input: the nearest multiple of 1/kGridSteps.
float Grid(float v);

/// The first hash k at which two hash lists differ, as the scene frame after which it was
/// taken, or nothing when they agree as far as both go.
std::optional<int64_t> FirstDivergentFrame(const Record& expected, const std::vector<uint32_t>& got);

}  // namespace PlayRecord
