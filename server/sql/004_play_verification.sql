-- Schema version 4: every ranking submission with its play record and what the replay found, and
-- the play seeds handed out ahead. `ranking` (and `ranking_best`) hold only the entries that the
-- lists show: a submission reaches them once it is verified (or at once when nothing is checked).

-- state: 'unverified' (waiting for its replay), 'verified', 'rejected' (the replay or the record
-- disagreed; kept for the operator, never shown) or 'unverifiable' (no record, or a seed this
-- server did not issue; shown to its player only). Entries taken while verification is off go to
-- the lists without a row here.
CREATE TABLE ranking_submission (
    entry_id     INTEGER PRIMARY KEY,
    day          TEXT NOT NULL,
    user_id      TEXT NOT NULL,
    user_name    TEXT NOT NULL,
    score        INTEGER NOT NULL,
    piece        INTEGER NOT NULL,
    character_id INTEGER NOT NULL,
    icon_id      INTEGER NOT NULL,
    score_time   TEXT NOT NULL,
    submitted_ms INTEGER NOT NULL,
    seed         TEXT,
    record       BLOB,
    state        TEXT NOT NULL,
    reason       TEXT NOT NULL DEFAULT '',
    checked_at   TEXT NOT NULL DEFAULT ''
);
CREATE INDEX ranking_submission_by_user ON ranking_submission (user_id, day, submitted_ms);
CREATE INDEX ranking_submission_by_state ON ranking_submission (state, entry_id);

-- A play seed is issued to one account and taken by at most one submission. `seed` (here and in
-- ranking_submission) is the key of the state the play's random source starts from, as its record
-- carries it (the seed handed to the game is not kept).
CREATE TABLE play_seed (
    seed      TEXT PRIMARY KEY,
    user_id   TEXT NOT NULL,
    issued_at TEXT NOT NULL,
    entry_id  INTEGER
);
CREATE INDEX play_seed_open ON play_seed (user_id, entry_id);
