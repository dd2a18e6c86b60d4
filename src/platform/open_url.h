#pragma once
// Opening a web address (the app's store page, a document online) in the player's browser. The
// opener in use is chosen at start-up (SetUrlOpener): the desktop one starts the default browser
// (sdl/desktop_open_url.h); headless runs and tests log the address instead. The opener belongs to
// the engine.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Engine;

/// True for an absolute "http://" or "https://" address with a host, at most 2048 bytes of
/// printable ASCII with no space, quote, angle bracket, backslash or other character that has no
/// place in an address (non-ASCII must be percent-encoded). Anything else is never opened.
bool IsOpenableUrl(std::string_view url);

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    /// Opens an address that IsOpenableUrl accepts; true when the opening was started.
    virtual bool Open(const std::string& url) = 0;
};

/// Logs each address ("OpenURL: " + address) and keeps it; for headless runs and tests.
class LoggingUrlOpener : public UrlOpener {
  public:
    bool Open(const std::string& url) override;
    const std::vector<std::string>& opened() const { return opened_; }

  private:
    std::vector<std::string> opened_;
};

/// Opens `url` with the engine's opener; an address IsOpenableUrl refuses is logged and not opened.
bool OpenURL(Engine& engine, const std::string& url);

/// The opener of that engine; a LoggingUrlOpener until one is set.
UrlOpener& UrlOpenerInUse(Engine& engine);
/// Chosen at start-up; nullptr returns to the default.
void SetUrlOpener(Engine& engine, std::shared_ptr<UrlOpener> opener);

}  // namespace platform
