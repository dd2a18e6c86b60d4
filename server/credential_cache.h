#pragma once
// Passwords checked once: after a successful hash check the server remembers a keyed hash of the
// id and password (HMAC-SHA256 under a secret drawn at start and never stored), so that the
// player's later requests cost one HMAC and no store read. The cache holds no password, is
// bounded, and a restart or a different password checks the stored hash again.
//
// The table is sized for the players (1,200,000 entries, the default, in 29 MB): one flat array of
// 24-byte slots, no allocation per entry. A slot holds a keyed 64-bit hash of the id (where it
// is found; 0 marks a free slot) and 16 bytes of the id-and-password HMAC (what is compared).
// Slots come in buckets of eight; each id has two buckets and goes into the less full one. When
// both are full, an entry of theirs whose other bucket has room moves there; only when none can,
// the oldest entry of the id's first bucket is forgotten. So the table fills almost wholly
// before anything is forgotten.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace server {

class CredentialCache {
  public:
    /// Room for at least `capacity` entries (0: the cache remembers nothing).
    explicit CredentialCache(size_t capacity);
    /// True when this id was verified with this password.
    bool Known(const std::string& userId, const std::string& password) const;
    /// Remembers the id with this password (replacing what the id had).
    void Remember(const std::string& userId, const std::string& password);
    /// Entries held.
    size_t size() const;
    /// Entries it can hold at most (the slots: `capacity` rounded up to whole buckets).
    size_t slots() const { return buckets_ * kWays; }
    /// Bytes the table takes (a page of it is resident only once an entry went there).
    size_t bytes() const { return slots() * sizeof(Slot); }

  private:
    static constexpr size_t kWays = 8;
    struct Slot {
        uint64_t id = 0;  ///< keyed hash of the id; 0 = free
        std::array<unsigned char, 16> mac{};
    };
    struct Place {
        uint64_t id;
        size_t first, second;  ///< the id's two buckets
    };
    Place Locate(const std::string& userId) const;
    /// The two buckets of an entry's id hash.
    Place Buckets(uint64_t id) const;
    std::array<unsigned char, 16> Mac(const std::string& userId, const std::string& password) const;
    /// Moves an entry of bucket `b` whose other bucket has room there; true when one moved.
    bool MakeRoom(size_t b);
    /// Within bucket `b`: the slot holding `id`, or kWays.
    size_t Find(size_t b, uint64_t id) const;
    size_t Filled(size_t b) const;
    void Remove(size_t b, size_t way);

    struct Free {
        void operator()(Slot* p) const;
    };
    std::unique_ptr<Slot[], Free> slots_;
    size_t buckets_ = 0;
    std::array<unsigned char, 32> secret_{};
    std::array<uint64_t, 2> idKey_{};
    mutable std::shared_mutex mutex_;
};

}  // namespace server
