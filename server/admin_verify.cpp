// The admin commands about checked entries: `entries` lists submissions with their states,
// `verify ENTRY` replays one by hand, and the states beside `ranking`'s rows.
#include "server/admin_verify.h"

#include "server/form.h"

namespace server {

// Finds the check state of a ranking row by searching the same player's submissions, because the
// row itself carries no state. A submission matches when both its time in milliseconds and its
// score are equal, and the first match wins. For the list of all days the filter's day is left
// empty, and at most 1000 submissions are asked for.
std::string ShownState(Storage& s, const std::string& day, const RankingEntry& e) {
    SubmissionFilter f;
    f.day = day == kAllDays ? "" : day;
    f.userId = e.userId;
    f.limit = 1000;
    for (const Submission& sub : s.ListSubmissions(f))
        if (sub.entry.submittedMs == e.submittedMs && sub.entry.score == e.score)
            return VerificationName(sub.state);
    return "unchecked";  // stored before entries were kept with their records
}

// Prints the totals by state first, whatever the day, and then the entries of one day that the
// ranking leaves out, with the reason where one is stored.
void PrintUnshown(Storage& s, const std::string& day, std::ostream& out) {
    std::string counts;
    for (const auto& [state, n] : s.CountSubmissions())
        counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + VerificationName(state);
    out << "submissions of every day: " << (counts.empty() ? "none" : counts) << "\n";
    // For all days only the totals are given; the rows below are for a single day.
    if (day == kAllDays) return;
    for (Verification state :
         {Verification::Unverified, Verification::Unverifiable, Verification::Rejected}) {
        // A fresh filter for each state gives each its own limit of 50, so many entries in one
        // state cannot crowd out the others; at most 150 rows are asked for in total.
        SubmissionFilter f;
        f.day = day;
        f.state = state;
        f.limit = 50;
        for (const Submission& sub : s.ListSubmissions(f))
            out << "not shown\t" << VerificationName(sub.state) << "\tentry " << sub.entryId << "\t"
                << sub.entry.score << "\t" << sub.entry.userName << "\t" << sub.entry.userId << "\t"
                << sub.entry.scoreTime << (sub.reason.empty() ? "" : "\t" + sub.reason) << "\n";
    }
}

// Turns the options into one filter, with 100 rows unless --limit says otherwise. Finding nothing
// is still a success; 1 is kept for a failed read.
int ListEntries(Storage& s, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    SubmissionFilter f;
    f.limit = 100;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option without its value fails every test below and ends at the usage line; with one,
        // ++i takes the value so that the loop does not read it as an option.
        bool hasValue = i + 1 < args.size();
        if (a == "--state" && hasValue) {
            f.state = VerificationFromName(args[++i]);
            // An unknown name gives no state, which must be refused here: the query would
            // otherwise run without the state that was asked for.
            if (!f.state) {
                err << "--state must be unchecked, unverified, verified, rejected or unverifiable\n";
                return 2;
            }
        } else if (a == "--user" && hasValue) {
            f.userId = args[++i];
        } else if (a == "--day" && hasValue) {
            f.day = args[++i];
        } else if (a == "--limit" && hasValue) {
            std::optional<int64_t> n = ParseInteger(args[++i]);
            if (!n || *n < 1 || *n > 100000) {
                err << "--limit must be 1 to 100000\n";
                return 2;
            }
            f.limit = static_cast<int>(*n);
        } else {
            err << "usage: game-server entries [--day YYYY-MM-DD] [--state STATE] [--user ID] [--limit N]\n";
            return 2;
        }
    }
    // An empty list can mean no entries or a failed read. Clearing the failure mark first makes
    // the test after the call speak of this read alone.
    Storage::ClearCallFailure();
    std::vector<Submission> list = s.ListSubmissions(f);
    if (Storage::CallFailed()) {
        err << "cannot read the entries: " << s.LastError() << "\n";
        return 1;
    }
    if (list.empty()) out << "no entries\n";
    for (const Submission& sub : list)
        out << "entry " << sub.entryId << "\t" << VerificationName(sub.state) << "\t" << sub.day << "\t"
            << sub.entry.score << "\t" << sub.entry.piece << " pieces\t" << sub.entry.userName << "\t"
            << sub.entry.userId << "\tcharacter " << sub.entry.character << "\t" << sub.entry.scoreTime
            << (sub.reason.empty() ? "" : "\t" + sub.reason) << "\n";
    return 0;
}

// Goes from the stored entry to its record, the replay and the verdict, and stops at the first
// step that cannot be done. Only a verdict of agreement gives 0, so a script can rely on the exit
// code. The result is printed and not written back: the stored state stays as it was.
int VerifyEntry(Storage& s, PlayReplayer* replayer, const std::vector<std::string>& args, std::ostream& out,
                std::ostream& err) {
    std::optional<int64_t> id = args.size() == 2 ? ParseInteger(args[1]) : std::nullopt;
    if (!id) {
        err << "usage: game-server verify ENTRY   (ENTRY: the number `entries` shows)\n";
        return 2;
    }
    if (replayer == nullptr) {
        err << "this program cannot replay plays\n";
        return 1;
    }
    // Cleared here so that a missing entry can be told from a read that failed; both come back
    // empty.
    Storage::ClearCallFailure();
    std::optional<Submission> sub = s.FindSubmission(*id);
    if (!sub) {
        err << (Storage::CallFailed() ? "cannot read the entry: " + s.LastError()
                                      : "no entry " + std::to_string(*id))
            << "\n";
        return 1;
    }
    const RankingEntry& e = sub->entry;
    out << "entry " << sub->entryId << ": " << e.userName << " [" << e.userId << "] " << sub->day << " "
        << e.scoreTime << "\n  claims score " << e.score << ", " << e.piece << " pieces cleared, character "
        << e.character << ", icon " << e.iconId << "\n  stored state " << VerificationName(sub->state)
        << (sub->reason.empty() ? "" : " (" + sub->reason + ")") << "\n";
    if (sub->record.empty()) {
        out << "  no play record: cannot be verified\n";
        return 1;
    }
    // Inspect must come before the replay: it turns down a record that cannot be read, with the
    // reason, and fills the facts that are printed and later judged.
    RecordFacts facts;
    std::string why;
    if (!replayer->Inspect(sub->record, &facts, &why)) {
        out << "  bad record: " << why << "\n";
        return 1;
    }
    out << "  record: " << sub->record.size() << " bytes, seed " << facts.seed.value_or("(none)")
        << ", character " << facts.character << ", icon " << facts.iconId << ", " << facts.events
        << " pointer events over " << facts.frames << " frames\n";
    // The score and hash lines appear only if the replay ran, but the outcome goes to JudgeEntry
    // either way, so a replay that did not run is judged too.
    ReplayOutcome o = replayer->Replay(sub->record);
    if (o.ran) {
        out << "  replay: score " << o.score << ", " << o.pieces << " pieces cleared, state hash "
            << o.stateHash << "\n";
        out << "  "
            << (o.divergence.empty() ? "the replay agrees with the record's state hashes" : o.divergence)
            << "\n";
    }
    // Weighs the claimed entry against both the record's facts and the replay's outcome; an empty
    // text means agreement, anything else is the objection.
    std::string verdict = JudgeEntry(e, facts, o);
    out << "  verdict: " << (verdict.empty() ? "agrees" : verdict) << "\n";
    return verdict.empty() ? 0 : 1;
}

}  // namespace server
