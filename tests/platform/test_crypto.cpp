/*
 * Checks key derivation, AES-256-CBC, Base64, UTF-8 repair and SHA-256 against fixed answers.
 * Derivation and cipher take theirs from JSON vector files, while the other tests carry their
 * cases in tables or literals. The cipher test ties the parts together: a pass phrase and salt
 * give 48 bytes, which split into the key and iv that encrypt each text, and the result is
 * compared as Base64 and decrypted again. Malformed input is expected to come back as an empty
 * optional, with a reason where the test asks for one.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "support/vectors.h"

namespace {

using platform::Bytes;

using test::LoadVectorFile;

// Text that is not valid hex becomes an empty value instead of stopping the test, so a damaged
// vector shows up as a failed comparison or a refused key.
Bytes Hex(const std::string& hex) {
    return platform::FromHex(hex).value_or(Bytes{});
}

// Copies byte for byte without any conversion of the text. A plain C string passed here ends at
// its first zero byte.
Bytes AsBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(Crypto, Pbkdf2MatchesTheVectors) {
    const auto v = LoadVectorFile("pbkdf2.json");
    // Ends the test with the file's name if the vectors didn't load, before any field is read from
    // them.
    ASSERT_TRUE(v.contains("derived_hex")) << "pbkdf2.json";
    const int iterations = v["iterations"];
    EXPECT_EQ(platform::ToHex(platform::Pbkdf2HmacSha1(v["pass_phrase"].get<std::string>(),
                                                       v["salt_text"].get<std::string>(), iterations, 48)),
              v["derived_hex"].get<std::string>())
        << "default pass phrase";
    EXPECT_EQ(platform::ToHex(platform::Pbkdf2HmacSha1(v["other_pass_phrase"].get<std::string>(),
                                                       v["salt_text"].get<std::string>(), iterations, 48)),
              v["other_derived_hex"].get<std::string>())
        << "other pass phrase";
    // The kept last derivation answers only the very same question.
    const std::string pass = v["pass_phrase"], other = v["other_pass_phrase"], salt = v["salt_text"];
    // The rounds mix repeated questions with ones that differ in a single argument, so a kept
    // answer returned for the wrong length, iteration count, salt or pass phrase would fail. Going
    // round three times asks each question again after the others have taken its place.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(platform::ToHex(platform::Pbkdf2HmacSha1(pass, salt, iterations, 48)),
                  v["derived_hex"].get<std::string>())
            << "round " << round;
        EXPECT_EQ(platform::ToHex(platform::Pbkdf2HmacSha1(pass, salt, iterations, 48)),
                  v["derived_hex"].get<std::string>())
            << "again, round " << round;
        // A shorter request gives the beginning of the longer one: 32 bytes are the first 64 hex
        // digits of the 48.
        EXPECT_EQ(platform::ToHex(platform::Pbkdf2HmacSha1(pass, salt, iterations, 32)),
                  v["derived_hex"].get<std::string>().substr(0, 64))
            << "a shorter stream, round " << round;
        // The two calls may run in either order, and the answers must differ whichever came last
        // before them.
        EXPECT_NE(platform::Pbkdf2HmacSha1(pass, salt, iterations + 1, 48),
                  platform::Pbkdf2HmacSha1(pass, salt, iterations, 48))
            << "other iterations, round " << round;
        EXPECT_NE(platform::Pbkdf2HmacSha1(pass, salt + "x", iterations, 48),
                  platform::Pbkdf2HmacSha1(pass, salt, iterations, 48))
            << "other salt, round " << round;
        // Ending on the other pass phrase means that the next round's first question is not a
        // repeat of the last one.
        EXPECT_EQ(platform::ToHex(platform::Pbkdf2HmacSha1(other, salt, iterations, 48)),
                  v["other_derived_hex"].get<std::string>())
            << "other pass phrase, round " << round;
    }
}

TEST(Crypto, AesMatchesEveryCipherVector) {
    const auto v = LoadVectorFile("cipher.json");
    ASSERT_TRUE(v.contains("vectors")) << "cipher.json";
    const Bytes key = Hex(v["key_hex"]);
    const Bytes iv = Hex(v["iv_hex"]);
    // One derivation supplies both secrets: bytes 0 to 31 are the key and 32 to 47 the iv. Two
    // separate derivations would both start at byte 0 and give an iv equal to the start of the
    // key.
    const Bytes derived =
        platform::Pbkdf2HmacSha1(v["pass_phrase"].get<std::string>(), v["salt_text"].get<std::string>(),
                                 v["iterations"].get<int>(), 48);
    EXPECT_EQ(Bytes(derived.begin(), derived.begin() + 32), key) << "key = first 32 derived bytes";
    EXPECT_EQ(Bytes(derived.begin() + 32, derived.end()), iv) << "iv = next 16 derived bytes";
    for (const auto& c : v["vectors"]) {
        const std::string label = c["label"];
        const Bytes plain = Hex(c["plaintext_utf8_hex"]);
        // Tests the vector file itself: its hex and its readable text must be the same bytes, or
        // the cipher would be checked against the wrong input.
        EXPECT_EQ(plain, AsBytes(c["plaintext"].get<std::string>())) << label << ": UTF-8 bytes of the text";
        const Bytes cipher = platform::Aes256CbcEncrypt(key, iv, plain);
        EXPECT_EQ(cipher.size(), c["ciphertext_len"].get<std::size_t>()) << label;
        EXPECT_EQ(platform::Base64Encode(cipher), c["ciphertext_b64"].get<std::string>()) << label;
        auto back = platform::Aes256CbcDecrypt(key, iv, cipher);
        // The optional is read on the next line, so an empty one has to stop the test here.
        ASSERT_TRUE(back.has_value()) << label;
        EXPECT_EQ(*back, plain) << label << ": round trip";
    }
    const auto& other = v["other_passphrase_vector"];
    auto otherCipher = platform::Base64Decode(other["ciphertext_b64"].get<std::string>());
    ASSERT_TRUE(otherCipher.has_value()) << "other pass phrase vector";
    std::string why;
    // This holds for this fixed vector and not for every text: bytes decrypted under a wrong key
    // can end in well-formed padding by chance.
    EXPECT_FALSE(platform::Aes256CbcDecrypt(key, iv, *otherCipher, &why).has_value())
        << "text of another pass phrase must fail the padding check under the default key";
    EXPECT_NE(why.find("padding"), std::string::npos) << "reason names the padding: " << why;
    auto plain = platform::Aes256CbcDecrypt(Hex(other["key_hex"]), Hex(other["iv_hex"]), *otherCipher);
    ASSERT_TRUE(plain.has_value()) << "other pass phrase vector under its own key";
    EXPECT_EQ(*plain, AsBytes(other["plaintext"].get<std::string>())) << "other pass phrase vector";
}

TEST(Crypto, AesDecryptRefusesBadLengthsAndKeys) {
    const Bytes key(32, 7);
    const Bytes iv(16, 9);
    // Five bytes are padded to one block of 16, so dropping the last byte below leaves 15, which
    // is no whole number of blocks.
    const Bytes good = platform::Aes256CbcEncrypt(key, iv, AsBytes("hello"));
    // Apart from the length it is about, each case is valid, so the refusal can only come from
    // that length. A 16-byte key would suit AES-128, but this function takes 32 bytes only.
    struct Case {
        const char* name;
        Bytes key, iv, cipher;
    } cases[] = {
        {"empty cipher text", key, iv, {}},
        {"not a whole block", key, iv, Bytes(good.begin(), good.end() - 1)},
        {"short key", Bytes(16, 7), iv, good},
        {"short iv", key, Bytes(8, 9), good},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(platform::Aes256CbcDecrypt(c.key, c.iv, c.cipher).has_value()) << c.name;
}

TEST(Crypto, Base64RoundTripsAndRefusesMalformedText) {
    // The lengths leave 1, 2 and 0 bytes over after groups of three, which covers both amounts of
    // "=" and none. The last pair reaches "/", one of the two signs in the alphabet that are
    // neither letter nor digit.
    const std::pair<const char*, const char*> good[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [plain, text] : good) {
        EXPECT_EQ(platform::Base64Encode(std::string_view(plain)), text) << "encode " << text;
        auto back = platform::Base64Decode(text);
        ASSERT_TRUE(back.has_value()) << "decode " << text;
        EXPECT_EQ(*back, AsBytes(plain)) << "decode " << text;
    }
    // Besides wrong lengths, misplaced "=" and blanks, this refuses the URL alphabet's "-" and "_"
    // and unused bits that are not zero. "Zg==" is the one spelling of "f": "h" is 33 where "g" is
    // 32, so "Zh==" has a stray bit that a lax decoder would drop, giving two texts for the same
    // bytes.
    const char* bad[] = {"Zg=",  "Zg",   "Z===", "Zg==Zm8=", "Zm9v\n", " Zm9v", "Zm-v",
                         "Zm_v", "Zh==", "Zm9=", "=Zm9",     "Zm=v",   "Zg=a"};
    for (const char* text : bad) {
        std::string why;
        EXPECT_FALSE(platform::Base64Decode(text, &why).has_value()) << "must refuse \"" << text << "\"";
        EXPECT_FALSE(why.empty()) << "reason for \"" << text << "\"";
    }
}

TEST(Crypto, SanitizeUtf8ReplacesIllFormedSequences) {
    // One mark replaces the longest start that could still have become a character, or else a
    // single byte. E3 83 is such a start and gives one mark. C0 can't begin anything and AF can't
    // stand alone, which makes two. After ED a byte of A0 is not allowed, so the surrogate's three
    // bytes give three. The split literals keep "b" from being read as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"プレイヤー", "プレイヤー"},
        {"a\xff"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE3\x83", "\xEF\xBF\xBD"},                              // truncated three-byte sequence: one mark
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    // The message shows the input as hex, since ill-formed text may not print.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(platform::SanitizeUtf8(in), out) << platform::ToHex(AsBytes(in));
}

TEST(Crypto, Sha256OfKnownText) {
    EXPECT_EQ(platform::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
        << "FIPS 180-2 example";
}

}  // namespace
