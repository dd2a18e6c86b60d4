/*
 * Counts answered requests in fixed arrays of atomics and writes them out as Prometheus text.
 * Count turns an exchange's path, status and refusal into array positions, and Render walks the
 * same arrays beside the name tables, so a position has to mean the same thing in both. Values
 * outside the tables share an "other" slot, which keeps the number of series bounded whatever
 * clients send. The counters are read one by one while requests go on, so a rendering is not a
 * snapshot of one instant. Added sources append their own families last, under a mutex that
 * counting does not take.
 */
#include "server/metrics.h"

#include <cstdio>

namespace server {
namespace {

// The position here is the index into endpoints_. "other" has to stay last, since EndpointIndex
// returns the last slot for a path it does not find.
constexpr const char* kEndpointNames[] = {"/GetTime.php",
                                          "/GetVersion.php",
                                          "/SetRanking.php",
                                          "/GetRanking.php",
                                          "/SetSaveData.php",
                                          "/GetSaveData.php",
                                          "/GetEventData.php",
                                          "/SetEventData.php",
                                          "/GetEventRewordData.php",
                                          "/healthz",
                                          "other"};
// Fourteen codes for fifteen slots: the last slot, 14, has no entry here and counts any other
// status.
constexpr int kStatusCodes[] = {200, 400, 403, 404, 408, 409, 411, 413, 415, 429, 431, 500, 501, 503};
/// Upper bounds of the latency buckets, in seconds.
constexpr double kBucketBounds[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                    0.1,    0.25,  0.5,    1.0,   2.5,  5.0};
/// Refusals: the front's own first (see HttpExchange::refusal), then the handler's by status.
constexpr const char* kReasonNames[] = {"malformed_request", "length_required",
                                        "body_too_large",    "head_too_large",
                                        "request_timeout",   "too_many_connections",
                                        "cut_short",         "invalid_fields",
                                        "forbidden",         "not_found",
                                        "conflict",          "unsupported_media_type",
                                        "throttled",         "unavailable",
                                        "front_other",       "other"};
// The same words in the same order as the start of kReasonNames, because ReasonIndex uses a
// position found here as a position there.
constexpr const char* kFrontKeys[] = {"malformed_request", "length_required", "body_too_large",
                                      "head_too_large",    "request_timeout", "too_many_connections",
                                      "cut_short"};

void AppendNumber(std::string& out, double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    out += text;
}
// Keeps counts exact where a double would round, above 2^53. Arguments need to be a double or a
// uint64_t: a plain int would fit both overloads equally and not compile.
void AppendNumber(std::string& out, uint64_t v) {
    out += std::to_string(v);
}

}  // namespace

Metrics::Metrics() {
    // The checks sit in the constructor because the sizes are private to the class. A name added
    // to a table without raising its size, or the reverse, stops the build.
    static_assert(std::size(kEndpointNames) == kEndpoints);
    static_assert(std::size(kStatusCodes) + 1 == kStatuses);
    static_assert(std::size(kBucketBounds) == kBuckets);
    static_assert(std::size(kReasonNames) == kReasons);
}

std::string_view Metrics::EndpointLabel(std::string_view path) {
    // The view is of a string literal, so it stays valid after `path` is gone.
    return kEndpointNames[EndpointIndex(path)];
}

size_t Metrics::EndpointIndex(std::string_view path) {
    // Stops before the last name, "other", which is the answer when nothing matches. The match is
    // exact, so "/getranking.php" counts as "other".
    for (size_t i = 0; i + 1 < kEndpoints; ++i)
        if (path == kEndpointNames[i]) return i;
    return kEndpoints - 1;
}

size_t Metrics::StatusIndex(int status) {
    for (size_t i = 0; i < std::size(kStatusCodes); ++i)
        if (kStatusCodes[i] == status) return i;
    return kStatuses - 1;
}

// Returns a position in kReasonNames. A refusal by the front wins over the status: a 400 with the
// refusal "length_required" gives 1, while a 400 without one gives 7, "invalid_fields".
size_t Metrics::ReasonIndex(const HttpExchange& e) {
    if (e.refusal != nullptr) {
        for (size_t i = 0; i < std::size(kFrontKeys); ++i)
            if (std::string_view(e.refusal) == kFrontKeys[i]) return i;
        return 14;  // front_other
    }
    switch (e.status) {
        case 400:
            return 7;
        case 403:
            return 8;
        case 404:
            return 9;
        case 409:
            return 10;
        case 415:
            return 11;
        case 429:
            return 12;
        case 503:
            return 13;
        default:
            // Any other status, such as a 501 that carries no refusal.
            return 15;
    }
}

void Metrics::Count(const HttpExchange& e) {
    Endpoint& ep = endpoints_[EndpointIndex(e.path)];
    ep.byStatus[StatusIndex(e.status)].fetch_add(1, std::memory_order_relaxed);
    double seconds = e.totalMs / 1000.0;
    // Finds the first bound not below the time: 3 ms is 0.003 s, which passes 0.0005, 0.001 and
    // 0.0025 and lands in bucket 3, up to 0.005. A time equal to a bound belongs to that bucket,
    // as "le" requires.
    size_t b = 0;
    while (b < kBuckets && seconds > kBucketBounds[b]) ++b;
    // Anything slower than the last bound, 5 s, goes into no bucket; it shows only in the count
    // and so in the +Inf line.
    if (b < kBuckets) ep.buckets[b].fetch_add(1, std::memory_order_relaxed);
    ep.count.fetch_add(1, std::memory_order_relaxed);
    // Summed as whole microseconds so that one integer add is enough: 2.5 ms adds 2500, and a
    // fraction of a microsecond is dropped.
    ep.sumMicros.fetch_add(static_cast<uint64_t>(e.totalMs * 1000.0), std::memory_order_relaxed);
    // A 500 is the store's (counted as a store error); every other status from 400 up is a refusal.
    if (e.status >= 400 && e.status != 500) refusals_[ReasonIndex(e)].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::AddSource(Source source) {
    // Waits while a rendering is calling the sources, since growing the vector then would move
    // them under it.
    std::lock_guard lock(sourcesMutex_);
    sources_.push_back(std::move(source));
}

// Name and help are written as they are, so neither may hold a line break.
void Metrics::WriteHeader(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += " ";
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += " ";
    out += type;
    out += "\n";
}

void Metrics::WriteLabelledFamily(std::string& out, const char* name, const char* type, const char* help,
                                  const char* label,
                                  const std::vector<std::pair<const char*, double>>& samples) {
    WriteHeader(out, name, type, help);
    // The label values are not escaped: a quote, backslash or line break in one would spoil the
    // output.
    for (const auto& [value, sample] : samples) {
        out += name;
        out += "{";
        out += label;
        out += "=\"";
        out += value;
        out += "\"} ";
        AppendNumber(out, sample);
        out += "\n";
    }
}

void Metrics::WriteFamily(std::string& out, const char* name, const char* type, const char* help,
                          double value) {
    WriteHeader(out, name, type, help);
    out += name;
    out += " ";
    AppendNumber(out, value);
    out += "\n";
}

std::string Metrics::Render() const {
    std::string out;
    out +=
        "# HELP game_http_requests_total Requests answered, by endpoint and status.\n"
        "# TYPE game_http_requests_total counter\n";
    for (size_t e = 0; e < kEndpoints; ++e)
        for (size_t s = 0; s < kStatuses; ++s) {
            uint64_t n = endpoints_[e].byStatus[s].load(std::memory_order_relaxed);
            // Pairs not seen yet are left out, or each rendering would carry all 11 x 15 = 165
            // lines.
            if (n == 0) continue;
            out += "game_http_requests_total{endpoint=\"";
            out += kEndpointNames[e];
            out += "\",code=\"";
            // The last slot lies beyond the table of codes, so it is tested before the table is
            // read.
            out += s < std::size(kStatusCodes) ? std::to_string(kStatusCodes[s]) : std::string("other");
            out += "\"} ";
            AppendNumber(out, n);
            out += "\n";
        }
    out +=
        "# HELP game_http_request_duration_seconds From a request's first byte to its answer, by endpoint.\n"
        "# TYPE game_http_request_duration_seconds histogram\n";
    for (size_t e = 0; e < kEndpoints; ++e) {
        const Endpoint& ep = endpoints_[e];
        uint64_t count = ep.count.load(std::memory_order_relaxed);
        if (count == 0) continue;
        std::string label = std::string("endpoint=\"") + kEndpointNames[e] + "\"";
        uint64_t cumulative = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            // The format wants each bucket to include those below it: stored counts of 2, 3 and 0
            // are written as 2, 5 and 5.
            cumulative += ep.buckets[b].load(std::memory_order_relaxed);
            out += "game_http_request_duration_seconds_bucket{" + label + ",le=\"";
            AppendNumber(out, kBucketBounds[b]);
            out += "\"} ";
            AppendNumber(out, cumulative);
            out += "\n";
        }
        out += "game_http_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} ";
        // Count raises the bucket before the total, so a rendering in between may find 8 in the
        // buckets and a total of 7. Taking the larger keeps +Inf from falling below the last
        // bucket; when slow requests lie outside the buckets, the total is the larger.
        AppendNumber(out, std::max(count, cumulative));
        out += "\ngame_http_request_duration_seconds_sum{" + label + "} ";
        AppendNumber(out, static_cast<double>(ep.sumMicros.load(std::memory_order_relaxed)) / 1e6);
        out += "\ngame_http_request_duration_seconds_count{" + label + "} ";
        // The same figure as the +Inf line, which the format requires to be equal.
        AppendNumber(out, std::max(count, cumulative));
        out += "\n";
    }
    out +=
        "# HELP game_http_refusals_total Requests refused, by reason.\n"
        "# TYPE game_http_refusals_total counter\n";
    // Unlike the families above, reasons are written at 0 too, so each series exists before its
    // first refusal.
    for (size_t r = 0; r < kReasons; ++r) {
        out += "game_http_refusals_total{reason=\"";
        out += kReasonNames[r];
        out += "\"} ";
        AppendNumber(out, refusals_[r].load(std::memory_order_relaxed));
        out += "\n";
    }
    WriteFamily(out, "game_store_errors_total", "counter",
                "Requests answered 500 because the store or the rank index failed under them.",
                static_cast<double>(storeErrors_.load(std::memory_order_relaxed)));
    // Held while the sources run, so a source must not call AddSource or Render on this object:
    // the mutex is not recursive.
    std::lock_guard lock(sourcesMutex_);
    for (const Source& source : sources_) source(out);
    return out;
}

}  // namespace server
