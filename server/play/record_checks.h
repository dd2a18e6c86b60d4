#pragma once
// The checks a play record passes before the server replays it: its size, its form (the game's own
// reader), its version, its frame range and its number of pointer events. Cheap, and safe on any
// bytes (fuzzed: fuzz/fuzz_play_record.cpp).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "puzzle/play_record.h"

namespace server {

/// A ranked play lasts a minute and its bonus seconds: a record of more frames than five minutes,
/// or of more pointer events than three a frame, is not one.
inline constexpr int64_t kMaxPlayFrames = 5 * 60 * 60;
inline constexpr size_t kMaxPlayEvents = 3 * static_cast<size_t>(kMaxPlayFrames);

/// The record, or nothing with the one-line reason it is refused.
std::optional<PlayRecord::Record> ReadCheckedRecord(std::string_view bytes, std::string* why);

/// The text that keys a play seed: the random source's starting state in hex.
std::string SeedStateKey(const std::array<uint64_t, 2>& state);

}  // namespace server
