#pragma once
// The kinds of server event: an int on the wire (1 to 7). What a play reports, what the event
// dialog's panel shows and how the reward works all follow the kind.
#include <optional>

namespace protocol {

enum class EventKind : int {
    /// The players together clear blockers; reported: grimblot_count. Tickets from the server.
    BlockersCleared = 1,
    /// Bombs find tickets in a play; nothing is reported, no reward.
    BombTickets = 2,
    /// The three heroines' cumulative scores race; reported: select_character, select_chara_score.
    /// Crowns, no reward.
    HeroineScores = 3,
    /// One player's longest chain wins; reported: user_name, user_id, max_combo. The winner draws
    /// an icon.
    LongestChain = 4,
    /// One player's pieces cleared in a play win; reported: user_name, user_id, delete_piece. The
    /// winner draws an icon.
    MostPieces = 5,
    /// The players together clear pieces; reported: delete_piece. Tickets from the server.
    PiecesCleared = 6,
    /// The players together score; reported: puzzle_score. Tickets from the server.
    ScoreTotal = 7,
};

/// The kind of a wire number, nothing for a number that is no kind.
constexpr std::optional<EventKind> KindOf(int wire) {
    if (wire < static_cast<int>(EventKind::BlockersCleared) || wire > static_cast<int>(EventKind::ScoreTotal))
        return std::nullopt;
    return static_cast<EventKind>(wire);
}
constexpr int Wire(EventKind kind) {
    return static_cast<int>(kind);
}
/// Whether a play during an event of that kind reports its figures.
constexpr bool TakesReports(EventKind kind) {
    return kind != EventKind::BombTickets;
}
/// Whether the event crowns one player (the report names its player, the winner draws an icon).
constexpr bool CrownsOnePlayer(EventKind kind) {
    return kind == EventKind::LongestChain || kind == EventKind::MostPieces;
}
/// Whether the reward is tickets from the server.
constexpr bool RewardsTickets(EventKind kind) {
    return kind == EventKind::BlockersCleared || kind == EventKind::PiecesCleared ||
           kind == EventKind::ScoreTotal;
}

}  // namespace protocol
