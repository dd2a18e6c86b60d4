-- Schema version 3: the event's reward-period and reward columns spelled in plain English. The
-- columns keep their values; only their names change.
ALTER TABLE event RENAME COLUMN reword_start_at TO reward_start_at;
ALTER TABLE event RENAME COLUMN reword_end_at TO reward_end_at;
ALTER TABLE event RENAME COLUMN reword_ticket TO reward_ticket;
