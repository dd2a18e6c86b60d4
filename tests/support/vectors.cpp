/*
 * Loads reference vectors for tests, turning a missing or malformed file into a recorded test
 * failure and an empty object, so the caller can go on.
 */
#include "support/vectors.h"

#include <gtest/gtest.h>

#include "platform/files.h"

namespace test {

nlohmann::json LoadVectorFile(const std::string& name) {
    const std::string path = std::string(GAME_VECTORS_DIR) + "/" + name;
    auto text = platform::ReadWholeFile(path);
    if (!text) {
        ADD_FAILURE() << "reference vector file missing: " << path << "";
        return nlohmann::json::object();
    }
    // The false argument disables exceptions; bad JSON yields a discarded value instead.
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        ADD_FAILURE() << "reference vector file is not JSON: " << path;
        return nlohmann::json::object();
    }
    return j;
}

}  // namespace test
