/*
 * Packs a play's setup, state hashes and input events into a compact binary record and reads it
 * back. Encode writes the fields one after another into a payload, deflates it and puts a short
 * header before it; Decode checks the header, inflates the payload and reads the same fields in
 * the same order, so the two must change together. Events are stored as differences from the one
 * before, which means both sides keep the same running frame and position. Base64 functions carry
 * a record as text, and FirstDivergentFrame compares recorded hashes with those of another run.
 */
#include "puzzle/play_record.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PlayRecord {
namespace {

constexpr char kMagic[4] = {'C', 'P', 'R', 'C'};
// An event's head byte holds the kind in bits 0 and 1, this flag in bit 2 and the frame step in
// bits 3 to 7: kind 1 on the grid, 5 frames on, is 5 * 8 + 1 = 41.
constexpr uint8_t kExactBit = 1u << 2;
constexpr unsigned kStepShift = 3;
// The largest value five bits hold; it says that the real step follows as a varint.
constexpr unsigned kStepEscape = 31;

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void PutVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>(static_cast<uint8_t>(v) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that small negative numbers stay short as varints too; a
// plain cast would make each of them ten bytes.
uint64_t ZigZag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

// The lowest bit is the sign: for 3, the shifted 1 is XORed with -1 (all bits set) and gives -2.
int64_t UnZigZag(uint64_t v) {
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// Written lowest byte first by shifting, so the record does not depend on the machine's byte
// order.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Stores the bit pattern, so the value comes back exactly.
void PutFloat(std::string& out, float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

// The grid step count of v, when v lies exactly on the grid and within range.
std::optional<int64_t> GridSteps(float v) {
    if (!std::isfinite(v)) return std::nullopt;
    const float scaled = v * kGridSteps;  // exact: a power of two
    // The limit keeps the step count below 2^24, up to which a float holds every whole number
    // exactly.
    if (std::fabs(scaled) > 1e7f || scaled != std::nearbyint(scaled)) return std::nullopt;
    return static_cast<int64_t>(scaled);
}

// Reads the payload: each call checks the bytes left, so that no read passes the end.
class Reader {
  public:
    // The reader only views the bytes, so their owner must outlive it. A failed read yields a
    // filler value and leaves the error set; callers may read on, but must check ok() before they
    // trust what they got.
    explicit Reader(std::string_view b) : b_(b) {}
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool atEnd() const { return at_ == b_.size(); }
    void Fail(const std::string& what) {
        // The first error stays, so the message names the cause and not a later read that failed
        // in its wake.
        if (error_.empty()) error_ = what + " (at byte " + std::to_string(at_) + ")";
    }
    uint8_t Byte(const char* what) {
        if (at_ >= b_.size()) {
            Fail(std::string("the record ends inside ") + what);
            return 0;
        }
        return static_cast<uint8_t>(b_[at_++]);
    }
    uint64_t Varint(const char* what) {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t byte = Byte(what);
            if (!ok()) return 0;
            // The tenth byte has room for just the last of the 64 bits, so anything above 1 there
            // would overflow.
            if (shift == 63 && byte > 1) break;
            v |= static_cast<uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return v;
        }
        Fail(std::string("an overlong number in ") + what);
        return 0;
    }
    // A varint that must lie in [lo, hi].
    int64_t Int(const char* what, int64_t lo, int64_t hi, bool zigzag = false) {
        // An unsigned value too large for int64_t is turned into -1, which the range check refuses
        // because the calls without zigzag have a lower bound of 0 or more.
        const uint64_t raw = Varint(what);
        if (!ok()) return 0;
        const int64_t v = zigzag ? UnZigZag(raw)
                                 : (raw > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(raw));
        if (v < lo || v > hi) {
            Fail(std::string(what) + " out of range: " + std::to_string(v));
            return 0;
        }
        return v;
    }
    uint32_t U32(const char* what) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte(what)) << (8 * i);
        return v;
    }
    float Float(const char* what) {
        const uint32_t bits = U32(what);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        // NaN has to be refused here: it would slip through later comparisons such as the one for
        // events far off the screen.
        if (!std::isfinite(f)) Fail(std::string(what) + " is not a finite number");
        return f;
    }

  private:
    std::string_view b_;
    size_t at_ = 0;
    std::string error_;
};

std::string Deflate(const std::string& raw) {
    // compressBound gives the worst case, so one call has enough room; size then holds the length
    // really used.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Inflates exactly `size` bytes from the whole of `packed`, or nothing.
std::optional<std::string> Inflate(std::string_view packed, size_t size) {
    // The full output is allocated before a byte is inflated, so the caller must bound size first,
    // as Decode does with kMaxPayload.
    std::string out(size, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // All input and all room for output are given at once, so a single call has to finish the
    // stream. A stream that holds more than size bytes does not reach its end and is refused.
    int rc = inflate(&z, Z_FINISH);
    // One byte of room beyond the stated size tells a longer stream from an exact one.
    const bool exact = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    if (!exact) return std::nullopt;
    return out;
}

}  // namespace

// Rounds to the nearest grid step; with 4 steps to a unit, 1.3 would become 1.25. Positions passed
// through here take the short form in Encode as long as they are within GridSteps' range.
float Grid(float v) {
    if (!std::isfinite(v)) return 0;
    return std::nearbyint(v * kGridSteps) / kGridSteps;
}

bool LooksBinary(std::string_view bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

// Negative values of the unsigned fields become 0, but ranges are not checked here: Decode refuses
// a record whose heroine is not 1 to 3 or whose screen sides are not 1 to 16384.
std::string Encode(const Record& r) {
    std::string p;
    const Setup& s = r.setup;
    PutVarint(p, s.seed[0]);
    PutVarint(p, s.seed[1]);
    PutVarint(p, static_cast<uint64_t>(std::max(0, s.heroine)));
    PutVarint(p, static_cast<uint64_t>(std::max(0, s.icon)));
    // One bit for each booster: addScoreFlag and wildPlus together give 1 + 8 = 9. Decode refuses
    // values above 31, so a further flag needs a change there too.
    p.push_back(static_cast<char>((s.addScoreFlag ? 1 : 0) | (s.doubleScoreFlag ? 2 : 0) |
                                  (s.secondPlus ? 4 : 0) | (s.wildPlus ? 8 : 0) | (s.blokLess ? 16 : 0)));
    PutFloat(p, s.baseScore);
    PutFloat(p, s.comboMagnification);
    PutVarint(p, static_cast<uint64_t>(std::max(0, s.story)));
    PutVarint(p, ZigZag(s.gameEventID));
    PutVarint(p, ZigZag(s.gameEventKind));
    p.push_back(s.gameEventPlayingFlag ? 1 : 0);
    PutVarint(p, static_cast<uint64_t>(std::max(0, s.forcedHappening)));
    PutVarint(p, static_cast<uint64_t>(std::max(0, s.screenWidth)));
    PutVarint(p, static_cast<uint64_t>(std::max(0, s.screenHeight)));
    PutVarint(p, static_cast<uint64_t>(std::max<int64_t>(0, r.endFrame)));
    PutVarint(p, r.hashEvery);
    PutVarint(p, r.hashes.size());
    for (uint32_t h : r.hashes) PutU32(p, h);
    PutVarint(p, r.events.size());
    int64_t frame = 0, gx = 0, gy = 0;
    for (const Event& e : r.events) {
        // Events must come in frame order. One that lies before its predecessor gets step 0 and so
        // moves to that frame: 10, 8 is read back as 10, 10.
        const int64_t step = std::max<int64_t>(0, e.frame - frame);
        frame += step;
        const auto x = GridSteps(e.x), y = GridSteps(e.y);
        // If either coordinate is off the grid, both are stored as floats, since the head byte has
        // one flag for the pair.
        const bool exact = !x || !y;
        uint8_t head = static_cast<uint8_t>(e.kind) | (exact ? kExactBit : 0);
        head |= static_cast<uint8_t>(std::min<int64_t>(step, kStepEscape) << kStepShift);
        p.push_back(static_cast<char>(head));
        // Holds the whole step, not the rest above 31. A step of exactly 31 needs it too, because
        // 31 in the head already means "read on".
        if (step >= kStepEscape) PutVarint(p, static_cast<uint64_t>(step));
        if (exact) {
            PutFloat(p, e.x);
            PutFloat(p, e.y);
        } else {
            // Just the movement since the last grid event is stored: from step 100 to 103 is 3,
            // zigzagged to 6, one byte. Events stored as floats leave gx and gy alone, here and in
            // Decode.
            PutVarint(p, ZigZag(*x - gx));
            PutVarint(p, ZigZag(*y - gy));
            gx = *x;
            gy = *y;
        }
    }
    std::string out(kMagic, 4);
    out.push_back(static_cast<char>(kVersion));
    // The size before compression, which Decode needs to allocate the output and to check the
    // stream against.
    PutVarint(out, p.size());
    out += Deflate(p);
    return out;
}

// Gives a record only when every byte was understood; otherwise nothing, with the reason in error
// if the caller passed one. Most checks merely mark the reader as failed, and the test at the end
// turns that into the result.
std::optional<Record> Decode(std::string_view bytes, std::string* error) {
    auto fail = [&](const std::string& what) -> std::optional<Record> {
        if (error != nullptr) *error = what;
        return std::nullopt;
    };
    if (!LooksBinary(bytes)) return fail("not a play record (no \"CPRC\" at its start)");
    Reader head(bytes.substr(4));
    const int version = head.Byte("the version");
    if (!head.ok()) return fail(head.error());
    // Older versions are refused as well as newer ones, so a change of the layout needs a new
    // kVersion.
    if (version != kVersion)
        return fail("play record version " + std::to_string(version) + ", this game reads version " +
                    std::to_string(kVersion));
    const int64_t size = head.Int("the payload size", 0, static_cast<int64_t>(kMaxPayload));
    if (!head.ok()) return fail(head.error());
    // The header's bytes: magic, version and the size's varint.
    size_t headerBytes = 5;
    // Counts the bytes PutVarint used for the size: 300 takes one turn of the loop and the final
    // byte, so the payload starts at 5 + 2 = 7. A size written longer than necessary would shift
    // this start.
    for (uint64_t v = static_cast<uint64_t>(size); v >= 0x80; v >>= 7) ++headerBytes;
    ++headerBytes;
    auto payload = Inflate(bytes.substr(headerBytes), static_cast<size_t>(size));
    if (!payload)
        return fail("the record's payload is not a zlib stream of " + std::to_string(size) + " bytes");

    Reader in(*payload);
    Record r;
    Setup& s = r.setup;
    s.seed[0] = in.Varint("the seed");
    s.seed[1] = in.Varint("the seed");
    if (in.ok() && s.seed[0] == 0 && s.seed[1] == 0) in.Fail("a seed of all zero bits");
    s.heroine = static_cast<int32_t>(in.Int("the heroine", 1, 3));
    s.icon = static_cast<int32_t>(in.Int("the icon", 0, 1000));
    const uint8_t boosters = in.Byte("the boosters");
    if (boosters > 31) in.Fail("unknown booster bits");
    s.addScoreFlag = (boosters & 1) != 0;
    s.doubleScoreFlag = (boosters & 2) != 0;
    s.secondPlus = (boosters & 4) != 0;
    s.wildPlus = (boosters & 8) != 0;
    s.blokLess = (boosters & 16) != 0;
    s.baseScore = in.Float("baseScore");
    s.comboMagnification = in.Float("comboMagnification");
    s.story = static_cast<int32_t>(in.Int("the story", 0, 100000));
    s.gameEventID = static_cast<int32_t>(in.Int("gameEventID", INT32_MIN, INT32_MAX, true));
    s.gameEventKind = static_cast<int32_t>(in.Int("gameEventKind", INT32_MIN, INT32_MAX, true));
    const uint8_t playing = in.Byte("gameEventPlayingFlag");
    if (playing > 1) in.Fail("gameEventPlayingFlag is not 0 or 1");
    s.gameEventPlayingFlag = playing == 1;
    s.forcedHappening = static_cast<int32_t>(in.Int("the forced happening", 0, 17));
    s.screenWidth = static_cast<int32_t>(in.Int("the screen width", 1, 16384));
    s.screenHeight = static_cast<int32_t>(in.Int("the screen height", 1, 16384));
    r.endFrame = in.Int("the end frame", 0, kMaxFrame);
    r.hashEvery = static_cast<uint32_t>(in.Int("the hash interval", 0, kMaxFrame));
    const int64_t hashCount = in.Int("the hash count", 0, kMaxFrame);
    if (in.ok() && r.hashEvery == 0 && hashCount > 0) in.Fail("hashes without an interval");
    // Hashes are added one by one without reserving hashCount, so a count larger than the payload
    // ends at the first failed read and not in a huge allocation.
    for (int64_t k = 0; k < hashCount && in.ok(); ++k) r.hashes.push_back(in.U32("a hash"));
    const int64_t count = in.Int("the event count", 0, static_cast<int64_t>(kMaxEvents));
    int64_t frame = 0, gx = 0, gy = 0;
    for (int64_t k = 0; k < count && in.ok(); ++k) {
        const uint8_t h = in.Byte("an event");
        Event e;
        const uint8_t kind = h & 3;
        // Two bits can also hold 3, which is no kind.
        if (kind > 2) in.Fail("an event of unknown kind");
        e.kind = static_cast<Kind>(kind);
        int64_t step = h >> kStepShift;
        // The lower bound refuses a short step written in the long form.
        if (step == kStepEscape) step = in.Int("a frame step", kStepEscape, kMaxFrame);
        frame += step;
        if (frame > kMaxFrame) in.Fail("an event past the last frame a record may have");
        e.frame = frame;
        if ((h & kExactBit) != 0) {
            e.x = in.Float("an event's x");
            e.y = in.Float("an event's y");
            if (std::fabs(e.x) > 1e6f || std::fabs(e.y) > 1e6f) in.Fail("an event far off the screen");
        } else {
            const int64_t limit = static_cast<int64_t>(1e6f * kGridSteps);
            // A single step may be twice the limit, because an event can jump from one edge of the
            // allowed range to the other; the sum is then checked on its own.
            gx += in.Int("an event's x step", -2 * limit, 2 * limit, true);
            gy += in.Int("an event's y step", -2 * limit, 2 * limit, true);
            if (gx < -limit || gx > limit || gy < -limit || gy > limit)
                in.Fail("an event far off the screen");
            e.x = static_cast<float>(gx) / kGridSteps;
            e.y = static_cast<float>(gy) / kGridSteps;
        }
        if (in.ok()) r.events.push_back(e);
    }
    // Leftover bytes mean that the counts and the contents disagree.
    if (in.ok() && !in.atEnd()) in.Fail("bytes after the last event");
    if (!in.ok()) return fail(in.error());
    return r;
}

// Three bytes become four letters, and a short last group is filled up with "=": the single byte
// "M" gives "TQ==".
std::string ToBase64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kAlphabet[v & 63] : '=');
    }
    return out;
}

// Accepts just what ToBase64 writes: spaces and line breaks are refused, while empty text gives an
// empty result. "TQ==" is read as "M", but "TR==" is refused, since R (17) has a leftover bit set.
std::optional<std::string> FromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            // Padding may stand only in the last two places of the last group; elsewhere "=" falls
            // through to value() and is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // a letter after padding
            v[k] = value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const uint32_t n = static_cast<uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
        // NOTE: the bits the padding leaves over must be zero, so that one record has one text.
        if ((pad == 1 && (v[2] & 3) != 0) || (pad == 2 && (v[1] & 15) != 0)) return std::nullopt;
    }
    return out;
}

// Hash k belongs to the last frame of its interval: with hashEvery 60, k = 0 is frame 59 and k = 2
// is frame 179. Only the hashes both runs have are compared, so a run that merely stopped earlier
// gives no frame.
std::optional<int64_t> FirstDivergentFrame(const Record& expected, const std::vector<uint32_t>& got) {
    const size_t n = std::min(expected.hashes.size(), got.size());
    for (size_t k = 0; k < n; ++k)
        if (expected.hashes[k] != got[k])
            return static_cast<int64_t>(k + 1) * static_cast<int64_t>(expected.hashEvery) - 1;
    return std::nullopt;
}

}  // namespace PlayRecord
