#pragma once
// Writer and reader of the binary object stream (MS-NRBF) that carries an integer-to-boolean map
// inside the saved record. The writer produces what the standard writer of the format produces for
// such a map built by adding its pairs in key order; the reader accepts any well-formed message
// whose root object has the map's members, and refuses everything else without reading past the
// input.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nrbf {

using IntBoolMap = std::map<std::int32_t, bool>;

/// The message for `map`, from the header to the message-end record. Pairs are written in key
/// order; "Version" is the number of pairs and "HashSize" the bucket count that adding them one by
/// one to an empty map gives.
std::vector<std::uint8_t> WriteIntBoolMap(const IntBoolMap& map);

/// The writer's whole stream buffer: the message followed by zero bytes up to the buffer's
/// capacity (256 bytes, doubled as often as needed). This is what the saved record encodes.
std::vector<std::uint8_t> WriteIntBoolMapBuffer(const IntBoolMap& map);

/// Reads one message: header, records up to the message-end record (bytes after it are ignored),
/// then rebuilds the map from the root object's "KeyValuePairs" (absent for an empty map).
/// Nothing, with the reason in `error`, for malformed or truncated input.
std::optional<IntBoolMap> ReadIntBoolMap(std::span<const std::uint8_t> data, std::string* error = nullptr);

/// Bucket count after `count` additions to an empty map (0, 3, 7, 17, 37, 89, ...).
std::int32_t HashSizeForCount(std::int32_t count);

}  // namespace nrbf
