-- Opis: Kasa: prodaja, fiskalni štampač na serijskom portu, barkod čitač i sinhronizacija sa serverom
-- pos: a point-of-sale workplace. The sale screen with the item groups beside it, a fiscal
-- printer on a serial port (its driver class is asked, FP700 by default), a barcode reader
-- (switched off until its port is set), the synchronisation with the back-office server,
-- the updater, and what a sale needs: kinds of document, ways of paying, tax rates, report
-- templates, the company and its store, the accounts and the first shift.
-- The engine is made before the sale screen, so the screen finds it and not one of its own;
-- the printer and its port before both.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'pos', 'MessageHandler', 'Log', 1),
(2, '/updater', NULL, 'pos', 'Updater', 'Azuriranje', 1),
(3, '/tray', NULL, 'pos', 'SystemTrayIcon', 'Kelvora', 1),
(4, '/fp-port', NULL, 'Portovi', 'SerialPort', 'Serijski port za fiskalni', 1),
(5, '/fp-port-log', NULL, 'Portovi', 'PortLogger', 'Log fiskalnog porta', 0),
(6, '/fp', NULL, 'Portovi', '{{Fiskalni stampac~FP700}}', 'Fiskalni stampac', 1),
(7, '/fp-menu', NULL, 'pos', 'FiscalPrinterMenu', 'Fiskalni stampac', 1),
(8, '/bc-port', NULL, 'Portovi', 'SerialPort', 'Serijski port za barcode', 0),
(9, '/bc', NULL, 'Portovi', 'KeyPad', 'Barcode citac', 0),
(10, '/pos-sync', NULL, 'pos', 'PosSync', 'Sinhronizacija', 1),
(11, '/gui', NULL, 'pos', 'MainWindow', 'POS', 1),
(12, '/gui/tab', NULL, 'pos', 'StackedWidget', 'Ekrani', 1),
(13, '/gui/tab/1h', NULL, 'pos', 'Splitter', 'Kasa', 1),
(14, '/gui/tab/1h/1retail', NULL, 'pos', 'Retail', 'Prodaja', 1),
(15, '/gui/tab/1h/2tab', NULL, 'pos', 'TabWidget', 'Artikli', 1),
(16, '/gui/tab/1h/2tab/2touch', NULL, 'pos', 'CollectionPickerForm', 'Pregled artikala po grupama', 1),
(17, '/gui/tab/2log', NULL, 'pos', 'MessageLoggerForm', 'Sistemske poruke', 1),
(18, '/popup', NULL, 'pos', 'MessagePopupForm', 'Greške', 1),
(19, '/tools', NULL, 'pos', 'ToolsMenu', 'Alati', 1),
(20, '/tables', NULL, 'pos', 'TableAdministrationMenu', 'Tabele', 1),
(21, '/pos-sync-menu', NULL, 'pos', 'PosSyncMenu', 'Sinhronizacija', 1),
(22, '/retail-menu', NULL, 'pos', 'RetailMenu', 'Prodavnica', 1),
(23, '/pos-menu', NULL, 'pos', 'PointOfSale', 'Prodaja', 1);

-- Critical messages show in the tray's balloon; the printer's line both ways; the item
-- memory of the printer is cleared after every daily closing; scanned codes and picked
-- items go to the sale screen.
INSERT INTO `object_connection` (`id`, `emiter_id`, `signal`, `receiver_id`, `slot`, `active`) VALUES
(1, '/log', '2onCritical(QString)', '/tray', '1showWarningMessage(QString)', 1),
(2, '/fp-port', '2received(QByteArray)', '/fp', '1read(QByteArray)', 1),
(3, '/fp', '2sent(QByteArray)', '/fp-port', '1write(QByteArray)', 1),
(4, '/fp', '2zReportCompleted(double,int)', '/fp', '1deleteAllItems()', 1),
(5, '/bc-port', '2received(QByteArray)', '/bc', '1read(QByteArray)', 0),
(6, '/bc', '2inputString(QString)', '14', '1searchItem(QString)', 0),
(7, '16', '2itemSelected(Item*)', '14', '1addItem(Item*)', 1);

INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`) VALUES
(1, 11, 'icon', ':/RES/Corvalen.png'),
(2, 11, '', 'init()'),
(3, 11, '', 'fitScreen()'),
(4, 11, '', 'show()'),
(5, 3, 'defaultIcon', ':/RES/Corvalen.png'),
(6, 3, 'widget', '/gui'),
(7, 3, 'visible', 'true'),
(8, 3, '', 'addMenu(/fp-menu)'),
(9, 4, 'address', '{{Port fiskalnog stampaca~COM1}}'),
(10, 4, 'baudRate', '115200'),
(11, 4, '', 'start()'),
(12, 5, 'port', '/fp-port'),
(13, 6, '', 'start()'),
(14, 7, 'printer', '/fp'),
(15, 8, 'address', '{{Port barkod citaca~COM2}}'),
(16, 8, 'baudRate', '9600'),
(17, 8, '', 'start()'),
(18, 10, 'url', '{{Url za sinhronizaciju~https://server.kelvora.me/api/pos}}?id={{ID Kase~1}}'),
(19, 10, 'storeId', '{{ID Magacina~2}}'),
(20, 10, 'companyId', '{{ID Preduzeca~1}}'),
(21, 10, '', 'push()'),
(22, 10, '', 'timepull(6,10)'),
(23, 13, 'sizes', '600,300'),
(24, 20, 'tables', '*'),
(25, 21, 'posSync', '/pos-sync'),
(26, 3, '', 'addMenu(/pos-sync-menu)'),
(27, 22, 'retailId', '{{ID Magacina~2}}'),
(28, 23, 'homeId', '{{ID Magacina~2}}'),
(29, 23, 'userId', '1'),
(30, 23, 'fiscalPrinterId', '/fp'),
(31, 10, '', 'load()');

-- What a sale needs: the company and its store, the kinds of document, the ways of paying,
-- the tax rates and the report templates the documents print with.
INSERT INTO `subject` (`id`, `type`, `name`, `address`, `code`, `vat`, `status`) VALUES
(1, 'preduzece', '{{Naziv preduzeca~Kelvora d.o.o.}}', '{{Adresa preduzeca~}}', '{{PIB preduzeca~}}', '{{PDV broj~}}', 'aktivan'),
(2, 'magacin', '{{Naziv prodavnice~Prodavnica}}', '{{Adresa preduzeca~}}', '{{Sifra prodavnice~01}}', NULL, 'aktivan');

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
(2, 'Virman', 4, 0, 0, 1, 0, 0, 0, 0, 2, 1, 1),
(3, 'Kartica', 3, 1, 1, 0, 0, 0, 0, 0, 3, 0, 0),
(4, 'Virman/Rate', 4, 0, 0, 1, 0, 1, 1, 0, 2, 1, 1),
(5, 'Kartica/Rate', 3, 1, 1, 0, 0, 0, 1, 0, 3, 0, 0),
(6, 'Vaučer', 2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0);

INSERT INTO `payment_terminal` (`id`, `subject_id`, `name`, `deleted`) VALUES
(1, NULL, 'Platni terminal', 0);

INSERT INTO `tax` (`id`, `name`, `percent`, `tax_group`) VALUES
(1, 'PDV 21%', 21, 0),
(2, 'PDV 7%', 7, 1),
(3, 'PDV 0%', 0, 2);

-- The templates ship in the program and are copied to data/report/ when first printed.
INSERT INTO `report` (`id`, `type`, `code`, `name`, `path`) VALUES
(1, 'lime', 'invoice', 'Racun', '/data/report/invoice.lrxml'),
(2, 'lime', 'invoice-tax-free', 'Racun bez PDV', '/data/report/invoice-tax-free.lrxml'),
(3, 'lime', 'return', 'Povrat', '/data/report/return.lrxml'),
(4, 'lime', 'installment', 'Rate', '/data/report/installment.lrxml'),
(5, 'lime', 'warranty', 'Garancija', '/data/report/warranty.lrxml');

-- The accounts of the installation. Both log in with the administrator's password the
-- installer asks for; the script gets its digest, never the password itself. The first
-- shift is open for the first of them.
INSERT INTO `user` (`id`, `username`, `password_hash`, `flags`, `visible`, `active`) VALUES
(1, 'kelvora', '{{Lozinka administratora (MD5)~}}', 0, 1, 1),
(2, 'admin', '{{Lozinka administratora (MD5)~}}', 0, 1, 1);
-- The shift starts now on the clock of the till: the script runs in the zone of the till,
-- so CURRENT_TIMESTAMP is the local time the program reads its DATETIME columns in.
INSERT INTO `shift` (`id`, `number`, `user_id`, `confirm_login`, `start`) VALUES
(1, 1, 1, 0, CURRENT_TIMESTAMP);
INSERT INTO `shift_user` (`id`, `shift_id`, `user_id`) VALUES
(1, 1, 1);

-- The versions the schema was made with are in it already: recorded as applied now (in
-- the server's seconds, as the updater records its own), so the updater takes none for
-- missing.
UPDATE `migration` SET `apply_time` = UNIX_TIMESTAMP() WHERE `apply_time` IS NULL OR `apply_time` = 0;
