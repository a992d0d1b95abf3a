-- Opis: NFC čitač kartica PN532 na serijskom portu u osnovnoj instalaciji
-- pn532: an NFC card reader of type PN532 on a serial port, in the minimal shell of
-- "kelvora" with a page that shows the cards it reads.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'pn532', 'MessageHandler', 'Log', 1),
(2, '/updater', NULL, 'pn532', 'Updater', 'Azuriranje', 1),
(3, '/tray', NULL, 'pn532', 'SystemTrayIcon', 'Kelvora', 1),
(4, '/nfc-port', NULL, 'Portovi', 'SerialPort', 'Serijski port NFC citaca', 1),
(5, '/nfc', NULL, 'Portovi', 'PN532Reader', 'NFC citac', 1),
(6, '/gui', NULL, 'pn532', 'MainWindow', 'Kelvora', 1),
(7, '/gui/tab', NULL, 'pn532', 'StackedWidget', 'Ekrani', 1),
(8, '/gui/tab/1nfc', NULL, 'pn532', 'CardReaderForm', 'Kartice', 1),
(9, '/gui/tab/2log', NULL, 'pn532', 'MessageLoggerForm', 'Sistemske poruke', 1),
(10, '/popup', NULL, 'pn532', 'MessagePopupForm', 'Greške', 1),
(11, '/tools', NULL, 'pn532', 'ToolsMenu', 'Alati', 1),
(12, '/tables', NULL, 'pn532', 'TableAdministrationMenu', 'Tabele', 1);

-- Critical messages show in the tray's balloon; the reader's line both ways.
INSERT INTO `object_connection` (`id`, `emiter_id`, `signal`, `receiver_id`, `slot`, `active`) VALUES
(1, '/log', '2onCritical(QString)', '/tray', '1showWarningMessage(QString)', 1),
(2, '/nfc-port', '2received(QByteArray)', '/nfc', '1read(QByteArray)', 1),
(3, '/nfc', '2sent(QByteArray)', '/nfc-port', '1write(QByteArray)', 1);

INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`) VALUES
(1, 6, 'icon', ':/RES/Corvalen.png'),
(2, 6, '', 'init()'),
(3, 6, '', 'fitScreen()'),
(4, 6, '', 'show()'),
(5, 3, 'defaultIcon', ':/RES/Corvalen.png'),
(6, 3, 'widget', '/gui'),
(7, 3, 'visible', 'true'),
(8, 12, 'tables', '*'),
(9, 4, 'address', '{{Port NFC citaca~/dev/ttyUSB0}}'),
(10, 4, 'baudRate', '115200'),
(11, 4, '', 'start()'),
(12, 5, 'type', 'mifare'),
(13, 5, '', 'start()'),
(14, 8, '', 'setViewee(/nfc)');

INSERT INTO `subject` (`id`, `type`, `name`, `address`, `code`, `vat`, `status`) VALUES
(1, 'preduzece', '{{Naziv preduzeca~Kelvora d.o.o.}}', '{{Adresa preduzeca~}}', '{{PIB preduzeca~}}', '{{PDV broj~}}', 'aktivan');

-- Ways of paying; the instalment ones carry the server's id of their plain way. A card
-- payment goes through a terminal: the installation has one until the back office sends
-- its own.
INSERT INTO `payment_type` (`id`, `name`, `fiscal_id`, `terminal`, `reference`, `client`, `guarantor`, `contact`, `installment`, `change`, `remote_id`, `due_date`, `sole`) VALUES
(1, 'Gotovina', 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0),
(2, 'Virman', 4, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0),
(3, 'Kartica', 3, 1, 1, 0, 0, 0, 0, 0, 3, 0, 0),
(4, 'Virman/Rate', 4, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0),
(5, 'Kartica/Rate', 3, 1, 1, 0, 0, 0, 1, 0, 3, 0, 0);

INSERT INTO `payment_terminal` (`id`, `subject_id`, `name`, `deleted`) VALUES
(1, NULL, 'Platni terminal', 0);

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
