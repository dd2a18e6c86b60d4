/*
 * Checks run from cheapest to dearest and stop at the first that fails: size and form before the
 * decode, then the decoded fields. A separate helper turns two 64-bit words into a fixed-width
 * text key.
 */
#include "server/play/record_checks.h"

#include <cstdio>

#include "server/verifier.h"

namespace server {

std::string SeedStateKey(const std::array<uint64_t, 2>& state) {
    // Two words of 16 hex digits and the closing zero byte make 33. Zero padding keeps the words
    // apart: {1, 2} gives fifteen zeros, 1, fifteen zeros, 2.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(state[0]),
                  static_cast<unsigned long long>(state[1]));
    return text;
}

std::optional<PlayRecord::Record> ReadCheckedRecord(std::string_view bytes, std::string* why) {
    // Writes through `why` unconditionally, so it must not be null; an accepted record leaves it
    // untouched.
    auto refuse = [&](std::string reason) {
        *why = std::move(reason);
        return std::nullopt;
    };
    if (bytes.size() > kMaxRecordBytes)
        return refuse("the record is " + std::to_string(bytes.size()) + " bytes, more than " +
                      std::to_string(kMaxRecordBytes));
    if (!PlayRecord::LooksBinary(bytes)) return refuse("not a play record");
    std::string error;
    std::optional<PlayRecord::Record> r = PlayRecord::Decode(bytes, &error);
    if (!r) return refuse(error.empty() ? "not a play record" : error);
    if (r->version != PlayRecord::kVersion)
        return refuse("record version " + std::to_string(r->version) + ", this server reads " +
                      std::to_string(PlayRecord::kVersion));
    if (r->endFrame <= 0 || r->endFrame > kMaxPlayFrames)
        return refuse("the play's end at frame " + std::to_string(r->endFrame) + " is outside 1 to " +
                      std::to_string(kMaxPlayFrames));
    if (r->events.size() > kMaxPlayEvents)
        return refuse(std::to_string(r->events.size()) + " pointer events, more than a play can hold");
    // Looking at the last event alone covers the others only while events are in frame order.
    if (!r->events.empty() && r->events.back().frame > r->endFrame)
        return refuse("a pointer event after the play's end");
    if (r->setup.heroine < 1 || r->setup.heroine > 3)
        return refuse("heroine " + std::to_string(r->setup.heroine) + " is not 1 to 3");
    return r;
}

}  // namespace server
