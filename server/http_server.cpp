#include "server/http_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {

const char* HttpReason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string LogEscape(std::string_view text, bool keepSpaces) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if ((c > 0x20 && c < 0x7f && c != '\\') || (c == ' ' && keepSpaces)) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

/// After a closing answer the connection is read and dropped for this long before it closes, so
/// that unread request bytes do not turn the close into a reset that destroys the answer.
constexpr std::chrono::milliseconds kLinger{2000};
constexpr size_t kReadChunk = 64 * 1024;
constexpr std::chrono::milliseconds kSweepEvery{20};
/// Out of descriptors, the loop waits this long before it tries to accept again (doubling up to
/// the longest), instead of being woken again at once by the connections still waiting.
constexpr std::chrono::milliseconds kAcceptPauseFirst{5};
constexpr std::chrono::milliseconds kAcceptPauseLongest{100};
/// A connection that has sent nothing since it opened is idle (and may be closed for a new
/// client) after this long.
constexpr std::chrono::milliseconds kIdleUnansweredAfter{1000};

/// Descriptors a server needs beside its connections: listening sockets, the store's files and
/// connections, log files, the event loops' own.
int ReservedDescriptors(const HttpOptions& o) {
    return 64 + std::max(1, o.workers) + 4 * std::max(1, o.ioThreads);
}

/// Raises the soft descriptor limit to what `wanted` connections need (up to the hard limit), or
/// gives the number of connections that fit; `note` says which for the start's log line.
int FitDescriptorLimit(int wanted, int reserve, std::string* note) {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) {
        *note = "connections: at most " + std::to_string(wanted) + " (the descriptor limit is unknown)";
        return wanted;
    }
    auto need = static_cast<rlim_t>(wanted) + static_cast<rlim_t>(reserve);
    if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= need) {
        *note = "connections: at most " + std::to_string(wanted) + " (descriptor limit " +
                (lim.rlim_cur == RLIM_INFINITY ? std::string("unlimited") : std::to_string(lim.rlim_cur)) +
                ")";
        return wanted;
    }
    rlim_t before = lim.rlim_cur;
    rlim_t target = lim.rlim_max == RLIM_INFINITY ? need : std::min(need, lim.rlim_max);
    if (target > before) {
        rlimit raised = lim;
        raised.rlim_cur = target;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim.rlim_cur = target;
    }
    if (lim.rlim_cur >= need) {
        *note = "connections: at most " + std::to_string(wanted) + " (descriptor limit raised from " +
                std::to_string(before) + " to " + std::to_string(lim.rlim_cur) + ")";
        return wanted;
    }
    int fit = std::max(1, static_cast<int>(lim.rlim_cur) - reserve);
    if (static_cast<rlim_t>(reserve) >= lim.rlim_cur) fit = std::max(1, static_cast<int>(lim.rlim_cur) / 2);
    *note = "connections: at most " + std::to_string(fit) + ", not " + std::to_string(wanted) +
            ": the descriptor limit is " + std::to_string(lim.rlim_cur) + " (hard limit " +
            (lim.rlim_max == RLIM_INFINITY ? std::string("unlimited") : std::to_string(lim.rlim_max)) +
            "; raise it, e.g. LimitNOFILE=, to allow more)";
    return fit;
}

bool BareLineEnd(std::string_view head) {
    // Called with the bytes of a head not yet complete: every line of a request ends with CRLF,
    // so an LF alone (or a CR followed by anything but LF) can only be a malformed head, which
    // is refused now rather than at the deadline.
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return true;
        if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] != '\n') return true;
    }
    return false;
}

enum class State {
    Head,      ///< waiting for (the rest of) a request head; idle when nothing has come yet
    Body,      ///< reading a body of known length
    Handling,  ///< a worker has the request
    Writing,   ///< sending an answer
    Draining,  ///< answered and closing: reading and dropping what the client still sends
};

using HeadParser = http::request_parser<http::empty_body>;

struct Connection {
    explicit Connection(asio::io_context& io) : socket(io) {}
    uint64_t id = 0;
    tcp::socket socket;
    int fd = -1;
    std::string addr;
    State state = State::Head;
    bool closed = false;
    bool readArmed = false;   // a wait for readable is outstanding
    bool writeArmed = false;  // a wait for writable is outstanding
    std::string in;           // bytes received and not yet consumed
    std::string out;          // the answer being sent
    size_t outPos = 0;
    bool keepAlive = true;
    bool http11 = true;
    bool closeAfter = false;
    bool requestStarted = false;  // a byte of the current request has come
    bool served = false;          // a request of it has been answered
    TimePoint deadline;           // of the current state
    TimePoint requestStart;
    uint64_t drained = 0;
    /// The head being parsed; made at the request's first byte, dropped once the head is read.
    std::optional<HeadParser> parser;
    // The request being read or handled.
    HttpRequest request;
    size_t contentLength = 0;  // of the body still to come while dropping one
    uint64_t announced = 0;    // the Content-Length as sent, for the log
    bool expectContinue = false;
    bool dropBody = false;  // over the limit: read and drop, then answer 413
    int status = 0;         // of the answer being sent
};

struct Pool;

/// One event loop: its own listening socket (the kernel spreads new connections over the loops'
/// sockets), its connections and the answers its workers hand back.
struct Loop {
    HttpOptions options;
    HttpServer::Logger log;
    Pool* pool = nullptr;
    std::atomic<int>* open = nullptr;  // connections of every loop
    std::atomic<uint64_t>* acceptErrors = nullptr;
    std::atomic<uint64_t>* idleClosed = nullptr;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer sweepTimer{io};
    asio::steady_timer acceptTimer{io};
    std::thread thread;
    std::atomic<bool> running{false};
    bool stopping = false;  // loop thread only
    TimePoint stopBy{};
    std::chrono::milliseconds acceptPause{0};
    uint64_t acceptFailures = 0;  // of the present shortage

    // Connections, by id (a descriptor can be reused while a worker still holds an old request).
    std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections;
    uint64_t nextId = 1;
    int inFlight = 0;  // loop thread only
    std::atomic<int>* handling = nullptr;

    void Run();
    void ArmAccept();
    void Accept();
    void ArmSweep();
    void BeginStop();
    void CheckStopped();
    void ArmRead(const std::shared_ptr<Connection>& c);
    void ArmWrite(const std::shared_ptr<Connection>& c);
    void OnReadable(Connection& c);
    void Parse(Connection& c);
    bool ReadHead(Connection& c);
    void Dispatch(Connection& c);
    void Done(uint64_t id, HttpResponse response);
    void Answer(Connection& c, int status, const std::string& body, bool close,
                const std::string& contentType = "text/plain; charset=utf-8", double handlerMs = 0,
                const std::string& inField = {}, const std::string& note = {}, const char* refusal = nullptr,
                int retryAfter = 0);
    void Refuse(Connection& c, int status, const std::string& reason, const char* refusal);
    void Flush(Connection& c);
    void AfterAnswer(Connection& c);
    void Close(uint64_t id);
    void Sweep(TimePoint now);
    bool CloseLongestIdle(uint64_t keep = 0);
    std::shared_ptr<Connection> Find(uint64_t id) {
        auto it = connections.find(id);
        return it == connections.end() ? nullptr : it->second;
    }
    /// Nothing of a request has come (empty lines before one do not count).
    static bool Idle(const Connection& c) {
        return c.state == State::Head && (!c.requestStarted || (!c.parser && c.in.empty()));
    }
    std::string LogPrefix(const Connection& c) const {
        return LogEscape(c.addr) + " " +
               (c.request.method.empty() ? std::string("-") : LogEscape(c.request.method)) + " " +
               (c.request.path.empty() ? std::string("-") : LogEscape(c.request.path));
    }
    void Observe(const Connection& c, int status, const char* refusal, double handlerMs) {
        if (!options.observe) return;
        double total = std::chrono::duration<double, std::milli>(SteadyClock::now() - c.requestStart).count();
        options.observe(HttpExchange{c.request.method, c.request.path, status, refusal, handlerMs, total});
    }
};

/// The worker threads, shared by the loops: a request arrives here whole, with its loop to answer.
struct Pool {
    HttpServer::Handler handler;
    struct Job {
        Loop* loop;
        uint64_t id;
        HttpRequest request;
    };
    mutable std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    bool stop = false;
    std::vector<std::thread> workers;
    void Worker();
    HttpResponse Run(const HttpRequest& request) {
        auto started = SteadyClock::now();
        HttpResponse response;
        try {
            response = handler(request);
        } catch (const std::exception& e) {
            response = HttpResponse{500, std::string("internal error: ") + e.what() + "\n"};
        }
        response.handlerMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count();
        return response;
    }
    void Push(Loop* loop, uint64_t id, HttpRequest request) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(Job{loop, id, std::move(request)});
        }
        ready.notify_one();
    }
};

}  // namespace

struct HttpServer::State {
    Pool pool;
    std::vector<std::unique_ptr<Loop>> loops;
    std::atomic<int> open{0};
    std::atomic<int> handling{0};
    std::atomic<uint64_t> acceptErrors{0};
    std::atomic<uint64_t> idleClosed{0};
    int maxConnections = 0;
};

HttpServer::HttpServer() = default;
HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::running() const {
    return state_ && !state_->loops.empty() && state_->loops[0]->running.load();
}

HttpGauges HttpServer::Gauges() const {
    HttpGauges g;
    if (!state_) return g;
    g.connections = state_->open.load();
    g.maxConnections = state_->maxConnections;
    g.handling = state_->handling.load();
    g.acceptErrors = state_->acceptErrors.load();
    g.idleClosed = state_->idleClosed.load();
    std::lock_guard lock(state_->pool.mutex);
    g.queued = state_->pool.jobs.size();
    return g;
}

bool HttpServer::Start(const HttpOptions& given, Handler handler, Logger log, std::string* error) {
    Stop();
    state_ = std::make_unique<State>();
    State& st = *state_;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        state_.reset();
        port_ = -1;
        return false;
    };
    st.pool.handler = std::move(handler);
    HttpOptions options = given;
    std::string limitNote;
    options.maxConnections =
        FitDescriptorLimit(std::max(1, options.maxConnections), ReservedDescriptors(options), &limitNote);
    st.maxConnections = options.maxConnections;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    int loops = std::max(1, options.ioThreads);
    int port = options.port;
    for (int i = 0; i < loops; ++i) {
        auto l = std::make_unique<Loop>();
        l->options = options;
        l->log = log;
        l->pool = &st.pool;
        l->open = &st.open;
        l->handling = &st.handling;
        l->acceptErrors = &st.acceptErrors;
        l->idleClosed = &st.idleClosed;
        addrinfo* found = nullptr;
        std::string service = std::to_string(port);
        if (getaddrinfo(options.host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
            return fail("cannot resolve " + options.host);
        int listenFd = -1;
        int family = AF_INET;
        std::string why;
        for (addrinfo* a = found; a != nullptr && listenFd < 0; a = a->ai_next) {
            int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) {
                why = std::strerror(errno);
                continue;
            }
            int yes = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            // NOTE: every loop listens on the same port; the kernel hands each new connection to one.
            if (loops > 1) setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 4096) == 0) {
                listenFd = fd;
                family = a->ai_family;
            } else {
                why = std::strerror(errno);
                ::close(fd);
            }
        }
        freeaddrinfo(found);
        if (listenFd < 0)
            return fail("cannot listen on " + options.host + ":" + std::to_string(port) + ": " + why);
        boost::system::error_code ec;
        l->acceptor.assign(family == AF_INET6 ? tcp::v6() : tcp::v4(), listenFd, ec);
        if (ec) {
            ::close(listenFd);
            return fail("cannot listen on " + options.host + ": " + ec.message());
        }
        if (i == 0) {
            sockaddr_storage bound{};
            socklen_t len = sizeof bound;
            getsockname(listenFd, reinterpret_cast<sockaddr*>(&bound), &len);
            port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        }
        st.loops.push_back(std::move(l));
    }
    port_ = port;
    if (log) log(limitNote);
    int workers = std::max(1, options.workers);
    for (int i = 0; i < workers; ++i)
        st.pool.workers.emplace_back([&st] {
            pthread_setname_np(pthread_self(), "http-worker");
            st.pool.Worker();
        });
    for (auto& l : st.loops) {
        Loop* loop = l.get();
        loop->running = true;
        loop->thread = std::thread([loop] {
            pthread_setname_np(pthread_self(), "http-loop");
            loop->Run();
        });
    }
    return true;
}

void HttpServer::Stop() {
    if (!state_) return;
    State& st = *state_;
    for (auto& l : st.loops) {
        Loop* loop = l.get();
        asio::post(loop->io, [loop] { loop->BeginStop(); });
    }
    for (auto& l : st.loops)
        if (l->thread.joinable()) l->thread.join();
    {
        std::lock_guard lock(st.pool.mutex);
        st.pool.stop = true;
    }
    st.pool.ready.notify_all();
    for (std::thread& t : st.pool.workers) t.join();
    for (auto& l : st.loops) {
        for (auto& [id, c] : l->connections) {
            boost::system::error_code ec;
            c->closed = true;
            c->socket.close(ec);
        }
        l->connections.clear();
        // What is still queued on the loop (the waits just cancelled, answers of the workers)
        // runs now, finding its connection gone, so that everything is released in order.
        l->sweepTimer.cancel();
        l->acceptTimer.cancel();
        l->io.restart();
        l->io.poll();
    }
    state_.reset();
    port_ = -1;
}

void Pool::Worker() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [this] { return stop || !jobs.empty(); });
            if (jobs.empty()) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        HttpResponse response = Run(job.request);
        Loop* loop = job.loop;
        asio::post(loop->io, [loop, id = job.id, response = std::move(response)]() mutable {
            loop->Done(id, std::move(response));
        });
    }
}

void Loop::Run() {
    ArmAccept();
    ArmSweep();
    auto guard = asio::make_work_guard(io);
    for (;;) {
        try {
            io.run();
            break;
        } catch (const std::exception& e) {
            log(std::string("http loop: ") + e.what());
        }
    }
    running = false;
}

void Loop::ArmSweep() {
    sweepTimer.expires_after(kSweepEvery);
    sweepTimer.async_wait([this](const boost::system::error_code& ec) {
        if (ec) return;
        Sweep(SteadyClock::now());
        CheckStopped();
        ArmSweep();
    });
}

void Loop::ArmAccept() {
    if (!acceptor.is_open()) return;
    acceptor.async_wait(tcp::acceptor::wait_read, [this](const boost::system::error_code& ec) {
        if (!ec) Accept();
    });
}

void Loop::BeginStop() {
    if (stopping) return;
    stopping = true;
    stopBy = SteadyClock::now() + std::chrono::seconds(5);
    boost::system::error_code ec;
    acceptTimer.cancel();
    acceptor.close(ec);  // no new connections; idle ones close now, the others once answered
    Sweep(SteadyClock::now());
    CheckStopped();
}

void Loop::CheckStopped() {
    if (!stopping) return;
    if ((connections.empty() && inFlight == 0) || SteadyClock::now() > stopBy) io.stop();
}

void Loop::Accept() {
    for (;;) {
        if (!acceptor.is_open()) return;
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&peer), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
            if (err == EAGAIN || err == EWOULDBLOCK) break;
            // Out of descriptors (or memory): the connections stay in the backlog, and the
            // listening socket stays readable, so waiting for it again would wake at once and spin.
            // Pause instead, longer while it lasts, and take them once something has closed.
            // NOTE: with the table full accept fails so even when nobody waits; only a client
            // that does is worth a pause or an idle connection's place.
            pollfd waiting{acceptor.native_handle(), POLLIN, 0};
            if (::poll(&waiting, 1, 0) <= 0) break;
            acceptErrors->fetch_add(1);
            // A kept-alive connection waiting for nothing gives its descriptor to a new client.
            if (CloseLongestIdle()) continue;
            if (acceptFailures++ == 0)
                log(std::string("accept: ") + std::strerror(err) + "; new connections wait (" +
                    std::to_string(connections.size()) + " open on this loop)");
            acceptPause =
                acceptPause.count() == 0 ? kAcceptPauseFirst : std::min(acceptPause * 2, kAcceptPauseLongest);
            acceptTimer.expires_after(acceptPause);
            acceptTimer.async_wait([this](const boost::system::error_code& ec) {
                if (!ec) Accept();
            });
            return;
        }
        if (acceptFailures > 0) {
            log("accept: accepting again after " + std::to_string(acceptFailures) + " failed attempts");
            acceptFailures = 0;
        }
        acceptPause = std::chrono::milliseconds(0);
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        char host[INET6_ADDRSTRLEN] = "?";
        if (peer.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, host, sizeof host);
        else if (peer.ss_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, host, sizeof host);
        auto c = std::make_shared<Connection>(io);
        boost::system::error_code ec;
        c->socket.assign(peer.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, ec);
        if (ec) {
            log("accept: cannot watch the new connection: " + ec.message());
            ::close(fd);
            continue;
        }
        uint64_t id = nextId++;
        c->id = id;
        c->fd = fd;
        c->addr = host;
        c->requestStart = SteadyClock::now();
        c->deadline = c->requestStart + options.requestDeadline;
        connections.emplace(id, c);
        int total = open->fetch_add(1) + 1;
        if (total > options.maxConnections && !CloseLongestIdle(id)) {
            Answer(*c, 503, "too many connections\n", true, "text/plain; charset=utf-8", 0, {}, {},
                   "too_many_connections");
            continue;
        }
        ArmRead(c);
    }
    ArmAccept();
}

void Loop::ArmRead(const std::shared_ptr<Connection>& c) {
    if (c->readArmed || c->closed) return;
    c->readArmed = true;
    c->socket.async_wait(tcp::socket::wait_read, [this, c](const boost::system::error_code&) {
        c->readArmed = false;
        if (c->closed) return;
        if (c->state == State::Head || c->state == State::Body || c->state == State::Draining) OnReadable(*c);
    });
}

void Loop::ArmWrite(const std::shared_ptr<Connection>& c) {
    if (c->writeArmed || c->closed) return;
    c->writeArmed = true;
    c->socket.async_wait(tcp::socket::wait_write, [this, c](const boost::system::error_code&) {
        c->writeArmed = false;
        if (c->closed) return;
        if (c->state == State::Writing) Flush(*c);
    });
}

void Loop::Close(uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    std::shared_ptr<Connection> c = it->second;
    connections.erase(it);
    c->closed = true;
    boost::system::error_code ec;
    c->socket.close(ec);  // the waits still outstanding end with an error and see `closed`
    open->fetch_sub(1);
    CheckStopped();
}

void Loop::OnReadable(Connection& c) {
    uint64_t id = c.id;
    char buffer[kReadChunk];
    for (;;) {
        ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (c.state == State::Draining) {
                c.drained += static_cast<uint64_t>(n);
                if (c.drained > options.drainLimit) {
                    Close(id);
                    return;
                }
                continue;
            }
            if (c.state == State::Body && c.dropBody) {
                size_t take = std::min(static_cast<size_t>(n), c.contentLength);
                c.contentLength -= take;
                c.drained += take;
                if (c.contentLength == 0) {
                    c.in.assign(buffer + take, static_cast<size_t>(n) - take);
                    Refuse(c, 413, "request body larger than " + std::to_string(options.bodyLimit) + " bytes",
                           "body_too_large");
                    return;
                }
                continue;
            }
            if (!c.requestStarted && c.state == State::Head) {
                c.requestStarted = true;
                c.requestStart = SteadyClock::now();
                c.deadline = c.requestStart + options.requestDeadline;
            }
            c.in.append(buffer, static_cast<size_t>(n));
            if (c.in.size() >= 4 * kReadChunk) break;  // parse what came before reading on
            continue;
        }
        if (n == 0) {
            // The client closed (or half-closed) its side.
            if (c.state == State::Draining) {
                Close(id);
                return;
            }
            Parse(c);  // a whole request may still be in the buffer
            std::shared_ptr<Connection> again = Find(id);
            if (!again) return;
            Connection& k = *again;
            if (k.state == State::Handling || k.state == State::Writing) {
                k.keepAlive = false;  // answer it, then close
                return;
            }
            if (k.state == State::Body) {
                // Cut short (a dropped connection): never handled as if it were whole.
                k.keepAlive = false;
                std::string reason = "request body ended after " + std::to_string(k.in.size()) + " of " +
                                     std::to_string(k.contentLength) + " bytes; nothing handled\n";
                Answer(k, 400, reason, true, "text/plain; charset=utf-8", 0,
                       std::to_string(k.in.size()) + "/" + std::to_string(k.contentLength), {}, "cut_short");
                return;
            }
            if (k.state == State::Head && k.requestStarted && (k.parser || !k.in.empty())) {
                log(LogEscape(k.addr) + " - - 400 in=" + std::to_string(k.in.size()) +
                    " out=0 request head ended early; nothing handled");
                Observe(k, 400, "cut_short", 0);
            }
            Close(id);
            return;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        Close(id);  // reset by the peer
        return;
    }
    if (c.state == State::Head || c.state == State::Body) Parse(c);
    if (std::shared_ptr<Connection> k = Find(id))
        if (k->state == State::Head || k->state == State::Body || k->state == State::Draining) ArmRead(k);
}

void Loop::Parse(Connection& c) {
    if (c.state == State::Head) {
        if (!c.parser) {
            // Empty lines before a request are ignored (as RFC 9112 asks of a server).
            size_t skip = 0;
            while (c.in.size() >= skip + 2 && c.in[skip] == '\r' && c.in[skip + 1] == '\n') skip += 2;
            c.in.erase(0, skip);
            if (c.in.empty() || c.in == "\r") return;
            c.parser.emplace();
            c.parser->header_limit(
                static_cast<std::uint32_t>(std::min<size_t>(options.headerLimit, UINT32_MAX)));
            // NOTE: the body's length is checked below, to answer and drain as we choose (an
            // empty limit here would refuse every body: it compares as less than any length).
            c.parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        }
        boost::beast::error_code ec;
        size_t used = c.parser->put(asio::buffer(c.in.data(), c.in.size()), ec);
        c.in.erase(0, used);
        if (ec == http::error::need_more) {
            if (c.in.size() > options.headerLimit)
                Refuse(c, 431, "request head larger than " + std::to_string(options.headerLimit) + " bytes",
                       "head_too_large");
            else if (BareLineEnd(c.in))
                Refuse(c, 400, "malformed request head: every line must end with CR LF", "malformed_request");
            return;
        }
        if (ec == http::error::header_limit) {
            Refuse(c, 431, "request head larger than " + std::to_string(options.headerLimit) + " bytes",
                   "head_too_large");
            return;
        }
        if (ec) {
            const char* why = "malformed request head";
            if (ec == http::error::bad_content_length)
                why = "Content-Length must be one plain decimal number";
            else if (ec == http::error::bad_line_ending)
                why = "malformed request head: every line must end with CR LF";
            else if (ec == http::error::bad_method || ec == http::error::bad_target ||
                     ec == http::error::bad_version)
                why = "malformed request line";
            else if (ec == http::error::bad_field || ec == http::error::bad_value)
                why = "malformed header line";
            else if (ec == http::error::bad_transfer_encoding)
                why = "malformed Transfer-Encoding";
            Refuse(c, 400, why, "malformed_request");
            return;
        }
        if (!c.parser->is_header_done()) return;
        if (!ReadHead(c)) return;
        if (c.contentLength > options.bodyLimit) {
            if (c.expectContinue ||
                c.contentLength - std::min(c.in.size(), c.contentLength) > options.drainLimit) {
                // The client waits for our word (or the body is beyond reason): refuse at once.
                Refuse(c, 413, "request body larger than " + std::to_string(options.bodyLimit) + " bytes",
                       "body_too_large");
                return;
            }
            // Read and drop the body, then answer, so that the client is not reset mid-send.
            size_t have = std::min(c.in.size(), c.contentLength);
            c.contentLength -= have;
            c.in.erase(0, have);
            c.dropBody = true;
            c.state = State::Body;
            if (c.contentLength == 0)
                Refuse(c, 413, "request body larger than " + std::to_string(options.bodyLimit) + " bytes",
                       "body_too_large");
            return;
        }
        c.state = State::Body;
        if (c.expectContinue && c.in.size() < c.contentLength) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            (void)!::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
        }
    }
    if (c.state == State::Body && !c.dropBody && c.in.size() >= c.contentLength) {
        c.request.body = c.in.substr(0, c.contentLength);
        c.in.erase(0, c.contentLength);
        Dispatch(c);
    }
}

bool Loop::ReadHead(Connection& c) {
    // The parser has taken the head and nothing more (the body, and whatever follows, stays in
    // `in`).
    const auto& head = c.parser->get();
    c.request = HttpRequest{};
    c.request.remoteAddr = c.addr;
    c.contentLength = 0;
    c.announced = 0;
    c.expectContinue = false;
    c.dropBody = false;
    c.request.method = std::string(head.method_string());
    std::string_view target(head.target().data(), head.target().size());
    std::string_view path = target.substr(0, target.find('?'));
    c.request.path = std::string(path);
    c.http11 = head.version() == 11;
    c.keepAlive = head.keep_alive();
    std::optional<uint64_t> length;
    if (auto n = c.parser->content_length()) length = *n;
    bool chunked = head.find(http::field::transfer_encoding) != head.end();
    auto expect = head.find(http::field::expect);
    c.expectContinue =
        c.http11 && expect != head.end() && boost::beast::iequals(expect->value(), "100-continue");
    if (auto type = head.find(http::field::content_type); type != head.end())
        c.request.contentType = std::string(type->value());
    c.parser.reset();
    if (c.request.path.empty() || c.request.path[0] != '/') {
        Refuse(c, 400, "malformed request target", "malformed_request");
        return false;
    }
    if (chunked) {
        // NOTE: the game and every client we serve send a Content-Length; a chunked body is
        // refused rather than taken in.
        Refuse(c, 411, "send the body with a Content-Length", "length_required");
        return false;
    }
    c.contentLength = length.value_or(0);
    c.announced = c.contentLength;
    return true;
}

void Loop::Dispatch(Connection& c) {
    c.state = State::Handling;
    ++inFlight;
    handling->fetch_add(1);
    if (options.quick && options.quick(c.request)) {
        // Quick reads are answered here, sparing the hand-over to a worker and back.
        Done(c.id, pool->Run(c.request));
        return;
    }
    HttpRequest kept{c.request.method, c.request.path, {}, c.addr, {}};
    pool->Push(this, c.id, std::move(c.request));
    c.request = std::move(kept);
}

void Loop::Done(uint64_t id, HttpResponse response) {
    --inFlight;
    handling->fetch_sub(1);
    std::shared_ptr<Connection> c = Find(id);
    if (!c) {
        CheckStopped();
        return;  // the client went away meanwhile
    }
    Answer(*c, response.status, response.body, !c->keepAlive || stopping, response.contentType,
           response.handlerMs, {}, response.logNote, nullptr, response.retryAfterSeconds);
}

void Loop::Answer(Connection& c, int status, const std::string& body, bool close,
                  const std::string& contentType, double handlerMs, const std::string& inField,
                  const std::string& note, const char* refusal, int retryAfter) {
    if (stopping) close = true;
    c.closeAfter = close;
    bool head = c.request.method == "HEAD";
    char line[256];
    int n = std::snprintf(line, sizeof line,
                          "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n"
                          "Server-Timing: app;dur=%.1f\r\n%s\r\n",
                          status, HttpReason(status), contentType.c_str(), body.size(), handlerMs,
                          close ? "Connection: close\r\n" : (c.http11 ? "" : "Connection: keep-alive\r\n"));
    c.out.assign(line, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof line) - 1)));
    if (retryAfter > 0) c.out.insert(c.out.size() - 2, "Retry-After: " + std::to_string(retryAfter) + "\r\n");
    if (!head) c.out += body;
    c.outPos = 0;
    char timing[32];
    std::snprintf(timing, sizeof timing, " %.1fms", handlerMs);
    c.status = status;
    std::string logLine = LogPrefix(c) + " " + std::to_string(status) +
                          " in=" + (inField.empty() ? std::to_string(c.announced) : inField) +
                          " out=" + std::to_string(body.size()) + timing;
    if (status >= 400)
        logLine += " " + LogEscape(body.substr(0, std::min<size_t>(body.find('\n'), 200)), true);
    if (!note.empty()) logLine += " (" + LogEscape(note.substr(0, 200), true) + ")";
    // NOTE: logged before the first byte goes out, so that a client holding its answer finds the
    // line already written; an answer that then cannot be delivered gets a second line.
    log(logLine);
    Observe(c, status, refusal, handlerMs);
    c.state = State::Writing;
    Flush(c);
}

void Loop::Refuse(Connection& c, int status, const std::string& reason, const char* refusal) {
    c.keepAlive = false;
    c.parser.reset();
    Answer(c, status, reason + "\n", true, "text/plain; charset=utf-8", 0, {}, {}, refusal);
}

void Loop::Flush(Connection& c) {
    uint64_t id = c.id;
    while (c.outPos < c.out.size()) {
        ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n > 0) {
            c.outPos += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (c.deadline < SteadyClock::now() + options.requestDeadline)
                c.deadline = SteadyClock::now() + options.requestDeadline;
            if (std::shared_ptr<Connection> k = Find(id)) ArmWrite(k);
            return;
        }
        log(LogPrefix(c) + " " + std::to_string(c.status) + " answer not delivered: the connection broke");
        Close(id);
        return;
    }
    AfterAnswer(c);
}

void Loop::AfterAnswer(Connection& c) {
    c.out.clear();
    c.outPos = 0;
    std::shared_ptr<Connection> self = Find(c.id);
    if (!self) return;
    if (c.closeAfter) {
        ::shutdown(c.fd, SHUT_WR);
        c.state = State::Draining;
        c.in.clear();
        c.drained = 0;
        c.deadline = SteadyClock::now() + kLinger;
        ArmRead(self);
        return;
    }
    c.state = State::Head;
    c.served = true;
    c.request = HttpRequest{};
    c.contentLength = 0;
    c.requestStarted = !c.in.empty();
    c.requestStart = SteadyClock::now();
    c.deadline = c.requestStart + (c.requestStarted ? options.requestDeadline : options.idleTimeout);
    if (!c.in.empty()) {
        // The next request came along already: taken from the loop, so that many requests sent
        // back to back are not answered in ever deeper calls.
        asio::post(io, [this, self] {
            if (self->closed || self->state != State::Head) return;
            Parse(*self);
            if (!self->closed && (self->state == State::Head || self->state == State::Body)) ArmRead(self);
        });
        return;
    }
    ArmRead(self);
}

bool Loop::CloseLongestIdle(uint64_t keep) {
    // Only connections with no byte of a request: closing one loses nothing (its client opens
    // another when it has something to send).
    // A connection just opened counts once it has had time to send its request.
    TimePoint openedBefore = SteadyClock::now() - kIdleUnansweredAfter;
    std::shared_ptr<Connection> longest;
    for (auto& [id, c] : connections)
        if (id != keep && c->state == State::Head && !c->requestStarted &&
            (c->served || c->requestStart <= openedBefore) &&
            (!longest || c->requestStart < longest->requestStart))
            longest = c;
    if (!longest) return false;
    idleClosed->fetch_add(1);
    Close(longest->id);
    return true;
}

void Loop::Sweep(TimePoint now) {
    std::vector<uint64_t> late;
    for (auto& [id, c] : connections) {
        bool idle = Idle(*c) || c->state == State::Draining;
        if ((c->state != State::Handling && now >= c->deadline) || (stopping && idle)) late.push_back(id);
    }
    for (uint64_t id : late) {
        std::shared_ptr<Connection> k = Find(id);
        if (!k) continue;
        Connection& c = *k;
        if (Idle(c) || c.state == State::Draining) {
            Close(id);  // idle keep-alive connection, or done lingering
        } else if (c.state == State::Head || c.state == State::Body) {
            c.keepAlive = false;
            c.parser.reset();
            std::string received = std::to_string(c.in.size());
            if (c.state == State::Body) received += "/" + std::to_string(c.announced);
            Answer(c, 408,
                   "request not whole within " + std::to_string(options.requestDeadline.count()) + " ms\n",
                   true, "text/plain; charset=utf-8", 0, received, {}, "request_timeout");
        } else {
            if (c.state == State::Writing)
                log(LogPrefix(c) + " " + std::to_string(c.status) +
                    " answer not delivered: the client did not read it in time");
            Close(id);
        }
    }
}

}  // namespace server
