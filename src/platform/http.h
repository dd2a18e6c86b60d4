#pragma once
// HTTP form POSTs for the game: started at any time, advanced by Poll() once per frame (which
// never blocks), several in flight at once. The result is read from the request's handle.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

/// Form fields in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

/// The state of one request; filled in by HttpClient::Poll.
struct HttpRequest {
    std::string url;
    bool isDone = false;  ///< finished, with a reply or a transport error, or cancelled
    bool cancelled = false;
    int transportCode = 0;  ///< 0 when the exchange itself worked (libcurl's code otherwise)
    std::string error;      ///< transport error text; empty when the exchange worked
    long status = 0;        ///< HTTP status of the reply (0 when none came)
    std::string body;       ///< reply body

    /// A reply came and its status is 2xx.
    bool Succeeded() const {
        return isDone && !cancelled && transportCode == 0 && status >= 200 && status < 300;
    }
};

class HttpClient {
  public:
    /// Replies larger than this end their request with a transport error instead of growing memory.
    static constexpr size_t kDefaultMaxReplyBytes = 4 * 1024 * 1024;
    /// No transfer, even one its caller stopped waiting for, runs longer than this.
    static constexpr long kTransferLimitSeconds = 60;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Starts a POST of the URL-encoded fields to `url`; the returned handle is filled in later.
    std::shared_ptr<HttpRequest> PostForm(const std::string& url, const FormFields& fields);
    /// Moves every transfer on as far as it can without waiting and fills in the finished ones.
    void Poll();
    /// Abandons a request: it is marked done and cancelled and its transfer is dropped.
    void Cancel(const std::shared_ptr<HttpRequest>& request);
    /// The reply limit of requests started from now on (kDefaultMaxReplyBytes at first).
    void SetMaxReplyBytes(size_t bytes);
    /// Requests still in flight.
    size_t InFlight() const;
    /// Waits up to `timeoutMs` for network activity (for tools and tests; the game never calls it).
    void WaitForActivity(int timeoutMs);

    /// "a=1&b=x%20y": the fields URL-encoded in order.
    static std::string EncodeForm(const FormFields& fields);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
