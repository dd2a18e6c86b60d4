/*
 * Keeps token buckets that are topped up only when touched, from the time passed since their last
 * update. Acquire brings the buckets up to date before it takes from either, and Refund puts a
 * token back, up to the burst. Both hold the one mutex throughout; Find and Refill lock nothing
 * and rely on that.
 */
#include "server/login_throttle.h"

#include <algorithm>
#include <cmath>

namespace server {

LoginThrottle::LoginThrottle(ThrottleRate account, ThrottleRate address, size_t maxKeys)
    : account_(account), address_(address), maxKeys_(std::max<size_t>(maxKeys, 1)) {
    accounts_.rate = account;
    addresses_.rate = address;
}

// Changes nothing: a caller keeping the result must store `now` in `at` with it, or the same
// seconds count twice.
double LoginThrottle::Refill(const Table& t, const Bucket& b, TimePoint now) {
    double seconds = std::chrono::duration<double>(now - b.at).count();
    return std::min(t.rate.burst, b.tokens + std::max(0.0, seconds) * t.rate.perSecond);
}

LoginThrottle::Bucket& LoginThrottle::Find(Table& t, const std::string& key, TimePoint now, size_t maxKeys) {
    auto it = t.buckets.find(key);
    if (it != t.buckets.end()) return it->second;
    if (t.buckets.size() >= maxKeys) {
        // A full bucket is the same as none.
        std::erase_if(t.buckets, [&](const auto& kv) { return Refill(t, kv.second, now) >= t.rate.burst; });
        if (t.buckets.size() >= maxKeys) t.buckets.clear();
    }
    return t.buckets.emplace(key, Bucket{t.rate.burst, now}).first->second;
}

int LoginThrottle::Acquire(const std::string& account, const std::string& address, TimePoint now) {
    std::lock_guard lock(mutex_);
    double wait = 0;
    Bucket* taken[2] = {nullptr, nullptr};
    Table* tables[2] = {&accounts_, &addresses_};
    const std::string* keys[2] = {&account, &address};
    for (int i = 0; i < 2; ++i) {
        Table& t = *tables[i];
        if (t.rate.perSecond <= 0 || keys[i]->empty()) continue;
        Bucket& b = Find(t, *keys[i], now, maxKeys_);
        b.tokens = Refill(t, b, now);
        b.at = now;
        // With 0.75 tokens at 0.1 per second, the missing 0.25 takes 2.5 s, returned as 3.
        if (b.tokens < 1) wait = std::max(wait, (1 - b.tokens) / t.rate.perSecond);
        // The pointer stays valid because the next Find works on the other table.
        taken[i] = &b;
    }
    if (wait > 0) return std::max(1, static_cast<int>(std::ceil(wait)));
    for (Bucket* b : taken)
        if (b != nullptr) b->tokens -= 1;
    return 0;
}

void LoginThrottle::Refund(const std::string& account, const std::string& address, TimePoint now) {
    std::lock_guard lock(mutex_);
    Table* tables[2] = {&accounts_, &addresses_};
    const std::string* keys[2] = {&account, &address};
    for (int i = 0; i < 2; ++i) {
        Table& t = *tables[i];
        auto it = t.buckets.find(*keys[i]);
        // A forgotten bucket counts as full, so there is nothing to give back.
        if (it == t.buckets.end()) continue;
        it->second.tokens = std::min(t.rate.burst, Refill(t, it->second, now) + 1);
        it->second.at = now;
    }
}

}  // namespace server
