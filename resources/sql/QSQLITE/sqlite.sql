-- Opis: Samostalna mala baza: WebSocket i TCP server i JSON tabela poruka za web servis
-- sqlite: a self-contained small installation: a table of its own for messages, a
-- WebSocket server and a TCP server (their ports are asked), and a JSON table object that
-- turns the table's rows into JSON for a web service.
CREATE TABLE IF NOT EXISTS `message` (
  `id` INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  `sender` VARCHAR(255),
  `text` TEXT NOT NULL,
  `created_at` DATETIME DEFAULT CURRENT_TIMESTAMP
);

INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'sqlite', 'MessageHandler', 'Log', 1),
(2, '/websocket', NULL, 'sqlite', 'WebSocketServer', 'WebSocket server', 1),
(3, '/tcp', NULL, 'sqlite', 'TcpServer', 'TCP server', 1),
(4, '/json', NULL, 'sqlite', 'TableJSON', 'Poruke', 1);

-- Both servers listen on the loopback only until a site names its clients.
INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`) VALUES
(1, 2, 'port', '{{WebSocket port~2700}}'),
(2, 3, 'port', '{{TCP port~2701}}'),
(3, 4, 'table', 'message');

-- The versions the schema was made with are in it already: recorded as applied now (in
-- milliseconds, as the updater records its own), so the updater takes none for missing.
UPDATE `migration` SET `apply_time` = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)
WHERE `apply_time` IS NULL OR `apply_time` = 0;
