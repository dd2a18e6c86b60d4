-- Schema version 5 for PostgreSQL: the ranking's serial in slots. Each group of ranking entries
-- counts up one slot that no other transaction holds (row 1 keeps the serial so far), so that
-- servers writing at once never wait for each other's serial; the serial is the slots' sum.
ALTER TABLE ranking_serial DROP CONSTRAINT ranking_serial_id_check;
ALTER TABLE ranking_serial ADD CONSTRAINT ranking_serial_slot CHECK (id BETWEEN 1 AND 16);
INSERT INTO ranking_serial (id, serial) SELECT slot, 0 FROM generate_series(2, 16) AS slot;
