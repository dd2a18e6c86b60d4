#pragma once
// The desktop's way of opening an address: the default browser through `xdg-open`, started
// directly with the address as its one argument (no shell ever sees it), without waiting for it.
#include <string>
#include <vector>

#include "platform/open_url.h"

namespace platform {

class DesktopUrlOpener : public UrlOpener {
  public:
    /// `program` is looked up in PATH (a test may name a stand-in).
    explicit DesktopUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
    /// Reaps the openers that have ended, without waiting for the others.
    ~DesktopUrlOpener() override;
    /// Starts the program on `url`; false (and logged) when it could not be started.
    bool Open(const std::string& url) override;

  private:
    void Reap();
    std::string program_;
    std::vector<int> children_;
};

}  // namespace platform
