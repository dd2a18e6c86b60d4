#include "server/credential_cache.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace server {

CredentialCache::CredentialCache(size_t capacity) : capacity_(capacity) {
    // NOTE: without a secret the cache stays empty rather than keying on a guessable one.
    if (RAND_bytes(secret_.data(), static_cast<int>(secret_.size())) != 1) capacity_ = 0;
}

CredentialCache::Mac CredentialCache::Key(const std::string& userId, const std::string& password) const {
    // The id's length first, so that no other split of the same bytes gives the same key.
    std::string message = std::to_string(userId.size()) + ":" + userId + password;
    Mac mac{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &length);
    return mac;
}

bool CredentialCache::Known(const std::string& userId, const std::string& password) const {
    if (capacity_ == 0) return false;
    Mac mac = Key(userId, password);
    std::shared_lock lock(mutex_);
    auto it = known_.find(userId);
    return it != known_.end() && CRYPTO_memcmp(it->second.data(), mac.data(), mac.size()) == 0;
}

void CredentialCache::Remember(const std::string& userId, const std::string& password) {
    if (capacity_ == 0) return;
    Mac mac = Key(userId, password);
    std::unique_lock lock(mutex_);
    if (known_.size() >= capacity_ && known_.count(userId) == 0) known_.erase(known_.begin());
    known_[userId] = mac;
}

size_t CredentialCache::size() const {
    std::shared_lock lock(mutex_);
    return known_.size();
}

}  // namespace server
