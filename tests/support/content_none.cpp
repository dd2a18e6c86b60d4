// The content of a test program of the engine alone: none.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace test {

void RegisterContent(platform::Engine&) {}

void StartContent(platform::Engine&, const std::string& scene) {
    ADD_FAILURE() << "this test program has no game to boot (scene '" << scene << "')";
}

}  // namespace test
