INSERT INTO object (id, class, path) VALUES (2, '{{Klasa printera~FP550}}', '/retail');
