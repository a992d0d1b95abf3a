CREATE TABLE object (id INTEGER PRIMARY KEY, class VARCHAR(40), path VARCHAR(80));
INSERT INTO object (id, class, path) VALUES ({{ID Kase~1}}, '{{Klasa printera~FP700}}', '/pos')
