-- The smallest schema a test needs: one table with a seed row.
CREATE TABLE schema_marker (id INT PRIMARY KEY AUTO_INCREMENT, note VARCHAR(40));
INSERT INTO schema_marker (note) VALUES ('schema');
