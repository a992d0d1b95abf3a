-- The smallest schema a test needs: one table with a seed row.
CREATE TABLE schema_marker (id INTEGER PRIMARY KEY, note TEXT);
INSERT INTO schema_marker (note) VALUES ('schema');
