-- A scenario that fails halfway after a statement that commits on its own on MySQL (a
-- table made), so a rollback alone cannot take its first rows back.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'broken', 'MessageHandler', 'Log', 1);
INSERT INTO `user` (`id`, `username`, `password_hash`, `flags`, `visible`, `active`) VALUES
(1, 'kelvora', '{{Lozinka administratora (MD5)~}}', 0, 1, 1);
CREATE TABLE `broken_scratch` (`id` int NOT NULL);
INSERT INTO `no_such_table` (`id`) VALUES (1);
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(2, '/tools', NULL, 'broken', 'ToolsMenu', 'Alati', 1);
