-- Schema version 2 for PostgreSQL: the ranking's serial (see ../002_ranking_serial.sql).
CREATE TABLE ranking_serial (
    id     INTEGER PRIMARY KEY CHECK (id = 1),
    serial BIGINT NOT NULL
);
INSERT INTO ranking_serial (id, serial) VALUES (1, 0);
