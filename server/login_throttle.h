#pragma once
// Failed password checks, limited per account and per client address with token buckets: each
// check that is not already known good takes a token from both buckets (given back when the
// password was right), and a check finding either bucket empty is refused before any hash is
// computed (429 with the seconds until a token is back). So a flood of guesses costs the server
// almost nothing once its buckets are empty, while players whose password the server has
// verified since it started are never held back (their checks pass the credential cache first).
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

struct ThrottleRate {
    double burst = 10;       ///< tokens a bucket holds (failures in a row)
    double perSecond = 0.1;  ///< tokens it gets back each second
};

class LoginThrottle {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    /// `maxKeys` bounds each table; beyond it the buckets that are full again are forgotten, and
    /// when none is, the whole table (an account's limit then starts over: the address's stays).
    LoginThrottle(ThrottleRate account, ThrottleRate address, size_t maxKeys = 100000);

    /// Takes a token from the account's and (unless empty) the address's bucket: 0 when the check
    /// may run, else the whole seconds until both buckets hold a token again (nothing taken).
    int Acquire(const std::string& account, const std::string& address, TimePoint now);
    /// Gives the tokens back: the check passed, or the store failed under it.
    void Refund(const std::string& account, const std::string& address, TimePoint now);
    bool enabled() const { return account_.perSecond > 0 || address_.perSecond > 0; }

  private:
    struct Bucket {
        double tokens = 0;
        TimePoint at{};
    };
    struct Table {
        ThrottleRate rate;
        std::unordered_map<std::string, Bucket> buckets;
    };
    static Bucket& Find(Table& t, const std::string& key, TimePoint now, size_t maxKeys);
    static double Refill(const Table& t, const Bucket& b, TimePoint now);

    ThrottleRate account_, address_;
    size_t maxKeys_;
    std::mutex mutex_;
    Table accounts_, addresses_;
};

}  // namespace server
