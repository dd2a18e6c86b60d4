/*
 * Starts a program on an address and returns at once, so a true result means only that the program
 * was started. The process ids wait in children_ until Reap() collects the ended ones, on each
 * Open() and at destruction; uncollected, they would stay behind as zombies.
 */
#include "platform/sdl/desktop_open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "platform/log.h"

extern char** environ;

namespace platform {

DesktopUrlOpener::~DesktopUrlOpener() {
    Reap();
}

void DesktopUrlOpener::Reap() {
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](int pid) {
                                       int status = 0;
                                       // With WNOHANG, 0 means the child still runs and its id is
                                       // kept; its own id (ended) or -1 (nothing to wait for)
                                       // drops it from the list.
                                       return waitpid(pid, &status, WNOHANG) != 0;
                                   }),
                    children_.end());
}

bool DesktopUrlOpener::Open(const std::string& url) {
    Reap();
    // NOTE: the caller has checked the address (IsOpenableUrl), so it starts with "http" and
    // cannot be taken for an option of the program.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = program_;
    std::string address = url;
    // argv needs writable strings, hence the two local copies.
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns its error number, so rc is used here and not errno.
        Log("OpenURL: " + program_ + " could not be started: " + std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    Log("OpenURL: " + url);
    return true;
}

}  // namespace platform
