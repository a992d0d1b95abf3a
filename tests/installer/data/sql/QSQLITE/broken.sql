-- A scenario that fails halfway: the first rows go in, a statement on a missing table
-- fails, and the rows after it go in as well.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'broken', 'MessageHandler', 'Log', 1);
INSERT INTO `user` (`id`, `username`, `password_hash`, `flags`, `visible`, `active`) VALUES
(1, 'kelvora', '{{Lozinka administratora (MD5)~}}', 0, 1, 1);
INSERT INTO `no_such_table` (`id`) VALUES (1);
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(2, '/tools', NULL, 'broken', 'ToolsMenu', 'Alati', 1);
