#pragma once
// Admin commands about checked ranking entries (see admin.h).
#include <ostream>
#include <string>
#include <vector>

#include "server/storage.h"
#include "server/verifier.h"

namespace server {

/// The check state of a shown entry of `day` (or kAllDays).
std::string ShownState(Storage& s, const std::string& day, const RankingEntry& e);
/// The submissions of every state, counted, and the entries of `day` that the lists do not show.
void PrintUnshown(Storage& s, const std::string& day, std::ostream& out);
/// `entries [--day D] [--state S] [--user ID] [--limit N]`: submissions, newest first.
int ListEntries(Storage& s, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
/// `verify ENTRY`: replays one entry's record and prints what it gives, where it diverges and
/// the verdict (exit code 0 when the entry agrees). Nothing is changed in the store.
int VerifyEntry(Storage& s, PlayReplayer* replayer, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err);

}  // namespace server
