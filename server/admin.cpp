/*
 * Turns the words of a command line into calls on the storage and a printed answer. RunAdmin picks
 * a handler by the first words; the event, ranking and version handlers are here, while the entry
 * commands go to ListEntries and VerifyEntry. A handler checks its arguments before it touches the
 * storage, then writes results to `out` and complaints to `err`. The handlers here share their
 * exit codes: 0 for done, 1 for a well-formed request that could not be carried out, 2 for a wrong
 * command line. Event states come from comparing the clock's local date-time text with the stored
 * times.
 */
#include "server/admin.h"

#include <map>

#include "protocol/event_kind.h"
#include "server/admin_verify.h"
#include "server/events.h"
#include "server/form.h"
#include "server/game_server.h"

namespace server {
namespace {

// An empty Clock falls back to the system clock; a set one decides what "now", today and yesterday
// mean for the commands.
std::chrono::system_clock::time_point NowOf(const Clock& clock) {
    return clock ? clock() : std::chrono::system_clock::now();
}

/// Splits "--name value" pairs; false (and `err` told) on a stray word or a missing value.
bool Options(const std::vector<std::string>& args, size_t from, std::map<std::string, std::string>* opts,
             std::ostream& err) {
    // Steps over name and value together, from the first word after the command's own: with `from`
    // 2, "event add --kind 3 --icon 5" gives kind=3 and icon=5. A value is taken as it stands,
    // even one that begins with "--", and a repeated option keeps its last value. Whether a name
    // is known is left to the caller.
    for (size_t i = from; i < args.size(); i += 2) {
        // The test of i + 1 also guards the read of the value below; a last option without a value
        // is reported like a stray word.
        if (args[i].rfind("--", 0) != 0 || i + 1 >= args.size()) {
            err << "unexpected argument: " << args[i] << "\n";
            return false;
        }
        (*opts)[args[i].substr(2)] = args[i + 1];
    }
    return true;
}

// The order of the tests decides: a reward end that has passed wins over everything else, so a
// withdrawn event shows as "over" even though its start may still lie ahead. "ended" is what
// remains: neither announced nor running, with the reward end still to come or left open.
// Comparing the times as text works only while both sides have the same fixed-width form, largest
// unit first.
const char* StateOf(const Event& e, const std::string& now) {
    if (!e.rewordEndAt.empty() && now >= e.rewordEndAt) return "over";
    if (EventPending(e, now)) return "announced";
    if (EventRunning(e, now)) return "running";
    return "ended";
}

// Builds the event from the options, has it checked against the stored ones and only then adds it.
// A bad option gives 2; a refusal by the check or the storage gives 1.
int EventAdd(Storage& s, const std::vector<std::string>& args, const Clock& clock, std::ostream& out,
             std::ostream& err) {
    std::map<std::string, std::string> o;
    if (!Options(args, 2, &o, err)) return 2;
    static const char* kKnown[] = {"kind",         "name",       "description", "start",  "end",
                                   "reward-start", "reward-end", "icon",        "tickets"};
    // A mistyped optional name, such as --ticket for --tickets, would otherwise be dropped
    // silently and the event added without it.
    for (const auto& [k, v] : o) {
        bool known = false;
        for (const char* n : kKnown) known = known || k == n;
        if (!known) {
            err << "unknown option --" << k << "\n";
            return 2;
        }
    }
    // Only presence is tested here; an empty value gets past this loop and meets the checks below.
    for (const char* need : {"kind", "name", "start", "end"})
        if (!o.count(need)) {
            err << "event add needs --" << need << "\n";
            return 2;
        }
    Event e;
    // An absent option counts as success and leaves the target at its default, so one helper
    // serves both needed and optional numbers. On text that is no number it complains and also
    // leaves the target alone.
    auto number = [&](const char* key, int64_t* outValue) {
        if (!o.count(key)) return true;
        std::optional<int64_t> n = ParseInteger(o[key]);
        if (!n) err << "--" << key << " must be a whole number\n";
        if (n) *outValue = *n;
        return n.has_value();
    };
    int64_t kind = 0;
    if (!number("kind", &kind) || !number("icon", &e.iconId) || !number("tickets", &e.rewordTicket)) return 2;
    // Clamped before it is narrowed to int, so that a huge number cannot wrap round to a small
    // kind: 4294967297 becomes 1000, where a plain cast would give 1. Anything below -1 becomes
    // -1.
    e.kind = static_cast<int>(std::max<int64_t>(-1, std::min<int64_t>(kind, 1000)));
    e.name = o["name"];
    e.description = o.count("description") ? o["description"] : "";
    // Works like `number`: absent is fine and keeps the default. What is stored is the normalized
    // text, not the typed one, since the times are later compared as text.
    auto date = [&](const char* key, std::string* outValue) {
        if (!o.count(key)) return true;
        std::optional<std::string> d = NormalizeDateTime(o[key]);
        if (!d) err << "--" << key << " must be a date-time YYYY-MM-DD[ HH:MM[:SS]]\n";
        if (d) *outValue = *d;
        return d.has_value();
    };
    if (!date("start", &e.startAt) || !date("end", &e.endAt) || !date("reward-start", &e.rewordStartAt) ||
        !date("reward-end", &e.rewordEndAt))
        return 2;
    // An empty answer means the event may be added; otherwise it is the reason for the refusal.
    // The existing events are passed along so that the new one can be judged against them.
    std::string why = CheckNewEvent(e, s.ListEvents());
    if (!why.empty()) {
        err << "event not added: " << why << "\n";
        return 1;
    }
    // Id 0 is the storage's sign of failure, so it must be tested before the id is shown.
    int64_t id = s.AddEvent(e, LocalDateTimeText(NowOf(clock)));
    if (id == 0) {
        err << "event not added: " << s.LastError() << "\n";
        return 1;
    }
    out << "added event " << id << "\n";
    return 0;
}

// Takes the time once, so that every row's state and the "*" of the current event are judged at
// the same moment. The standing is fetched separately for each event.
int EventList(Storage& s, const Clock& clock, std::ostream& out) {
    std::string now = LocalDateTimeText(NowOf(clock));
    std::vector<Event> events = s.ListEvents();
    std::optional<Event> current = CurrentEvent(events, now);
    if (events.empty()) out << "no events\n";
    for (const Event& e : events) {
        EventStanding st = s.GetEventStanding(e.eventId);
        out << (current && current->eventId == e.eventId ? "* " : "  ") << e.eventId << "  kind " << e.kind
            << "  " << StateOf(e, now) << "  " << e.startAt << " to " << e.endAt;
        if (!e.rewordStartAt.empty() || !e.rewordEndAt.empty())
            out << "  reward " << (e.rewordStartAt.empty() ? "(end)" : e.rewordStartAt) << " to "
                << (e.rewordEndAt.empty() ? "(open)" : e.rewordEndAt);
        if (EventGivesTickets(e.kind)) out << "  tickets " << e.rewordTicket;
        out << "  \"" << e.name << "\"\n    standing:";
        // A kind the protocol does not know gives an empty value, which fails the three tests
        // below and ends at the plain total. The tests on `*kind` therefore come after a test of
        // `kind` itself.
        std::optional<protocol::EventKind> kind = protocol::KindOf(e.kind);
        if (kind == protocol::EventKind::HeroineScores)
            out << " rupina " << st.rupinaScore << ", nerika " << st.nerikaScore << ", yunon "
                << st.yunonScore;
        else if (kind && protocol::CrownsOnePlayer(*kind))
            out << " best " << st.eventValue << " by "
                << (st.userId.empty() ? "(nobody)" : st.userName + " [" + st.userId + "]");
        else if (kind && !protocol::TakesReports(*kind))
            out << " (no reports)";
        else
            out << " total " << st.eventValue;
        out << "\n";
    }
    return 0;
}

// Moves the event's end to now instead of deleting it. An event that has already ended is refused,
// so its recorded end is not overwritten by a later time.
int EventEnd(Storage& s, const std::vector<std::string>& args, const Clock& clock, std::ostream& out,
             std::ostream& err) {
    // The count includes "event" and "end"; a wrong count and an ID that is no number both end in
    // the usage line.
    std::optional<int64_t> id = args.size() == 3 ? ParseInteger(args[2]) : std::nullopt;
    if (!id) {
        err << "usage: game-server event end ID\n";
        return 2;
    }
    std::optional<Event> e = s.FindEvent(*id);
    if (!e) {
        err << "no event " << *id << "\n";
        return 1;
    }
    std::string now = LocalDateTimeText(NowOf(clock));
    if (EventEnded(*e, now)) {
        err << "event " << *id << " already ended at " << e->endAt << "\n";
        return 1;
    }
    // An announced event that is ended now never runs and is no longer shown.
    bool pending = EventPending(*e, now);
    // A pending event also gets now as its reward end, which makes StateOf call it "over" at once.
    // A running one keeps its reward end, so its reward period can still follow.
    if (!s.SetEventEnd(*id, now, pending ? now : e->rewordEndAt)) {
        err << "event not changed: " << s.LastError() << "\n";
        return 1;
    }
    out << "event " << *id << (pending ? " withdrawn at " : " ended at ") << now << "\n";
    return 0;
}

// Prints the shown rows of one day or of all days, each with its check state, and then the entries
// held back. Without --limit, at most 500 rows are asked for.
int Ranking(Storage& s, const std::vector<std::string>& args, const Clock& clock, std::ostream& out,
            std::ostream& err) {
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--limit")) {
        err << "usage: game-server ranking DATE [--limit N]   (DATE: YYYY-MM-DD, today, yesterday or all)\n";
        return 2;
    }
    int limit = 500;
    if (args.size() == 4) {
        std::optional<int64_t> n = ParseInteger(args[3]);
        if (!n || *n < 1 || *n > 100000) {
            err << "--limit must be 1 to 100000\n";
            return 2;
        }
        limit = static_cast<int>(*n);
    }
    // The three words are tried before the date parser, and yesterday is today's local day moved
    // by -1. `day` ends up as a normalized day or as kAllDays, which the calls below all take.
    std::string day;
    auto now = NowOf(clock);
    if (args[1] == "today") {
        day = LocalDayText(now);
    } else if (args[1] == "yesterday") {
        day = LocalDayText(now, -1);
    } else if (args[1] == "all") {
        day = kAllDays;
    } else if (std::optional<std::string> d = NormalizeDay(args[1])) {
        day = *d;
    } else {
        err << "DATE must be YYYY-MM-DD, today, yesterday or all\n";
        return 2;
    }
    // The limit cuts the rows only; the count in the heading is asked for without it, so it can be
    // larger than the number of lines. ShownState makes a storage query of its own for each row.
    std::vector<RankingRow> rows = s.TopRanking(day, limit);
    out << "ranking " << day << ": " << s.RankingCount(day) << " entries\n";
    for (const RankingRow& r : rows)
        out << r.rank << "\t" << r.entry.score << "\t" << r.entry.userName << "\t" << r.entry.userId
            << "\tcharacter " << r.entry.character << "\ticon " << r.entry.iconId << "\t" << r.entry.scoreTime
            << "\t" << ShownState(s, day, r.entry) << "\n";
    PrintUnshown(s, day, out);
    return 0;
}

// "show" succeeds even when nothing is stored, and "set" writes only after the text has passed the
// checks below.
int Version(Storage& s, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 2 && args[1] == "show") {
        std::optional<std::string> v = s.GetSetting(kVersionSetting);
        out << (v ? *v : std::string("(not set)")) << "\n";
        return 0;
    }
    if (args.size() != 3 || args[1] != "set") {
        err << "usage: game-server version set TEXT | version show\n";
        return 2;
    }
    // The game reads the version as a decimal number with '.' as the point.
    const std::string& v = args[2];
    // Accepts digits with at most one point, neither first nor last. For "1.2" the point is at 1,
    // the search from 2 finds no other, and it passes; "1.2.3" finds a second at 3 and fails, as
    // do ".5" and "5.". Without a point the search runs again from 0 and finds nothing. The test
    // for empty text must stay first, because size() - 1 would wrap.
    size_t dot = v.find('.');
    bool ok = !v.empty() && v.size() <= 16 && dot != 0 && dot != v.size() - 1 &&
              v.find('.', dot == std::string::npos ? 0 : dot + 1) == std::string::npos;
    for (char c : v) ok = ok && ((c >= '0' && c <= '9') || c == '.');
    if (!ok) {
        err << "the version must be a decimal number such as 1.2\n";
        return 2;
    }
    if (!s.SetSetting(kVersionSetting, v)) {
        err << "version not set: " << s.LastError() << "\n";
        return 1;
    }
    out << "latest version is now " << v << "\n";
    return 0;
}

}  // namespace

// Looks at the first word only; a wrong second word, as in "event foo", still counts as an admin
// command and gets the usage text from RunAdmin.
bool IsAdminCommand(const std::vector<std::string>& args) {
    return !args.empty() && (args[0] == "event" || args[0] == "ranking" || args[0] == "version" ||
                             args[0] == "entries" || args[0] == "verify");
}

int RunAdmin(Storage& storage, const std::vector<std::string>& args, const Clock& clock, std::ostream& out,
             std::ostream& err, PlayReplayer* replayer) {
    if (args.empty()) {
        err << UsageText();
        return 2;
    }
    // An unknown event word, or extra words after "event list", matches none of the inner tests
    // and falls through to the usage text at the end.
    if (args[0] == "event" && args.size() >= 2) {
        if (args[1] == "add") return EventAdd(storage, args, clock, out, err);
        if (args[1] == "list" && args.size() == 2) return EventList(storage, clock, out);
        if (args[1] == "end") return EventEnd(storage, args, clock, out, err);
    }
    if (args[0] == "ranking") return Ranking(storage, args, clock, out, err);
    if (args[0] == "version") return Version(storage, args, out, err);
    if (args[0] == "entries") return ListEntries(storage, args, out, err);
    if (args[0] == "verify") return VerifyEntry(storage, replayer, args, out, err);
    err << UsageText();
    return 2;
}

// The text ends with a line break, so callers print it without adding one. The raw string stops at
// the first closing parenthesis directly followed by a double quote, so that pair must not appear
// in the text.
std::string UsageText() {
    return R"(usage:
  game-server [--db PATH] [--host HOST] [--port N] [--threads N] [--io-threads N] [--sync full|normal]
              [--request-timeout SECONDS] [--idle-timeout SECONDS] [--rank-index memory|store]
              [--redis redis://HOST[:PORT][/DB] | unix:///SOCKET] [--redis-prefix TEXT]
              [--placeholder-id ID] [--log FILE] [--store-timeout MS]
              [--failed-logins-account N] [--failed-logins-address N]
              [--max-connections N] [--admin-listen [HOST:]PORT]
              [--verify off|async|strict] [--verify-workers N]
              [--password-iterations N] [--credential-cache ENTRIES]
      serve the game (port 0 picks a free port and prints it; --threads 0 = four per core);
      --admin-listen serves GET /metrics and GET /healthz there (HOST defaults to 127.0.0.1);
      --verify: how ranking entries are checked by replaying their plays (default async)
  game-server [--db PATH] event add --kind K --name TEXT --start DATETIME --end DATETIME
              [--description TEXT] [--icon N] [--tickets N]
              [--reward-start DATETIME] [--reward-end DATETIME]
  game-server [--db PATH] event list
  game-server [--db PATH] event end ID
  game-server [--db PATH] ranking DATE [--limit N]      DATE: YYYY-MM-DD, today, yesterday or all
      the shown list with each entry's check state, then the entries not shown and why
  game-server [--db PATH] entries [--day YYYY-MM-DD] [--state STATE] [--user ID] [--limit N]
      ranking submissions, newest first (STATE: unchecked, unverified, verified, rejected,
      unverifiable)
  game-server [--db PATH] verify ENTRY
      replays one entry's play and prints what it scores and where it diverges
  game-server [--db PATH] version set TEXT | version show
  game-server --help

  DATETIME is local time "YYYY-MM-DD HH:MM[:SS]" or "YYYY-MM-DD" (midnight).
  The database defaults to ./game-server.db; --db postgresql://USER@HOST[:PORT]/DBNAME (or with
  ?host=/socket/dir) uses PostgreSQL instead.
)";
}

}  // namespace server
