/*
 * Converts text to and from the Base64 form of its AES-256-CBC ciphertext. Encrypt and Decrypt
 * each derive the key and IV anew from the build's passphrase and salt, so the stored text carries
 * only ciphertext. Changing either define, or the iteration count, leaves existing saves
 * undecryptable.
 */
#include "record/string_encryptor.h"

#include <string_view>

#include "platform/crypto.h"

#ifndef GAME_SAVE_PASSPHRASE
#error "GAME_SAVE_PASSPHRASE must be defined by the build"
#endif
#ifndef GAME_SAVE_SALT
#error "GAME_SAVE_SALT must be defined by the build"
#endif

namespace {

constexpr int KEY_BITS = 256;
constexpr int BLOCK_BITS = 128;

// Borrows the characters without copying them; the text must outlive the span.
std::span<const std::uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Cuts one derived stream in two: the key comes first and the IV is the remainder. Sizes are in
// bits, so 256 and 128 give 48 bytes, 0 to 31 for the key and 32 to 47 for the IV.
void StringEncryptor::GenerateKeyFromPassword(int keySize, std::vector<std::uint8_t>& key, int blockSize,
                                              std::vector<std::uint8_t>& iv) {
    const auto keyBytes = static_cast<std::size_t>(keySize / 8);
    const auto ivBytes = static_cast<std::size_t>(blockSize / 8);
    const platform::Bytes stream =
        platform::Pbkdf2HmacSha1(GAME_SAVE_PASSPHRASE, GAME_SAVE_SALT, ITERATIONS, keyBytes + ivBytes);
    key.assign(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keyBytes));
    iv.assign(stream.begin() + static_cast<std::ptrdiff_t>(keyBytes), stream.end());
}

void StringEncryptor::Prepare() {
    // NOTE: the derivation is kept (platform::Pbkdf2HmacSha1), and a first encryption loads the
    // cipher's implementation, which is another few hundred microseconds the first time.
    Encrypt(std::string());
}

std::string StringEncryptor::Encrypt(const std::string& sourceString) {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> iv;
    GenerateKeyFromPassword(KEY_BITS, key, BLOCK_BITS, iv);
    const std::string utf8 = platform::SanitizeUtf8(sourceString);
    return platform::Base64Encode(platform::Aes256CbcEncrypt(key, iv, AsBytes(utf8)));
}

std::optional<std::string> StringEncryptor::Decrypt(const std::string& sourceString, std::string* error) {
    // NOTE: a save file edited by hand or written by the inspector may end with a line break.
    std::string_view text = sourceString;
    // Only the two ends are trimmed; whitespace inside the text is left for Base64Decode to judge.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    auto cipher = platform::Base64Decode(text, error);
    if (!cipher) return std::nullopt;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> iv;
    GenerateKeyFromPassword(KEY_BITS, key, BLOCK_BITS, iv);
    auto plain = platform::Aes256CbcDecrypt(key, iv, *cipher, error);
    if (!plain) return std::nullopt;
    // The decrypted bytes may not have come from Encrypt, so they are sanitised here too before
    // callers treat them as UTF-8.
    return platform::SanitizeUtf8(
        std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
}
