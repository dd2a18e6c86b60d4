/*
 * Checks StringEncryptor against recorded vectors: the fixture loads cipher.json before each test
 * and compares its pass phrase and salt with the build's own. The tests then follow the data from
 * derived key bytes through encryption and back, and end with refused and ill-formed input.
 * Encryption has to be deterministic, since whole cipher texts are compared as strings.
 */
#include "record/string_encryptor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/crypto.h"
#include "platform/files.h"
#include "support/vectors.h"

namespace {

using test::LoadVectorFile;

class StringEncryptorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vectors_ = LoadVectorFile("cipher.json");
        ASSERT_TRUE(vectors_.contains("vectors")) << "cipher.json";
        // A fatal failure in SetUp keeps the test body from running, so a build with other
        // settings stops here with a clear message.
        ASSERT_EQ(vectors_["pass_phrase"].get<std::string>(), GAME_SAVE_PASSPHRASE)
            << "these tests need the default GAME_SAVE_PASSPHRASE";
        ASSERT_EQ(vectors_["salt_text"].get<std::string>(), GAME_SAVE_SALT)
            << "these tests need the default GAME_SAVE_SALT";
    }
    nlohmann::json vectors_;
};

TEST_F(StringEncryptorTest, KeyAndIvComeFromOnePbkdf2Stream) {
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> iv;
    StringEncryptor::GenerateKeyFromPassword(256, key, 128, iv);
    EXPECT_EQ(platform::ToHex(key), vectors_["key_hex"].get<std::string>()) << "key";
    EXPECT_EQ(platform::ToHex(iv), vectors_["iv_hex"].get<std::string>()) << "iv";
}

TEST_F(StringEncryptorTest, EncryptsAndDecryptsEveryVector) {
    for (const auto& c : vectors_["vectors"]) {
        const std::string label = c["label"];
        const std::string plain = c["plaintext"];
        const std::string cipher = c["ciphertext_b64"];
        EXPECT_EQ(StringEncryptor::Encrypt(plain), cipher) << label;
        EXPECT_EQ(StringEncryptor::Encrypt(plain), StringEncryptor::Encrypt(plain))
            << label << ": same text, same cipher text";
        auto back = StringEncryptor::Decrypt(cipher);
        ASSERT_TRUE(back.has_value()) << label;
        EXPECT_EQ(*back, plain) << label;
        EXPECT_EQ(StringEncryptor::Decrypt(cipher + "\n"), plain) << label << ": final line break ignored";
    }
}

TEST_F(StringEncryptorTest, RefusesTextsItCannotDecrypt) {
    const std::string other = vectors_["other_passphrase_vector"]["ciphertext_b64"];
    // The reason is only a fragment to look for in the error text. The cut text is still valid
    // Base64, but 24 characters give 18 bytes, not a multiple of 16.
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"other pass phrase", other, "padding"},
        {"not Base64", "this is not base64!", "Base64"},
        {"cut cipher text", other.substr(0, 24), "block"},
        {"empty", "", "block"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(StringEncryptor::Decrypt(c.text, &why).has_value()) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": reason \"" << why << "\"";
    }
}

TEST_F(StringEncryptorTest, IllFormedUtf8IsEncryptedAsReplacementCharacters) {
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
    EXPECT_EQ(StringEncryptor::Decrypt(StringEncryptor::Encrypt("a\xff"
                                                                "b")),
              "a\xEF\xBF\xBD"
              "b")
        << "a stray byte becomes U+FFFD";
}

}  // namespace
