-- Schema version 2: the ranking's serial, counted up by every write of ranking entries (by any
-- server on this database), so that a server keeping ranks in memory notices another's writes.
CREATE TABLE ranking_serial (
    id     INTEGER PRIMARY KEY CHECK (id = 1),
    serial INTEGER NOT NULL
);
INSERT INTO ranking_serial (id, serial) VALUES (1, 0);
