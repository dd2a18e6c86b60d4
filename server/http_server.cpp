#include "server/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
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

namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

/// After a closing answer the connection is read and dropped for this long before it closes, so
/// that unread request bytes do not turn the close into a reset that destroys the answer.
constexpr std::chrono::milliseconds kLinger{2000};
constexpr size_t kReadChunk = 64 * 1024;

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IContains(std::string_view text, std::string_view word) {
    // Comma-separated tokens, as Connection and Transfer-Encoding carry them.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view token = text.substr(start, end - start);
        while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.remove_prefix(1);
        while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.remove_suffix(1);
        if (IEquals(token, word)) return true;
        start = end + 1;
    }
    return false;
}

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

/// A Content-Length: plain decimal digits that fit; nothing for a sign, spaces inside, a fraction
/// or a number too large to be any real body.
std::optional<uint64_t> ParseLength(std::string_view v) {
    if (v.empty() || v.size() > 18) return std::nullopt;
    uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n;
}

void SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

enum class State {
    Head,      ///< waiting for (the rest of) a request head; idle when nothing has come yet
    Body,      ///< reading a body of known length
    Handling,  ///< a worker has the request
    Writing,   ///< sending an answer
    Draining,  ///< answered and closing: reading and dropping what the client still sends
};

struct Connection {
    uint64_t id = 0;
    int fd = -1;
    std::string addr;
    State state = State::Head;
    std::string in;   // bytes received and not yet consumed
    std::string out;  // the answer being sent
    size_t outPos = 0;
    bool keepAlive = true;
    bool http11 = true;
    bool closeAfter = false;
    bool requestStarted = false;  // a byte of the current request has come
    TimePoint deadline;           // of the current state
    TimePoint requestStart;
    uint64_t drained = 0;
    uint32_t events = 0;  // the epoll interest now set
    // The request being read or handled.
    HttpRequest request;
    size_t contentLength = 0;  // of the body still to come while dropping one
    uint64_t announced = 0;    // the Content-Length as sent, for the log
    bool expectContinue = false;
    bool dropBody = false;  // over the limit: read and drop, then answer 413
    // The log line of the answer being sent, written once it is out.
    std::string logLine;
    int status = 0;  // of the answer being sent
};

struct Pool;

/// One event loop: its own listening socket (the kernel spreads new connections over the loops'
/// sockets), its connections and the answers its workers hand back.
struct Loop {
    HttpOptions options;
    HttpServer::Logger log;
    Pool* pool = nullptr;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};

    // Connections, by id (an fd can be reused while a worker still holds an old request).
    std::unordered_map<uint64_t, Connection> connections;
    std::unordered_map<int, uint64_t> byFd;
    uint64_t nextId = 1;

    struct Done {
        uint64_t id;
        HttpResponse response;
    };
    std::mutex doneMutex;
    std::vector<Done> done;
    int inFlight = 0;  // loop thread only

    void Run();
    void Accept();
    void OnReadable(Connection& c);
    void OnWritable(Connection& c);
    void Parse(Connection& c);
    bool ParseHead(Connection& c, size_t headEnd);
    void Dispatch(Connection& c);
    void Answer(Connection& c, int status, const std::string& body, bool close,
                const std::string& contentType = "text/plain; charset=utf-8", double handlerMs = 0,
                const std::string& inField = {}, const std::string& note = {}, int retryAfter = 0);
    void Refuse(Connection& c, int status, const std::string& reason);
    void Flush(Connection& c);
    void AfterAnswer(Connection& c);
    void Watch(Connection& c, uint32_t events);
    void Close(uint64_t id);
    void CollectDone();
    void Sweep(TimePoint now);
    std::string LogPrefix(const Connection& c) const {
        return c.addr + " " + (c.request.method.empty() ? std::string("-") : c.request.method) + " " +
               (c.request.path.empty() ? std::string("-") : c.request.path);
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
    std::mutex mutex;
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
};

HttpServer::HttpServer() = default;
HttpServer::~HttpServer() {
    Stop();
}

bool HttpServer::running() const {
    return state_ && !state_->loops.empty() && state_->loops[0]->running.load();
}

bool HttpServer::Start(const HttpOptions& options, Handler handler, Logger log, std::string* error) {
    Stop();
    state_ = std::make_unique<State>();
    State& st = *state_;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        for (auto& l : st.loops) {
            if (l->listenFd >= 0) ::close(l->listenFd);
            if (l->epollFd >= 0) ::close(l->epollFd);
            if (l->wakeFd >= 0) ::close(l->wakeFd);
        }
        state_.reset();
        port_ = -1;
        return false;
    };
    st.pool.handler = std::move(handler);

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
        addrinfo* found = nullptr;
        std::string service = std::to_string(port);
        if (getaddrinfo(options.host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
            return fail("cannot resolve " + options.host);
        for (addrinfo* a = found; a != nullptr && l->listenFd < 0; a = a->ai_next) {
            int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            int yes = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            // NOTE: every loop listens on the same port; the kernel hands each new connection to one.
            if (loops > 1) setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 4096) == 0) {
                l->listenFd = fd;
            } else {
                ::close(fd);
            }
        }
        freeaddrinfo(found);
        if (l->listenFd < 0) {
            std::string why = std::strerror(errno);
            st.loops.push_back(std::move(l));
            return fail("cannot listen on " + options.host + ":" + std::to_string(port) + ": " + why);
        }
        SetNonBlocking(l->listenFd);
        if (i == 0) {
            sockaddr_storage bound{};
            socklen_t len = sizeof bound;
            getsockname(l->listenFd, reinterpret_cast<sockaddr*>(&bound), &len);
            port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        }
        l->epollFd = epoll_create1(EPOLL_CLOEXEC);
        l->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (l->epollFd < 0 || l->wakeFd < 0) {
            st.loops.push_back(std::move(l));
            return fail("cannot create the event loop");
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = l->listenFd;
        epoll_ctl(l->epollFd, EPOLL_CTL_ADD, l->listenFd, &ev);
        ev.data.fd = l->wakeFd;
        epoll_ctl(l->epollFd, EPOLL_CTL_ADD, l->wakeFd, &ev);
        st.loops.push_back(std::move(l));
    }
    port_ = port;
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
        l->stopping = true;
        uint64_t one = 1;
        if (l->wakeFd >= 0) (void)!::write(l->wakeFd, &one, sizeof one);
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
        for (auto& [id, c] : l->connections) ::close(c.fd);
        if (l->listenFd >= 0) ::close(l->listenFd);
        ::close(l->epollFd);
        ::close(l->wakeFd);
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
        {
            std::lock_guard lock(job.loop->doneMutex);
            job.loop->done.push_back(Loop::Done{job.id, std::move(response)});
        }
        uint64_t one = 1;
        (void)!::write(job.loop->wakeFd, &one, sizeof one);
    }
}

void Loop::Run() {
    std::vector<epoll_event> events(256);
    TimePoint lastSweep = SteadyClock::now();
    TimePoint stopBy{};
    for (;;) {
        if (stopping && listenFd >= 0) {
            // No new connections; idle ones close now, the others once answered.
            epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
            ::close(listenFd);
            listenFd = -1;
            stopBy = SteadyClock::now() + std::chrono::seconds(5);
        }
        if (stopping) {
            std::vector<uint64_t> idle;
            for (auto& [id, c] : connections)
                if ((c.state == State::Head && !c.requestStarted) || c.state == State::Draining)
                    idle.push_back(id);
            for (uint64_t id : idle) Close(id);
            if ((connections.empty() && inFlight == 0) || SteadyClock::now() > stopBy) break;
        }
        int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), 50);
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == listenFd) {
                Accept();
                continue;
            }
            if (fd == wakeFd) {
                uint64_t count = 0;
                (void)!::read(wakeFd, &count, sizeof count);
                CollectDone();
                continue;
            }
            auto it = byFd.find(fd);
            if (it == byFd.end()) continue;
            uint64_t id = it->second;
            uint32_t e = events[i].events;
            if (e & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                auto c = connections.find(id);
                if (c != connections.end()) OnReadable(c->second);
            }
            if (e & EPOLLOUT) {
                auto c = connections.find(id);
                if (c != connections.end()) OnWritable(c->second);
            }
        }
        TimePoint now = SteadyClock::now();
        if (now - lastSweep >= std::chrono::milliseconds(20)) {
            Sweep(now);
            lastSweep = now;
        }
    }
    running = false;
}

void Loop::Accept() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN, or out of descriptors: the rest wait in the backlog
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        char host[INET6_ADDRSTRLEN] = "?";
        if (peer.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, host, sizeof host);
        else if (peer.ss_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, host, sizeof host);
        uint64_t id = nextId++;
        Connection& c = connections[id];
        c.id = id;
        c.fd = fd;
        c.addr = host;
        c.requestStart = SteadyClock::now();
        c.deadline = c.requestStart + options.requestDeadline;
        byFd[fd] = id;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
        c.events = EPOLLIN;
        if (static_cast<int>(connections.size()) > options.maxConnections) {
            Answer(c, 503, "too many connections\n", true);
            continue;
        }
    }
}

void Loop::Watch(Connection& c, uint32_t e) {
    if (c.events == e) return;
    // NOTE: a connection that waits for its worker is taken out of the set altogether, since a
    // hang-up is reported even with no interest and would spin the loop.
    epoll_event ev{};
    ev.events = e;
    ev.data.fd = c.fd;
    if (e == 0)
        epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    else
        epoll_ctl(epollFd, c.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &ev);
    c.events = e;
}

void Loop::Close(uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    if (it->second.events != 0) epoll_ctl(epollFd, EPOLL_CTL_DEL, it->second.fd, nullptr);
    ::close(it->second.fd);
    byFd.erase(it->second.fd);
    connections.erase(it);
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
                    Refuse(c, 413,
                           "request body larger than " + std::to_string(options.bodyLimit) + " bytes");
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
            auto again = connections.find(id);
            if (again == connections.end()) return;
            Connection& k = again->second;
            if (k.state == State::Handling || k.state == State::Writing) {
                k.keepAlive = false;  // answer it, then close
                Watch(k, k.state == State::Writing ? static_cast<uint32_t>(EPOLLOUT) : 0u);
                return;
            }
            if (k.state == State::Body) {
                // Cut short (a dropped connection): never handled as if it were whole.
                k.keepAlive = false;
                std::string reason = "request body ended after " + std::to_string(k.in.size()) + " of " +
                                     std::to_string(k.contentLength) + " bytes; nothing handled\n";
                Answer(k, 400, reason, true, "text/plain; charset=utf-8", 0,
                       std::to_string(k.in.size()) + "/" + std::to_string(k.contentLength));
                return;
            }
            if (k.state == State::Head && k.requestStarted)
                log(k.addr + " - - 400 in=" + std::to_string(k.in.size()) +
                    " out=0 request head ended early; nothing handled");
            Close(id);
            return;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        Close(id);  // reset by the peer
        return;
    }
    if (c.state == State::Head || c.state == State::Body) Parse(c);
}

void Loop::Parse(Connection& c) {
    if (c.state == State::Head) {
        size_t headEnd = c.in.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            // Tolerate blank lines between requests.
            while (c.in.size() >= 2 && c.in.compare(0, 2, "\r\n") == 0) c.in.erase(0, 2);
            if (c.in.size() > options.headerLimit)
                Refuse(c, 431, "request head larger than " + std::to_string(options.headerLimit) + " bytes");
            return;
        }
        if (headEnd > options.headerLimit) {
            Refuse(c, 431, "request head larger than " + std::to_string(options.headerLimit) + " bytes");
            return;
        }
        if (!ParseHead(c, headEnd)) return;
        c.in.erase(0, headEnd + 4);
        if (c.contentLength > options.bodyLimit) {
            if (c.expectContinue ||
                c.contentLength - std::min(c.in.size(), c.contentLength) > options.drainLimit) {
                // The client waits for our word (or the body is beyond reason): refuse at once.
                Refuse(c, 413, "request body larger than " + std::to_string(options.bodyLimit) + " bytes");
                return;
            }
            // Read and drop the body, then answer, so that the client is not reset mid-send.
            size_t have = std::min(c.in.size(), c.contentLength);
            c.contentLength -= have;
            c.in.erase(0, have);
            c.dropBody = true;
            c.state = State::Body;
            if (c.contentLength == 0)
                Refuse(c, 413, "request body larger than " + std::to_string(options.bodyLimit) + " bytes");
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

bool Loop::ParseHead(Connection& c, size_t headEnd) {
    std::string_view head(c.in.data(), headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    c.request = HttpRequest{};
    c.request.remoteAddr = c.addr;
    c.contentLength = 0;
    c.announced = 0;
    c.expectContinue = false;
    c.dropBody = false;
    size_t sp1 = line.find(' ');
    size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0) {
        Refuse(c, 400, "malformed request line");
        return false;
    }
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    for (char ch : method)
        if (!IsTokenChar(ch)) {
            Refuse(c, 400, "malformed request line");
            return false;
        }
    c.request.method = std::string(method);
    std::string_view path = target.substr(0, target.find('?'));
    if (path.empty() || path[0] != '/') {
        Refuse(c, 400, "malformed request target");
        return false;
    }
    c.request.path = std::string(path);
    bool http11 = version == "HTTP/1.1";
    if (!http11 && version != "HTTP/1.0") {
        Refuse(c, 400, "unsupported HTTP version");
        return false;
    }
    c.keepAlive = http11;
    c.http11 = http11;
    std::optional<uint64_t> length;
    bool chunked = false;
    size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string_view::npos) end = head.size();
        std::string_view h = head.substr(pos, end - pos);
        pos = end + 2;
        size_t colon = h.find(':');
        if (colon == std::string_view::npos || colon == 0 || h[0] == ' ' || h[0] == '\t') {
            Refuse(c, 400, "malformed header line");
            return false;
        }
        std::string_view name = h.substr(0, colon);
        for (char ch : name)
            if (!IsTokenChar(ch)) {
                Refuse(c, 400, "malformed header line");
                return false;
            }
        std::string_view value = h.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (IEquals(name, "Content-Length")) {
            std::optional<uint64_t> n = ParseLength(value);
            if (!n || (length && *length != *n)) {
                Refuse(c, 400, "Content-Length must be one plain decimal number");
                return false;
            }
            length = n;
        } else if (IEquals(name, "Transfer-Encoding")) {
            chunked = true;
        } else if (IEquals(name, "Connection")) {
            if (IContains(value, "close")) c.keepAlive = false;
            if (!http11 && IContains(value, "keep-alive")) c.keepAlive = true;
        } else if (IEquals(name, "Expect")) {
            if (IEquals(value, "100-continue")) c.expectContinue = http11;
        } else if (IEquals(name, "Content-Type")) {
            c.request.contentType = std::string(value);
        }
    }
    if (chunked) {
        // NOTE: the game and every client we serve send a Content-Length; a chunked body is
        // refused rather than guessed at.
        Refuse(c, 411, "send the body with a Content-Length");
        return false;
    }
    c.contentLength = length.value_or(0);
    c.announced = c.contentLength;
    return true;
}

void Loop::Dispatch(Connection& c) {
    c.state = State::Handling;
    Watch(c, 0);
    ++inFlight;
    if (options.quick && options.quick(c.request)) {
        // Quick reads are answered here, sparing the hand-over to a worker and back.
        HttpResponse r = pool->Run(c.request);
        {
            std::lock_guard lock(doneMutex);
            done.push_back(Done{c.id, std::move(r)});
        }
        CollectDone();
        return;
    }
    HttpRequest kept{c.request.method, c.request.path, {}, c.addr, {}};
    pool->Push(this, c.id, std::move(c.request));
    c.request = std::move(kept);
}

void Loop::CollectDone() {
    std::vector<Done> ready;
    {
        std::lock_guard lock(doneMutex);
        ready.swap(done);
    }
    for (Done& d : ready) {
        --inFlight;
        auto it = connections.find(d.id);
        if (it == connections.end()) continue;  // the client went away meanwhile
        Connection& c = it->second;
        Answer(c, d.response.status, d.response.body, !c.keepAlive || stopping, d.response.contentType,
               d.response.handlerMs, {}, d.response.logNote, d.response.retryAfterSeconds);
    }
}

void Loop::Answer(Connection& c, int status, const std::string& body, bool close,
                  const std::string& contentType, double handlerMs, const std::string& inField,
                  const std::string& note, int retryAfter) {
    if (stopping) close = true;
    c.closeAfter = close;
    bool head = c.request.method == "HEAD";
    char line[256];
    int n = std::snprintf(line, sizeof line,
                          "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n"
                          "Server-Timing: app;dur=%.1f\r\n%s\r\n",
                          status, HttpReason(status), contentType.c_str(), body.size(), handlerMs,
                          close ? "Connection: close\r\n" : (c.http11 ? "" : "Connection: keep-alive\r\n"));
    c.out.assign(line, static_cast<size_t>(std::max(0, n)));
    if (retryAfter > 0) c.out.insert(c.out.size() - 2, "Retry-After: " + std::to_string(retryAfter) + "\r\n");
    if (!head) c.out += body;
    c.outPos = 0;
    char timing[32];
    std::snprintf(timing, sizeof timing, " %.1fms", handlerMs);
    c.status = status;
    c.logLine = LogPrefix(c) + " " + std::to_string(status) +
                " in=" + (inField.empty() ? std::to_string(c.announced) : inField) +
                " out=" + std::to_string(body.size()) + timing;
    if (status >= 400) c.logLine += " " + body.substr(0, std::min<size_t>(body.find('\n'), 200));
    if (!note.empty()) c.logLine += " (" + note.substr(0, 200) + ")";
    // NOTE: logged before the first byte goes out, so that a client holding its answer finds the
    // line already written; an answer that then cannot be delivered gets a second line.
    log(c.logLine);
    c.state = State::Writing;
    Flush(c);
}

void Loop::Refuse(Connection& c, int status, const std::string& reason) {
    c.keepAlive = false;
    Answer(c, status, reason + "\n", true);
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
            Watch(c, EPOLLOUT);
            return;
        }
        log(LogPrefix(c) + " " + std::to_string(c.status) + " answer not delivered: the connection broke");
        Close(id);
        return;
    }
    AfterAnswer(c);
}

void Loop::OnWritable(Connection& c) {
    if (c.state == State::Writing) Flush(c);
}

void Loop::AfterAnswer(Connection& c) {
    c.logLine.clear();
    c.out.clear();
    c.outPos = 0;
    if (c.closeAfter) {
        ::shutdown(c.fd, SHUT_WR);
        c.state = State::Draining;
        c.in.clear();
        c.drained = 0;
        c.deadline = SteadyClock::now() + kLinger;
        Watch(c, EPOLLIN);
        return;
    }
    c.state = State::Head;
    c.request = HttpRequest{};
    c.contentLength = 0;
    c.requestStarted = !c.in.empty();
    c.requestStart = SteadyClock::now();
    c.deadline = c.requestStart + (c.requestStarted ? options.requestDeadline : options.idleTimeout);
    Watch(c, EPOLLIN);
    if (!c.in.empty()) Parse(c);  // the next request came along already
}

void Loop::Sweep(TimePoint now) {
    std::vector<uint64_t> late;
    for (auto& [id, c] : connections)
        if (c.state != State::Handling && now >= c.deadline) late.push_back(id);
    for (uint64_t id : late) {
        Connection& c = connections[id];
        if (c.state == State::Head && !c.requestStarted) {
            Close(id);  // idle keep-alive connection
        } else if (c.state == State::Head || c.state == State::Body) {
            c.keepAlive = false;
            std::string received = std::to_string(c.in.size());
            if (c.state == State::Body) received += "/" + std::to_string(c.announced);
            Answer(c, 408,
                   "request not whole within " + std::to_string(options.requestDeadline.count()) + " ms\n",
                   true, "text/plain; charset=utf-8", 0, received);
        } else {
            if (c.state == State::Writing)
                log(LogPrefix(c) + " " + std::to_string(c.status) +
                    " answer not delivered: the client did not read it in time");
            Close(id);
        }
    }
}

}  // namespace server
