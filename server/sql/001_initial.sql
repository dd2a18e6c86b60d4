-- Schema version 1: settings, accounts and backups, the daily ranking, events.
-- Date-times are the server's local time as text "YYYY-MM-DD HH:MM:SS"; days are "YYYY-MM-DD".

CREATE TABLE setting (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

-- One account per user id, created by its first backup upload. Only a salted hash of the password
-- is kept (PBKDF2-HMAC-SHA256 with the stored iteration count).
CREATE TABLE account (
    user_id    TEXT PRIMARY KEY,
    salt       BLOB NOT NULL,
    hash       BLOB NOT NULL,
    iterations INTEGER NOT NULL,
    created_at TEXT NOT NULL
);

-- The latest backup of each account: the enciphered saved record exactly as uploaded.
CREATE TABLE backup (
    user_id    TEXT PRIMARY KEY REFERENCES account (user_id),
    save_data  TEXT NOT NULL,
    play_time  TEXT NOT NULL,
    play_count INTEGER NOT NULL,
    updated_at TEXT NOT NULL
);

-- One entry per user and day; a new submission of the same day replaces it.
CREATE TABLE ranking (
    day          TEXT NOT NULL,
    user_id      TEXT NOT NULL,
    user_name    TEXT NOT NULL,
    score        INTEGER NOT NULL,
    piece        INTEGER NOT NULL,
    character_id INTEGER NOT NULL,
    icon_id      INTEGER NOT NULL,
    score_time   TEXT NOT NULL,
    submitted_ms INTEGER NOT NULL,
    PRIMARY KEY (day, user_id)
) WITHOUT ROWID;
CREATE INDEX ranking_by_score ON ranking (day, score DESC, submitted_ms, user_id);
CREATE INDEX ranking_by_user ON ranking (user_id, score DESC, submitted_ms);

-- Each user's best day, kept in step with `ranking` (the all-time list).
CREATE TABLE ranking_best (
    user_id      TEXT PRIMARY KEY,
    day          TEXT NOT NULL,
    user_name    TEXT NOT NULL,
    score        INTEGER NOT NULL,
    piece        INTEGER NOT NULL,
    character_id INTEGER NOT NULL,
    icon_id      INTEGER NOT NULL,
    score_time   TEXT NOT NULL,
    submitted_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX ranking_best_by_score ON ranking_best (score DESC, submitted_ms, user_id);

CREATE TABLE event (
    event_id        INTEGER PRIMARY KEY,
    kind            INTEGER NOT NULL CHECK (kind BETWEEN 1 AND 7),
    icon_id         INTEGER NOT NULL DEFAULT 0,
    name            TEXT NOT NULL,
    description     TEXT NOT NULL,
    start_at        TEXT NOT NULL,
    end_at          TEXT NOT NULL,
    reword_start_at TEXT NOT NULL DEFAULT '',
    reword_end_at   TEXT NOT NULL DEFAULT '',
    reword_ticket   INTEGER NOT NULL DEFAULT 0,
    created_at      TEXT NOT NULL
);

-- Every accepted play report, kept as sent.
CREATE TABLE event_report (
    report_id          INTEGER PRIMARY KEY,
    event_id           INTEGER NOT NULL REFERENCES event (event_id),
    kind               INTEGER NOT NULL,
    grimblot_count     INTEGER NOT NULL,
    select_character   INTEGER NOT NULL,
    select_chara_score INTEGER NOT NULL,
    user_name          TEXT NOT NULL,
    max_combo          INTEGER NOT NULL,
    delete_piece       INTEGER NOT NULL,
    puzzle_score       INTEGER NOT NULL,
    user_id            TEXT NOT NULL,
    reported_at        TEXT NOT NULL
);
CREATE INDEX event_report_by_event ON event_report (event_id);

-- The standing of each event, updated with every accepted report.
CREATE TABLE event_standing (
    event_id     INTEGER PRIMARY KEY REFERENCES event (event_id),
    rupina_score INTEGER NOT NULL DEFAULT 0,
    nerika_score INTEGER NOT NULL DEFAULT 0,
    yunon_score  INTEGER NOT NULL DEFAULT 0,
    event_value  INTEGER NOT NULL DEFAULT 0,
    user_name    TEXT NOT NULL DEFAULT '',
    user_id      TEXT NOT NULL DEFAULT ''
);
