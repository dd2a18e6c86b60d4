/*
 * Converts bytes to and from Base64 and hex text, derives keys, encrypts, decrypts and hashes
 * through OpenSSL, and repairs malformed UTF-8. The functions are independent of each other apart
 * from small shared helpers, and the key derivation alone keeps state between calls: its latest
 * result, behind a mutex. Refused input is reported in the return value: decoding and decryption
 * give an empty optional, some with a reason text, while encryption gives an empty buffer.
 */
#include "platform/crypto.h"

#include <mutex>
#include <string>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet. '=' gives -1 like any foreign character, so the decoder has to recognise
// padding before it calls this.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// T appears only in the return type, so callers must name it, as in Fail<Bytes>. A null `error`
// means the caller wants no reason; successful calls leave the string untouched.
template <typename T>
std::optional<T> Fail(std::string* error, const char* why) {
    if (error != nullptr) *error = why;
    return std::nullopt;
}

// Lets unique_ptr release the OpenSSL context on every return path, including the early error
// returns.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes become one 24-bit number that is cut into four 6-bit indexes, highest first.
        // "Man" is 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // 0, 1 or 2 bytes remain. The missing low bits are taken as zero and '=' fills the group to
    // four characters: "M" gives 19, 16 and so "TQ==".
    std::size_t rest = data.size() - i;
    if (rest == 1) {
        std::uint32_t v = data[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Base64Encode(std::string_view data) {
    return Base64Encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::optional<Bytes> Base64Decode(std::string_view text, std::string* error) {
    if (text.size() % 4 != 0) return Fail<Bytes>(error, "Base64 length is not a multiple of 4");
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            // Padding counts only in the last two places of the final group. Anywhere else '='
            // falls through to the checks below and is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return Fail<Bytes>(error, "Base64 padding in the middle");
            v[k] = Base64Value(c);
            if (v[k] < 0) return Fail<Bytes>(error, "character outside the Base64 alphabet");
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        // Each output has one accepted spelling: bits that no output byte receives must be zero.
        // "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused, though its first
        // byte is the same.
        if (pad == 2 && (n & 0xFFFF) != 0) return Fail<Bytes>(error, "Base64 unused bits are not zero");
        if (pad == 1 && (n & 0xFF) != 0) return Fail<Bytes>(error, "Base64 unused bits are not zero");
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

Bytes Pbkdf2HmacSha1(std::string_view password, std::string_view salt, int iterations, std::size_t length) {
    // NOTE: the save file derives the same key at every save; the last derivation is kept so that
    // a save in the middle of a play costs no thousand rounds of HMAC.
    struct Last {
        std::string password, salt;
        // A count no real request uses, so the entry does not match before the first derivation.
        int iterations = -1;
        Bytes out;
    };
    static std::mutex mutex;
    static Last last;
    {
        // This lock ends with its block, so the slow derivation runs unlocked and the second lock
        // below does not deadlock on the same mutex. Two threads that miss together both derive,
        // and the later one to finish is kept.
        std::lock_guard lock(mutex);
        if (last.iterations == iterations && last.out.size() == length && last.password == password &&
            last.salt == salt)
            return last.out;
    }
    Bytes out(length);
    PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                           iterations, static_cast<int>(length), out.data());
    std::lock_guard lock(mutex);
    last = Last{std::string(password), std::string(salt), iterations, out};
    return out;
}

Bytes Aes256CbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                       std::span<const std::uint8_t> plain) {
    // An empty result can only mean failure, because padding makes even an empty plain text one
    // 16-byte block.
    if (key.size() != 32 || iv.size() != 16) return {};
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so this is always enough. For 20 bytes, the update writes 16 and
    // the final call 16, and the 36-byte buffer is trimmed to 32.
    Bytes out(plain.size() + 16);
    int len1 = 0;
    int len2 = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &len1, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + len1, &len2) != 1) {
        return {};
    }
    out.resize(static_cast<std::size_t>(len1 + len2));
    return out;
}

std::optional<Bytes> Aes256CbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                      std::span<const std::uint8_t> cipher, std::string* error) {
    if (key.size() != 32 || iv.size() != 16) return Fail<Bytes>(error, "wrong key or IV size");
    if (cipher.empty() || cipher.size() % 16 != 0)
        return Fail<Bytes>(error, "cipher text is not a whole number of AES blocks");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return Fail<Bytes>(error, "no cipher context");
    // OpenSSL's update call may need up to one block more room than its input.
    Bytes out(cipher.size() + 16);
    int len1 = 0;
    int len2 = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out.data(), &len1, cipher.data(), static_cast<int>(cipher.size())) !=
            1) {
        return Fail<Bytes>(error, "decryption failed");
    }
    // The update holds back the last block until its padding can be checked here. Passing shows
    // only that the padding is well formed, not that the key was the right one.
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + len1, &len2) != 1)
        return Fail<Bytes>(error, "padding is invalid (wrong key or damaged text)");
    out.resize(static_cast<std::size_t>(len1 + len2));
    return out;
}

Bytes Sha256(std::span<const std::uint8_t> data) {
    Bytes out(SHA256_DIGEST_LENGTH);
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
    out.resize(len);
    return out;
}

std::string Sha256Hex(std::string_view data) {
    return ToHex(Sha256(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
}

std::string ToHex(std::span<const std::uint8_t> data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Accepts both letter cases, and empty text gives an empty buffer, not a failure. "4f" becomes 4 *
// 16 + 15 = 79.
std::optional<Bytes> FromHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]);
        int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string SanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Well-formed sequences (Unicode table 3-7): lead byte, count of continuation bytes and the
        // allowed range of the first continuation byte.
        int more = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // The narrowed ranges shut out overlong forms (after E0 and F0), surrogates (after ED)
            // and values above U+10FFFF (after F4).
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so each is
            // replaced by its own U+FFFD.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < more; ++k, ++j) {
            unsigned char lower = k == 0 ? lo : 0x80;
            unsigned char upper = k == 0 ? hi : 0xBF;
            if (j >= n || s[j] < lower || s[j] > upper) {
                ok = false;
                break;
            }
        }
        if (ok) {
            out.append(text.substr(i, j - i));
        } else {
            out += "\xEF\xBF\xBD";  // one replacement for the maximal ill-formed prefix
        }
        // After a failure, j is at the byte that did not fit, which is then examined as a new
        // lead. E2 82 41 gives one U+FFFD and then "A", so valid text after a broken sequence
        // survives.
        i = j;
    }
    return out;
}

}  // namespace platform
