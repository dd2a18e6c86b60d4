#pragma once
// Cryptography and encodings used by the saved record and the server backup: Base64, AES-256-CBC
// with PKCS#7 padding, PBKDF2-HMAC-SHA1, SHA-256 and UTF-8 clean-up. OpenSSL does the work.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

/// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string Base64Encode(std::span<const std::uint8_t> data);
std::string Base64Encode(std::string_view data);
/// Strict Base64 decoding: the length must be a multiple of 4, only the standard alphabet, padding
/// only at the end and unused bits zero. Anything else gives nothing (and a reason in `error`).
std::optional<Bytes> Base64Decode(std::string_view text, std::string* error = nullptr);

/// PBKDF2 (RFC 2898) with HMAC-SHA1: `length` bytes of the derived stream.
Bytes Pbkdf2HmacSha1(std::string_view password, std::string_view salt, int iterations, std::size_t length);

/// AES-256-CBC with PKCS#7 padding. `key` must be 32 bytes and `iv` 16 bytes.
Bytes Aes256CbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                       std::span<const std::uint8_t> plain);
/// Decrypts; nothing when the key or IV size is wrong, the length is not a whole number of blocks,
/// or the padding check fails (the usual sign of a wrong key or damaged text).
std::optional<Bytes> Aes256CbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                      std::span<const std::uint8_t> cipher, std::string* error = nullptr);

/// SHA-256 digest (32 bytes) and its lower-case hexadecimal text.
Bytes Sha256(std::span<const std::uint8_t> data);
std::string Sha256Hex(std::string_view data);

/// Lower-case hexadecimal text of bytes, and back (nothing on odd length or a non-hex digit).
std::string ToHex(std::span<const std::uint8_t> data);
std::optional<Bytes> FromHex(std::string_view text);

/// Replaces every ill-formed UTF-8 sequence by U+FFFD, as a UTF-8 decoder that does not fail would.
std::string SanitizeUtf8(std::string_view text);

}  // namespace platform
