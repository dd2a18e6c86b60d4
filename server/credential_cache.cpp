#include "server/credential_cache.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace server {
namespace {

uint64_t Mix(uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h;
}

}  // namespace

CredentialCache::CredentialCache(size_t capacity) {
    // NOTE: without a secret the cache stays empty rather than keying on a guessable one.
    if (capacity == 0 || RAND_bytes(secret_.data(), static_cast<int>(secret_.size())) != 1 ||
        RAND_bytes(reinterpret_cast<unsigned char*>(idKey_.data()), static_cast<int>(sizeof idKey_)) != 1)
        return;
    // Zeroed pages from the system (every slot free), taken into memory as entries arrive.
    const size_t buckets = (capacity + kWays - 1) / kWays;
    slots_.reset(static_cast<Slot*>(std::calloc(buckets * kWays, sizeof(Slot))));
    if (slots_) buckets_ = buckets;
}

void CredentialCache::Free::operator()(Slot* p) const {
    std::free(p);
}

CredentialCache::Place CredentialCache::Locate(const std::string& userId) const {
    // A keyed hash (the key drawn at start), so that nobody can pick ids that crowd one bucket.
    uint64_t h = idKey_[0] ^ userId.size();
    for (size_t i = 0; i < userId.size(); i += 8) {
        uint64_t chunk = 0;
        std::memcpy(&chunk, userId.data() + i, std::min<size_t>(8, userId.size() - i));
        h = Mix(h ^ chunk) + idKey_[1];
    }
    h = Mix(h);
    return Buckets(h == 0 ? 1 : h);
}

CredentialCache::Place CredentialCache::Buckets(uint64_t id) const {
    Place p;
    p.id = id;
    p.first = static_cast<size_t>(id % buckets_);
    p.second = static_cast<size_t>(Mix(id ^ idKey_[1]) % buckets_);
    if (p.second == p.first) p.second = (p.first + 1) % buckets_;
    return p;
}

std::array<unsigned char, 16> CredentialCache::Mac(const std::string& userId,
                                                   const std::string& password) const {
    // The id's length first, so that no other split of the same bytes gives the same key.
    std::string message = std::to_string(userId.size()) + ":" + userId + password;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length);
    OPENSSL_cleanse(message.data(), message.size());
    std::array<unsigned char, 16> out{};
    std::memcpy(out.data(), mac, out.size());
    return out;
}

size_t CredentialCache::Find(size_t b, uint64_t id) const {
    const Slot* bucket = &slots_[b * kWays];
    for (size_t w = 0; w < kWays; ++w)
        if (bucket[w].id == id) return w;
    return kWays;
}

size_t CredentialCache::Filled(size_t b) const {
    // A bucket is filled from its front: the entries, oldest first, then the free slots.
    const Slot* bucket = &slots_[b * kWays];
    size_t n = 0;
    while (n < kWays && bucket[n].id != 0) ++n;
    return n;
}

void CredentialCache::Remove(size_t b, size_t way) {
    Slot* bucket = &slots_[b * kWays];
    std::move(bucket + way + 1, bucket + kWays, bucket + way);
    bucket[kWays - 1] = Slot{};
}

bool CredentialCache::MakeRoom(size_t b) {
    for (size_t w = 0; w < kWays; ++w) {
        const Slot moving = slots_[b * kWays + w];
        const Place other = Buckets(moving.id);
        const size_t to = other.first == b ? other.second : other.first;
        const size_t free = Filled(to);
        if (to == b || free == kWays) continue;
        slots_[to * kWays + free] = moving;
        Remove(b, w);
        return true;
    }
    return false;
}

bool CredentialCache::Known(const std::string& userId, const std::string& password) const {
    if (buckets_ == 0) return false;
    const std::array<unsigned char, 16> mac = Mac(userId, password);
    const Place p = Locate(userId);
    std::shared_lock lock(mutex_);
    for (size_t b : {p.first, p.second}) {
        size_t w = Find(b, p.id);
        if (w < kWays) return CRYPTO_memcmp(slots_[b * kWays + w].mac.data(), mac.data(), mac.size()) == 0;
    }
    return false;
}

void CredentialCache::Remember(const std::string& userId, const std::string& password) {
    if (buckets_ == 0) return;
    const std::array<unsigned char, 16> mac = Mac(userId, password);
    const Place p = Locate(userId);
    std::unique_lock lock(mutex_);
    for (size_t b : {p.first, p.second}) {
        size_t w = Find(b, p.id);
        if (w < kWays) {
            slots_[b * kWays + w].mac = mac;
            return;
        }
    }
    const size_t first = Filled(p.first), second = Filled(p.second);
    size_t b = second < first ? p.second : p.first;
    if (std::min(first, second) == kWays) {
        // Both full: an entry moves to its other bucket, else the oldest of the first goes.
        b = MakeRoom(p.first) ? p.first : MakeRoom(p.second) ? p.second : p.first;
        if (Filled(b) == kWays) Remove(b, 0);
    }
    slots_[b * kWays + Filled(b)] = Slot{p.id, mac};
}

size_t CredentialCache::size() const {
    std::shared_lock lock(mutex_);
    size_t n = 0;
    for (size_t b = 0; b < buckets_; ++b) n += Filled(b);
    return n;
}

}  // namespace server
