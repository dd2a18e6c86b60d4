/*
 * Passes the address to the platform together with the running engine.
 */
#include "title/open_address.h"

#include "platform/engine.h"
#include "platform/open_url.h"

void OpenAddress(const std::string& url) {
    platform::OpenURL(platform::Game(), url);
}
