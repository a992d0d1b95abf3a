CREATE TABLE schema_marker (id INTEGER PRIMARY KEY, note TEXT);
INSERT INTO no_such_table (note) VALUES ('half');
