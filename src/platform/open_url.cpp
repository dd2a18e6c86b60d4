/*
 * Checks web addresses and hands the accepted ones to the engine's opener. OpenURL refuses
 * whatever IsOpenableUrl rejects before an opener sees it. The opener sits in a slot among the
 * engine's services, reached through Current(), which fills an empty slot with a logging opener.
 */
#include "platform/open_url.h"

#include <cctype>

#include "platform/engine.h"
#include "platform/log.h"

namespace platform {

namespace {
constexpr size_t kMaxUrlBytes = 2048;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool AddressCharacter(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;  // controls, space, DEL and every non-ASCII byte
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return false;
        default:
            return true;
    }
}
}  // namespace

bool IsOpenableUrl(std::string_view url) {
    if (url.empty() || url.size() > kMaxUrlBytes) return false;
    size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    for (unsigned char c : url)
        if (!AddressCharacter(c)) return false;
    // A host: something before the first '/', '?' or '#' after the scheme, other than a bare port.
    const size_t end = url.find_first_of("/?#", rest);
    const std::string_view authority =
        url.substr(rest, end == std::string_view::npos ? url.npos : end - rest);
    const size_t at = authority.rfind('@');
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != ':';
}

bool LoggingUrlOpener::Open(const std::string& url) {
    Log("OpenURL: " + url);
    opened_.push_back(url);
    return true;
}

namespace {
struct UrlOpenerSlot {
    std::shared_ptr<UrlOpener> opener;
};
// Returns the slot itself, so SetUrlOpener can assign through it. A null stored there is replaced
// by a new logging opener, with an empty list, on the next call.
std::shared_ptr<UrlOpener>& Current(Engine& engine) {
    std::shared_ptr<UrlOpener>& opener = engine.Service<UrlOpenerSlot>().opener;
    if (!opener) opener = std::make_shared<LoggingUrlOpener>();
    return opener;
}
}  // namespace

bool OpenURL(Engine& engine, const std::string& url) {
    if (!IsOpenableUrl(url)) {
        // The address itself may be anything; only its length goes into the log.
        Log("OpenURL: refused an address that is not a plain http or https address (" +
            std::to_string(url.size()) + " bytes)");
        return false;
    }
    return Current(engine)->Open(url);
}

UrlOpener& UrlOpenerInUse(Engine& engine) {
    // The reference does not keep the opener alive; setting another one may destroy it.
    return *Current(engine);
}

void SetUrlOpener(Engine& engine, std::shared_ptr<UrlOpener> opener) {
    Current(engine) = std::move(opener);
}

}  // namespace platform
