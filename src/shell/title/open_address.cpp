#include "shell/title/open_address.h"

#include "platform/log.h"

// NOTE: the platform's "open an address" service is not in the engine yet; until it is, the
// address is written to the log so that the player (and the tests) can see where it leads.
void OpenAddress(const std::string& url) {
    platform::Log("OpenAddress: " + url);
}
