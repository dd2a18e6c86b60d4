/*
 * Runs form POSTs over one libcurl multi handle. PostForm pairs an easy handle with a Transfer,
 * which owns the buffers libcurl points into, and keeps the pair in a map. Poll drives the multi
 * handle and gives finished handles to Finish, which fills in the caller's HttpRequest and drops
 * the transfer. The request is shared, so it outlives its transfer. Nothing here locks, so calls
 * on one client must not overlap between threads.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <map>
#include <mutex>

namespace platform {
namespace {

// Shared by all clients of the process: curl_global_init has to run once, before the first handle
// is made.
std::once_flag g_curlInit;

struct Received {
    std::string text;
    size_t limit = 0;
    bool tooLarge = false;
};

// Called once per piece of the reply, so the limit is checked against the running total. It is
// inclusive: with a limit of 10 and 8 bytes held, 2 more fit and 3 end the transfer.
size_t Append(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Received*>(user);
    const size_t n = size * count;
    if (r->text.size() + n > r->limit) {
        // NOTE: returning less than was given makes libcurl end the transfer with a write error.
        r->tooLarge = true;
        // Dropping the partial text means Finish hands over an empty body, not a cut-off one.
        r->text.clear();
        return 0;
    }
    r->text.append(data, n);
    return n;
}

// Keeps the unreserved URL characters and writes other bytes as %XX, so a space becomes %20, not
// '+'. The byte 0xC3 gives 12 and 3, hence "%C3"; the loop variable is unsigned because a negative
// char would index outside kHex.
std::string Encode(const std::string& s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace

struct HttpClient::Impl {
    // Must stay at one address while its handle lives, since libcurl holds pointers to postBody,
    // received and errorBuffer. The map therefore stores it by unique_ptr.
    struct Transfer {
        std::shared_ptr<HttpRequest> request;
        std::string postBody;  // NOTE: libcurl reads the body from here while the transfer runs
        Received received;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        struct curl_slist* headers = nullptr;  // freed after the transfer's handle
        ~Transfer() { curl_slist_free_all(headers); }
    };
    CURLM* multi = nullptr;
    size_t maxReplyBytes = HttpClient::kDefaultMaxReplyBytes;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    void Finish(CURL* easy, CURLcode code) {
        auto it = transfers.find(easy);
        if (it == transfers.end()) return;
        Transfer& t = *it->second;
        HttpRequest& r = *t.request;
        r.transportCode = static_cast<int>(code);
        // Tested first because a refusal by Append arrives as a plain write error; both ways of
        // exceeding the limit end up with the same code.
        if (t.received.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            r.transportCode = static_cast<int>(CURLE_FILESIZE_EXCEEDED);
            r.error = "the reply is larger than " + std::to_string(t.received.limit) + " bytes";
        } else if (code != CURLE_OK) {
            r.error = t.errorBuffer[0] != '\0' ? t.errorBuffer : curl_easy_strerror(code);
            while (!r.error.empty() && (r.error.back() == '\n' || r.error.back() == '\r')) r.error.pop_back();
        }
        long status = 0;
        // Has to be read before Drop frees the handle. A status can be present even when the
        // transfer failed later, so it does not prove success by itself.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = status;
        r.body = std::move(t.received.text);
        r.isDone = true;
        Drop(it);
    }

    // The order matters: the handle leaves the multi handle, is freed, and only then do the
    // buffers it points into go with the map entry.
    void Drop(std::map<CURL*, std::unique_ptr<Transfer>>::iterator it) {
        curl_multi_remove_handle(multi, it->first);
        curl_easy_cleanup(it->first);
        transfers.erase(it);
    }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() {
    while (!impl_->transfers.empty()) {
        auto it = impl_->transfers.begin();
        // Callers may still hold the request; marking it done keeps them from waiting for a reply
        // that cannot come.
        it->second->request->isDone = true;
        it->second->request->cancelled = true;
        impl_->Drop(it);
    }
    if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

std::string HttpClient::EncodeForm(const FormFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        // Each field adds at least '=', so a non-empty body means a field came before, even one
        // with an empty name and value.
        if (!body.empty()) body.push_back('&');
        body += Encode(name);
        body.push_back('=');
        body += Encode(value);
    }
    return body;
}

// Never returns null: a transfer that cannot start comes back as a request already done, with an
// error set.
std::shared_ptr<HttpRequest> HttpClient::PostForm(const std::string& url, const FormFields& fields) {
    auto request = std::make_shared<HttpRequest>();
    request->url = url;
    CURL* easy = impl_->multi != nullptr ? curl_easy_init() : nullptr;
    if (easy == nullptr) {
        request->isDone = true;
        request->transportCode = CURLE_FAILED_INIT;
        request->error = "cannot start an HTTP transfer";
        return request;
    }
    auto t = std::make_unique<Impl::Transfer>();
    t->request = request;
    t->postBody = EncodeForm(fields);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl does not copy this data. Moving the unique_ptr into the map later leaves the
    // Transfer, and so this pointer, in place.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->postBody.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->postBody.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    t->received.limit = impl_->maxReplyBytes;
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t->received);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(impl_->maxReplyBytes));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, kTransferLimitSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // NOTE: the in-process server is on loopback; a proxy set in the environment must not catch it.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // The body is sent at once; waiting for "100 Continue" would only add a round trip.
    t->headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK) {
        curl_easy_cleanup(easy);
        request->isDone = true;
        request->transportCode = CURLE_FAILED_INIT;
        request->error = "cannot start an HTTP transfer";
        return request;
    }
    impl_->transfers.emplace(easy, std::move(t));
    return request;
}

void HttpClient::Poll() {
    if (impl_->multi == nullptr) return;
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int queued = 0;
    // The message is libcurl's and does not survive removal of its handle, so Finish receives the
    // handle and result by value.
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) impl_->Finish(msg->easy_handle, msg->data.result);
    }
}

// A request that has already finished keeps its result and is not marked cancelled.
void HttpClient::Cancel(const std::shared_ptr<HttpRequest>& request) {
    if (!request) return;
    for (auto it = impl_->transfers.begin(); it != impl_->transfers.end(); ++it) {
        if (it->second->request == request) {
            impl_->Drop(it);
            break;
        }
    }
    if (!request->isDone) {
        request->isDone = true;
        request->cancelled = true;
    }
}

void HttpClient::SetMaxReplyBytes(size_t bytes) {
    impl_->maxReplyBytes = bytes;
}

size_t HttpClient::InFlight() const {
    return impl_->transfers.size();
}

// Only waits; a Poll must follow to fill in the requests.
void HttpClient::WaitForActivity(int timeoutMs) {
    if (impl_->multi == nullptr) return;
    int fds = 0;
    curl_multi_poll(impl_->multi, nullptr, 0, timeoutMs, &fds);
}

}  // namespace platform
