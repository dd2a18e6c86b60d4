-- Schema version 3 for PostgreSQL: the event's reward columns renamed (see ../003_reward_columns.sql).
ALTER TABLE event RENAME COLUMN reword_start_at TO reward_start_at;
ALTER TABLE event RENAME COLUMN reword_end_at TO reward_end_at;
ALTER TABLE event RENAME COLUMN reword_ticket TO reward_ticket;
