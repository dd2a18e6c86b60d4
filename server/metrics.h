#pragma once
// The game server's counters, written in the Prometheus text format for `GET /metrics` on the
// admin address: requests and their latencies per endpoint, refusals by reason, store errors,
// and whatever other parts of the server add as sources (queue depths, verification states).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http_server.h"

namespace server {

class Metrics {
  public:
    /// Appends whole metric families (# HELP, # TYPE and their samples) to `out`; called on the
    /// thread that renders, so it reads what it shows under its own lock or from atomics.
    using Source = std::function<void(std::string& out)>;

    Metrics();
    /// One answer of the game's address (from the loop threads; lock-free).
    void Count(const HttpExchange& exchange);
    /// A request answered 500 because the store (or the rank index) failed under it.
    void CountStoreError() { storeErrors_.fetch_add(1, std::memory_order_relaxed); }
    /// Adds a source to every rendering from now on (any thread).
    void AddSource(Source source);
    /// Everything, in the text format (version 0.0.4).
    std::string Render() const;

    /// The endpoint label of a path: the endpoints themselves, "/healthz", or "other" (so that
    /// no client can make a label of its own).
    static std::string_view EndpointLabel(std::string_view path);

    /// Helpers for sources: one gauge or counter family with a single sample.
    static void WriteFamily(std::string& out, const char* name, const char* type, const char* help,
                            double value);
    /// One family with a sample per value of one label (`label="value"`, in the order given; the
    /// values are the server's own words, never a client's).
    static void WriteLabelledFamily(std::string& out, const char* name, const char* type, const char* help,
                                    const char* label,
                                    const std::vector<std::pair<const char*, double>>& samples);

  private:
    /// A family's HELP and TYPE lines.
    static void WriteHeader(std::string& out, const char* name, const char* type, const char* help);

    static constexpr size_t kEndpoints = 11;  // nine endpoints, /healthz, other
    static constexpr size_t kStatuses = 15;   // the statuses the server answers, and any other
    static constexpr size_t kBuckets = 13;
    static constexpr size_t kReasons = 16;
    struct Endpoint {
        std::array<std::atomic<uint64_t>, kStatuses> byStatus{};
        std::array<std::atomic<uint64_t>, kBuckets> buckets{};  // not cumulative; summed when written
        std::atomic<uint64_t> count{0};
        std::atomic<uint64_t> sumMicros{0};
    };
    static size_t EndpointIndex(std::string_view path);
    static size_t StatusIndex(int status);
    static size_t ReasonIndex(const HttpExchange& e);

    std::array<Endpoint, kEndpoints> endpoints_;
    std::array<std::atomic<uint64_t>, kReasons> refusals_{};
    std::atomic<uint64_t> storeErrors_{0};
    mutable std::mutex sourcesMutex_;
    std::vector<Source> sources_;
};

}  // namespace server
