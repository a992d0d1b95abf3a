-- Opis: Fiskalni štampač na serijskom portu s vrstama dokumenata, načinima plaćanja i poreskim stopama
-- fiscal: a fiscal printer on a serial port (its driver class is asked, FP700 by default)
-- with its menu, and the kinds of document, ways of paying and tax rates it prints with.
-- The test page server of the fiscal printing service is there, switched off.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'fiscal', 'MessageHandler', 'Log', 1),
(2, '/updater', NULL, 'fiscal', 'Updater', 'Azuriranje', 1),
(3, '/fp-port', NULL, 'Portovi', 'SerialPort', 'Serijski port za fiskalni', 1),
(4, '/fp-port-log', NULL, 'Portovi', 'PortLogger', 'Log fiskalnog porta', 0),
(5, '/fp', NULL, 'Portovi', '{{Fiskalni stampac~FP700}}', 'Fiskalni stampac', 1),
(6, '/fp-menu', NULL, 'fiscal', 'FiscalPrinterMenu', 'Fiskalni stampac', 1),
(7, '/fp-server-test', NULL, 'fiscal', 'HttpServer', 'HTTP Fiskalni tester', 0);

-- The printer's line both ways; its item memory is cleared after every daily closing.
INSERT INTO `object_connection` (`id`, `emiter_id`, `signal`, `receiver_id`, `slot`, `active`) VALUES
(1, '/fp-port', '2received(QByteArray)', '/fp', '1read(QByteArray)', 1),
(2, '/fp', '2sent(QByteArray)', '/fp-port', '1write(QByteArray)', 1),
(3, '/fp', '2zReportCompleted(double,int)', '/fp', '1deleteAllItems()', 1);

INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`) VALUES
(1, 3, 'address', '{{Port fiskalnog stampaca~COM1}}'),
(2, 3, 'baudRate', '115200'),
(3, 3, '', 'start()'),
(4, 4, 'port', '/fp-port'),
(5, 5, '', 'start()'),
(6, 6, 'printer', '/fp');

-- The kinds of document 1 to 10; the later ones come with the database updates.
INSERT INTO `document_type` (`id`, `name`, `type`, `customer`, `stock`, `item`, `payment`, `code`, `report`, `fiscal`, `sync`, `contact`, `installment`, `price`, `note`, `active`) VALUES
(1, 'RAČUN', 'invoice', 0, -1, 1, 1, 1, 1, 3, 1, 0, 1, 0, NULL, 1),
(2, 'RAČUN BEZ PDV-A', 'invoice', 1, -1, 1, 1, 1, 2, 3, 0, 0, 1, 0, NULL, 1),
(3, 'POVRAT OD KUPCA', 'invoice', 0, 1, 1, -1, 3, 3, 0, 1, 0, 0, 0, NULL, 1),
(4, 'PREDRAČUN', 'estimate', 0, 0, 1, 0, 4, 0, 0, 1, 0, 0, 0, NULL, 1),
(5, 'POPIS', 'inventory', 0, 2, 1, 0, 5, 0, 0, 1, 0, 0, 0, NULL, 0),
(6, 'LISTA ARTIKALA', 'items', 0, 0, 1, 0, 6, 1, 0, 1, 0, 0, 0, NULL, 0),
(7, 'REVERS', 'trial', 1, -1, 1, 0, 7, 1, 0, 1, 0, 0, 0, NULL, 1),
(8, 'RAČUN - REALIZACIJA REVERSA', 'invoice', 1, 0, 1, 1, 1, 1, 3, 0, 0, 0, 0, NULL, 1),
(9, 'DEPOZIT', 'deposit', 0, 0, 0, 1, 9, 0, 1, 0, 0, 0, 0, NULL, 1),
(10, 'KRAJ DANA', 'withdraw', 0, 0, 0, 1, 10, 0, 2, 0, 0, 0, 0, NULL, 1);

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

INSERT INTO `tax` (`id`, `name`, `percent`, `tax_group`) VALUES
(1, 'PDV 21%', 21, 0),
(2, 'PDV 7%', 7, 1),
(3, 'PDV 0%', 0, 2);

-- The versions the schema was made with are in it already: recorded as applied now (in
-- milliseconds, as the updater records its own), so the updater takes none for missing.
UPDATE `migration` SET `apply_time` = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)
WHERE `apply_time` IS NULL OR `apply_time` = 0;
