#pragma once
// The text cipher of the save file and of the server backup: UTF-8 text, AES-256-CBC with PKCS#7
// padding under a key and IV derived by PBKDF2-HMAC-SHA1 from the build's pass phrase and salt
// (GAME_SAVE_PASSPHRASE, GAME_SAVE_SALT), Base64 text. Records written under other settings
// cannot be read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class StringEncryptor {
  public:
    static constexpr int ITERATIONS = 1000;

    /// Base64 of the encrypted UTF-8 bytes of `sourceString`. The same text always gives the same
    /// cipher text (fixed key and IV).
    static std::string Encrypt(const std::string& sourceString);
    /// The text back; nothing (with the reason in `error`) when it is not Base64, not a whole number
    /// of blocks or fails the padding check. Spaces and line breaks around the text are ignored.
    static std::optional<std::string> Decrypt(const std::string& sourceString, std::string* error = nullptr);
    /// Derives the key and readies the cipher now (at the program's start), so that the first save
    /// of a new player costs no key derivation, about a millisecond, in the middle of a frame.
    static void Prepare();
    /// Derives `keySize / 8` key bytes and then `blockSize / 8` IV bytes (sizes in bits) from one
    /// PBKDF2 stream over the pass phrase and salt text.
    static void GenerateKeyFromPassword(int keySize, std::vector<std::uint8_t>& key, int blockSize,
                                        std::vector<std::uint8_t>& iv);
};
