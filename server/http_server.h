#pragma once
// The game server's HTTP/1.1 front: event loops (Asio) read and write every connection without
// blocking, each request head is parsed by Boost.Beast's parser, and a request goes to a worker
// thread only once it has arrived whole. So a slow or stalled client holds a few bytes of memory,
// never a worker, and each request must arrive within a deadline. Connections are persistent as
// HTTP/1.1 has them (closed on "Connection: close", for HTTP/1.0 unless it asks to keep alive, on
// errors and after an idle time); requests sent back to back on one connection are answered in
// order, and empty lines before a request are ignored.
//
// Refused before any handler runs: a head over the header limit (431), a malformed request line
// or header (a line not ended by CRLF, a byte that its place does not allow), a Content-Length
// that is not a plain decimal number or disagrees with another (400), a body sent in chunks
// (411), a body over the body limit (413), a request not whole by the deadline (408), a body that
// ends before its Content-Length (the connection closed early: 400, nothing handled), and a
// connection beyond the connection cap (503).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct HttpRequest {
    std::string method;
    std::string path;  ///< the target without its query
    std::string contentType;
    std::string remoteAddr;
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    /// Time spent in the handler, for the log line.
    double handlerMs = 0;
    /// Added to the log line, never sent.
    std::string logNote;
    /// Sent as Retry-After (seconds) when above 0: with 429 and 503.
    int retryAfterSeconds = 0;
};

/// One answer as it goes out, for counting (see HttpOptions::observe).
struct HttpExchange {
    const std::string& method;  ///< empty when the head was refused before it was read
    const std::string& path;
    int status;
    /// The front's own refusal ("malformed_request", "length_required", "body_too_large",
    /// "head_too_large", "request_timeout", "too_many_connections", "cut_short"); null when the
    /// handler answered.
    const char* refusal;
    double handlerMs;
    /// From the request's first byte to its answer (waiting for a worker included).
    double totalMs;
};

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 0;  ///< 0 picks a free port
    int workers = 4;
    /// Event loops (threads doing the sockets' reads and writes), each on its own listening socket.
    int ioThreads = 1;
    /// A request (from its first byte, or from the connection's opening) must be whole by then;
    /// an answer not taken by the client within it ends the connection too.
    std::chrono::milliseconds requestDeadline{10000};
    /// A kept-alive connection with no request for this long is closed.
    std::chrono::milliseconds idleTimeout{60000};
    size_t bodyLimit = 1 << 20;
    size_t headerLimit = 16 * 1024;
    /// Past the body limit, this much more is read and dropped so the client gets its 413.
    size_t drainLimit = 64u << 20;
    /// Requests for which this says yes are handled on the loop thread itself: only reads that
    /// never wait belong there (the others go to the workers). Called on the loop thread.
    std::function<bool(const HttpRequest&)> quick;
    /// The connection cap. A connection beyond it takes the place of the longest idle kept-alive
    /// one (no byte of a request come), or, with none idle, is answered 503 and closed. Out of
    /// descriptors, an idle one is closed the same way, or else accepting pauses (5 to 100 ms)
    /// until descriptors are free. At start the process's descriptor limit is raised (soft up
    /// to hard) to what this many connections need, or, when the hard limit is lower, the cap is
    /// lowered to fit it; the start's log line says which.
    int maxConnections = 10000;
    /// Called on the loop threads for every answer, the front's refusals included, just after its
    /// log line (it must take its own lock or use atomics).
    std::function<void(const HttpExchange&)> observe;
};

/// What the front holds at one moment, for the metrics.
struct HttpGauges {
    int connections = 0;        ///< open connections
    int maxConnections = 0;     ///< the cap in force (after fitting the descriptor limit)
    size_t queued = 0;          ///< requests waiting for a worker
    int handling = 0;           ///< requests handed over and not yet answered
    uint64_t acceptErrors = 0;  ///< failed accepts (out of descriptors and the like) since start
    uint64_t idleClosed = 0;    ///< idle kept-alive connections closed to take in new clients
};

class HttpServer {
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    using Logger = std::function<void(const std::string&)>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds and starts serving. `handler` runs on the worker threads, `log` receives one line per
    /// request (from the loop threads: it must take its own lock). False with `error` set when it cannot
    /// listen.
    bool Start(const HttpOptions& options, Handler handler, Logger log, std::string* error);
    /// Stops accepting, answers the requests already received, closes every connection.
    void Stop();
    int port() const { return port_; }
    bool running() const;
    HttpGauges Gauges() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    int port_ = -1;
};

/// The reason phrase of a status code ("OK", "Not Found", ...).
const char* HttpReason(int status);

/// `text` made safe for one log line: bytes outside printable ASCII (and the backslash) written as
/// \xNN, so that no outside input can end a line, cut it or forge another; spaces too unless
/// `keepSpaces`.
std::string LogEscape(std::string_view text, bool keepSpaces = false);

}  // namespace server
