#pragma once
// The admin command line of game-server: events, rankings and the version setting, worked
// directly on the database (the server may be running meanwhile).
#include <ostream>
#include <string>
#include <vector>

#include "server/server_time.h"
#include "server/storage.h"
#include "server/verifier.h"

namespace server {

/// True when `args` (after the global options) name an admin command.
bool IsAdminCommand(const std::vector<std::string>& args);

/// Runs one admin command; gives the process exit code. Output to `out`, problems to `err`.
/// `replayer` (may be null) replays for `verify ENTRY`.
int RunAdmin(Storage& storage, const std::vector<std::string>& args, const Clock& clock, std::ostream& out,
             std::ostream& err, PlayReplayer* replayer = nullptr);

/// The usage text of game-server.
std::string UsageText();

}  // namespace server
