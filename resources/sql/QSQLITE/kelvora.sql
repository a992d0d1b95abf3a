-- Opis: Osnovna instalacija: prozor s alatima i tabelama, dnevnik i ažuriranje, bez uređaja
-- kelvora: the minimal shell of an installation: the log, the updater (which brings the
-- database to the current version), the window with its tools and
-- table administration, and the company the installation works for.
-- The updater and the tray icon are made before the message forms: bringing the database
-- up to date and a desktop without a notification area are lines of the log, not errors
-- to show the operator.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'kelvora', 'MessageHandler', 'Log', 1),
(2, '/updater', NULL, 'kelvora', 'Updater', 'Azuriranje', 1),
(3, '/tray', NULL, 'kelvora', 'SystemTrayIcon', 'Kelvora', 1),
(4, '/gui', NULL, 'kelvora', 'MainWindow', 'Kelvora', 1),
(5, '/gui/tab', NULL, 'kelvora', 'StackedWidget', 'Ekrani', 1),
(6, '/gui/tab/1log', NULL, 'kelvora', 'MessageLoggerForm', 'Sistemske poruke', 1),
(7, '/popup', NULL, 'kelvora', 'MessagePopupForm', 'Greške', 1),
(8, '/tools', NULL, 'kelvora', 'ToolsMenu', 'Alati', 1),
(9, '/tables', NULL, 'kelvora', 'TableAdministrationMenu', 'Tabele', 1);

-- Critical messages also show in the tray's balloon.
INSERT INTO `object_connection` (`id`, `emiter_id`, `signal`, `receiver_id`, `slot`, `active`) VALUES
(1, '/log', '2onCritical(QString)', '/tray', '1showWarningMessage(QString)', 1);

-- The window assembles itself from the paths under "/gui" and fills the screen; the tray
-- icon hides and shows it.
INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`) VALUES
(1, 4, 'icon', ':/RES/Corvalen.png'),
(2, 4, '', 'init()'),
(3, 4, '', 'fitScreen()'),
(4, 4, '', 'show()'),
(5, 3, 'defaultIcon', ':/RES/Corvalen.png'),
(6, 3, 'widget', '/gui'),
(7, 3, 'visible', 'true'),
(8, 9, 'tables', '*');

INSERT INTO `subject` (`id`, `type`, `name`, `address`, `code`, `vat`, `status`) VALUES
(1, 'preduzece', '{{Naziv preduzeca~Kelvora d.o.o.}}', '{{Adresa preduzeca~}}', '{{PIB preduzeca~}}', '{{PDV broj~}}', 'aktivan');

-- The accounts of the installation. Both log in with the administrator's password the
-- installer asks for; the script gets its digest, never the password itself. The first
-- shift is open for the first of them.
INSERT INTO `user` (`id`, `username`, `password_hash`, `flags`, `visible`, `active`) VALUES
(1, 'kelvora', '{{Lozinka administratora (MD5)~}}', 0, 1, 1),
(2, 'admin', '{{Lozinka administratora (MD5)~}}', 0, 1, 1);
-- The shift starts now, written as the program writes its times: local time with its
-- offset (SQLite's own clock gives UTC without one, which reads back as local time).
INSERT INTO `shift` (`id`, `number`, `user_id`, `confirm_login`, `start`) VALUES
(1, 1, 1, 0, strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime') || (SELECT CASE WHEN m < 0 THEN '-' ELSE '+' END || printf('%02d:%02d', abs(m) / 60, abs(m) % 60) FROM (SELECT CAST(round((julianday('now', 'localtime') - julianday('now')) * 1440) AS INTEGER) AS m)));
INSERT INTO `shift_user` (`id`, `shift_id`, `user_id`) VALUES
(1, 1, 1);

-- The versions the schema was made with are in it already: recorded as applied now (in
-- milliseconds, as the updater records its own), so the updater takes none for missing.
UPDATE `migration` SET `apply_time` = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)
WHERE `apply_time` IS NULL OR `apply_time` = 0;
