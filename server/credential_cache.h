#pragma once
// Passwords checked once: after a successful (slow, salted) hash check the server remembers a
// keyed hash of the id and password (HMAC-SHA256 under a secret drawn at start and never
// stored), so that the player's later requests cost one HMAC. The stored hash stays slow; the
// cache holds no password, is bounded, and a restart or a different password checks again.
#include <array>
#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace server {

class CredentialCache {
  public:
    explicit CredentialCache(size_t capacity);
    /// True when this id was verified with this password.
    bool Known(const std::string& userId, const std::string& password) const;
    void Remember(const std::string& userId, const std::string& password);
    size_t size() const;

  private:
    using Mac = std::array<unsigned char, 32>;
    Mac Key(const std::string& userId, const std::string& password) const;
    size_t capacity_;
    std::array<unsigned char, 32> secret_{};
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, Mac> known_;
};

}  // namespace server
