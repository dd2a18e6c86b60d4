/*
 * Decides from an event's dates and kind whether it is pending, running, over or paying rewards,
 * and vets new events. The other rules build on the pending and ended tests, so a boundary changed
 * there moves all of them. Nothing here reads a clock or a store: callers pass `now` and the
 * events, and dates are compared as text.
 */
#include "server/events.h"

#include "protocol/event_kind.h"
#include "server/form.h"

namespace server {

// A run is half-open: at exactly `startAt` the event is running, at exactly `endAt` it has ended.
bool EventPending(const Event& e, const std::string& now) {
    return now < e.startAt;
}
bool EventEnded(const Event& e, const std::string& now) {
    return now >= e.endAt;
}
bool EventRunning(const Event& e, const std::string& now) {
    return !EventPending(e, now) && !EventEnded(e, now);
}
bool EventGivesTickets(int kind) {
    std::optional<protocol::EventKind> k = protocol::KindOf(kind);
    return k && protocol::RewardsTickets(*k);
}

bool EventRewordOpen(const Event& e, const std::string& now) {
    if (!EventGivesTickets(e.kind) || !EventEnded(e, now)) return false;
    if (!e.rewordStartAt.empty() && now < e.rewordStartAt) return false;
    if (!e.rewordEndAt.empty() && now >= e.rewordEndAt) return false;
    return true;
}

// One pass keeps the best started and the best upcoming event. Equal starts go to the higher id
// among the started, to the lower among the upcoming.
std::optional<Event> CurrentEvent(const std::vector<Event>& events, const std::string& now) {
    const Event* started = nullptr;
    const Event* upcoming = nullptr;
    for (const Event& e : events) {
        if (!e.rewordEndAt.empty() && now >= e.rewordEndAt) continue;  // over
        if (EventPending(e, now)) {
            if (upcoming == nullptr || e.startAt < upcoming->startAt ||
                (e.startAt == upcoming->startAt && e.eventId < upcoming->eventId))
                upcoming = &e;
        } else if (started == nullptr || e.startAt > started->startAt ||
                   (e.startAt == started->startAt && e.eventId > started->eventId)) {
            started = &e;
        }
    }
    if (started != nullptr) return *started;
    if (upcoming != nullptr) return *upcoming;
    return std::nullopt;
}

std::string CheckNewEvent(const Event& c, const std::vector<Event>& existing) {
    if (!protocol::KindOf(c.kind)) return "unknown event kind " + std::to_string(c.kind) + " (1 to 7)";
    size_t n = 0;
    if (c.name.empty() || !IsCleanUtf8(c.name, &n) || n > 64)
        return "the name must be 1 to 64 characters of text";
    // The description may hold line breaks; other control characters are refused.
    std::string flat = c.description;
    // Only this copy is flattened, one character for one, so the length check below still counts
    // the line breaks.
    for (char& ch : flat)
        if (ch == '\n') ch = ' ';
    if (!IsCleanUtf8(flat, &n) || n > 2000) return "the description must be at most 2000 characters of text";
    if (c.iconId < 0 || c.iconId > 9999) return "the icon id must be 0 to 9999";
    if (c.rewordTicket < 0 || c.rewordTicket > 100000) return "the ticket reward must be 0 to 100000";
    if (!(c.startAt < c.endAt)) return "the event must end after it starts";
    if (!c.rewordStartAt.empty() && c.rewordStartAt < c.endAt)
        return "the reward period cannot start before the event ends";
    // An empty reward start sorts before any date, so the maximum is then the event's end.
    if (!c.rewordEndAt.empty() && c.rewordEndAt <= std::max(c.endAt, c.rewordStartAt))
        return "the reward period must end after the event and after the reward start";
    // Half-open runs may touch: an event starting exactly when another ends is accepted.
    for (const Event& e : existing)
        if (c.startAt < e.endAt && e.startAt < c.endAt)
            return "the event overlaps event " + std::to_string(e.eventId) + " (" + e.startAt + " to " +
                   e.endAt + ")";
    return {};
}

}  // namespace server
