#pragma once
// A bare HTTP/1.1 client over one TCP connection on loopback, for what ordinary clients never do:
// bodies cut short, lying lengths, bytes trickled in, requests sent back to back. Also the load
// benchmark's client (one connection, kept alive).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace server_test {

struct RawResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  ///< names in lower case
    std::string body;
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

/// A request with a form body and its Content-Length.
inline std::string FormRequest(const std::string& path, const std::string& body,
                               const std::string& extraHeaders = {},
                               const std::string& version = "HTTP/1.1") {
    return "POST " + path + " " + version +
           "\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

class RawConnection {
  public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        int yes = 1;
        if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    /// Ends our side as a dropped upload does; the answer can still be read.
    void ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

    /// Reads one whole answer, waiting at most `timeoutMs` for it; nothing when the connection
    /// closed first or the time ran out.
    std::optional<RawResponse> Read(int timeoutMs = 10000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (std::optional<RawResponse> r = Take()) return r;
            if (!Fill(until)) return std::nullopt;
        }
    }
    /// True once the server has closed the connection (within `timeoutMs`), with nothing more sent.
    bool WaitForClose(int timeoutMs = 10000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Fill(until)) {
        }
        return closed_ && buffer_.empty();
    }
    /// Waits up to `timeoutMs` for bytes or the close; true when something came.
    bool Poll(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }
    bool closed() const { return closed_; }

  private:
    bool Fill(std::chrono::steady_clock::time_point until) {
        if (closed_ || fd_ < 0) return false;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }
    std::optional<RawResponse> Take() {
        size_t end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos) return std::nullopt;
        RawResponse r;
        size_t lineEnd = buffer_.find("\r\n");
        std::string status = buffer_.substr(0, lineEnd);
        if (status.size() < 12) return std::nullopt;
        r.status = std::atoi(status.c_str() + 9);
        size_t pos = lineEnd + 2;
        while (pos < end) {
            size_t e = buffer_.find("\r\n", pos);
            std::string line = buffer_.substr(pos, e - pos);
            pos = e + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            r.headers[name] = value;
        }
        size_t length = static_cast<size_t>(std::atoll(r.Header("content-length").c_str()));
        if (buffer_.size() < end + 4 + length) return std::nullopt;
        r.body = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        if (r.status == 100) return Take();  // "100 Continue" comes before the answer
        return r;
    }

    int fd_ = -1;
    std::string buffer_;
    bool closed_ = false;
};

}  // namespace server_test
