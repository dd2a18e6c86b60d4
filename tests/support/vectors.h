#pragma once
// The reference vectors of tests/fixtures/vectors (outputs of an independent implementation of each
// format).
#include <string>

#include <nlohmann/json.hpp>

namespace test {

/// Reads one vector file as JSON; a missing or unreadable file fails the test (naming its path)
/// and gives an empty object.
nlohmann::json LoadVectorFile(const std::string& name);

}  // namespace test
