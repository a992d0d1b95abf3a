-- Opis: Dodaje maloprodaju (fiskalni štampač, barkod čitač, sinhronizacija) osnovnoj instalaciji, npr. kelvora,retail
-- retail: the retail sale screen with its fiscal printer, barcode reader and server
-- synchronisation, added to an installation that already has its window, log and tray (as
-- "kelvora" makes them): installed together with it, for example as "kelvora,retail". Its
-- rows start at id 101, clear of the base's. What a sale needs is added where the base
-- does not have it yet.
-- The engine is made before the sale screen, so the screen finds it and not one of its own;
-- the printer and its port before both.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(101, '/fp-port', NULL, 'Portovi', 'SerialPort', 'Serijski port za fiskalni', 1),
(102, '/fp-port-log', NULL, 'Portovi', 'PortLogger', 'Log fiskalnog porta', 0),
(103, '/fp', NULL, 'Portovi', '{{Fiskalni stampac~FP700}}', 'Fiskalni stampac', 1),
(104, '/fp-menu', NULL, 'retail', 'FiscalPrinterMenu', 'Fiskalni stampac', 1),
(105, '/bc-port', NULL, 'Portovi', 'SerialPort', 'Serijski port za barcode', 0),
(106, '/bc', NULL, 'Portovi', 'KeyPad', 'Barcode citac', 0),
(107, '/pos-sync', NULL, 'retail', 'PosSync', 'Sinhronizacija', 1),
(108, '/gui/tab/1h', NULL, 'retail', 'Splitter', 'Kasa', 1),
(109, '/gui/tab/1h/1retail', NULL, 'retail', 'Retail', 'Prodaja', 1),
(110, '/gui/tab/1h/2picker', NULL, 'retail', 'CollectionPickerForm', 'Pregled artikala po grupama', 1),
(111, '/pos-sync-menu', NULL, 'retail', 'PosSyncMenu', 'Sinhronizacija', 1),
(112, '/retail-menu', NULL, 'retail', 'RetailMenu', 'Prodavnica', 1),
(113, '/pos-menu', NULL, 'retail', 'PointOfSale', 'Prodaja', 1);

INSERT INTO `object_connection` (`id`, `emiter_id`, `signal`, `receiver_id`, `slot`, `active`) VALUES
(101, '/fp-port', '2received(QByteArray)', '/fp', '1read(QByteArray)', 1),
(102, '/fp', '2sent(QByteArray)', '/fp-port', '1write(QByteArray)', 1),
(103, '/fp', '2zReportCompleted(double,int)', '/fp', '1deleteAllItems()', 1),
(104, '/bc-port', '2received(QByteArray)', '/bc', '1read(QByteArray)', 0),
(105, '/bc', '2inputString(QString)', '109', '1searchItem(QString)', 0),
(106, '110', '2itemSelected(Item*)', '109', '1addItem(Item*)', 1);

INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`) VALUES
(101, 101, 'address', '{{Port fiskalnog stampaca~COM1}}'),
(102, 101, 'baudRate', '115200'),
(103, 101, '', 'start()'),
(104, 102, 'port', '/fp-port'),
(105, 103, '', 'start()'),
(106, 104, 'printer', '/fp'),
(107, 105, 'address', '{{Port barkod citaca~COM2}}'),
(108, 105, 'baudRate', '9600'),
(109, 105, '', 'start()'),
(110, 107, 'url', '{{Url za sinhronizaciju~https://server.kelvora.me/api/pos}}?id={{ID Kase~1}}'),
(111, 107, 'storeId', '{{ID Magacina~2}}'),
(112, 107, 'companyId', '{{ID Preduzeca~1}}'),
(113, 107, '', 'push()'),
(114, 107, '', 'timepull(6,10)'),
(115, 108, 'sizes', '600,300'),
(117, 111, 'posSync', '/pos-sync'),
(119, 112, 'retailId', '{{ID Magacina~2}}'),
(120, 113, 'homeId', '{{ID Magacina~2}}'),
(121, 113, 'userId', '1'),
(122, 113, 'fiscalPrinterId', '/fp'),
(123, 107, '', 'load()');

-- The printer's and the synchronisation's menus join the tray's, wherever the base put the tray.
INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`)
SELECT 116, `id`, '', 'addMenu(/fp-menu)' FROM `object` WHERE `path` = '/tray';
INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`)
SELECT 118, `id`, '', 'addMenu(/pos-sync-menu)' FROM `object` WHERE `path` = '/tray';

-- What a sale needs: the company and its store, the kinds of document, the ways of paying,
-- the tax rates and the report templates the documents print with.
INSERT OR IGNORE INTO `subject` (`id`, `type`, `name`, `address`, `code`, `vat`, `status`) VALUES
(1, 'preduzece', '{{Naziv preduzeca~Kelvora d.o.o.}}', '{{Adresa preduzeca~}}', '{{PIB preduzeca~}}', '{{PDV broj~}}', 'aktivan'),
(2, 'magacin', '{{Naziv prodavnice~Prodavnica}}', '{{Adresa preduzeca~}}', '{{Sifra prodavnice~01}}', NULL, 'aktivan');

-- The kinds of document 1 to 10; the later ones come with the database updates.
INSERT OR IGNORE INTO `document_type` (`id`, `name`, `type`, `customer`, `stock`, `item`, `payment`, `code`, `report`, `fiscal`, `sync`, `contact`, `installment`, `price`, `note`, `active`) VALUES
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
INSERT OR IGNORE INTO `payment_type` (`id`, `name`, `fiscal_id`, `terminal`, `reference`, `client`, `guarantor`, `contact`, `installment`, `change`, `remote_id`, `due_date`, `sole`) VALUES
(1, 'Gotovina', 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0),
(2, 'Virman', 4, 0, 0, 1, 0, 0, 0, 0, 2, 1, 1),
(3, 'Kartica', 3, 1, 1, 0, 0, 0, 0, 0, 3, 0, 0),
(4, 'Virman/Rate', 4, 0, 0, 1, 0, 1, 1, 0, 2, 1, 1),
(5, 'Kartica/Rate', 3, 1, 1, 0, 0, 0, 1, 0, 3, 0, 0),
(6, 'Vaučer', 2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0);

INSERT OR IGNORE INTO `payment_terminal` (`id`, `subject_id`, `name`, `deleted`) VALUES
(1, NULL, 'Platni terminal', 0);

INSERT OR IGNORE INTO `tax` (`id`, `name`, `percent`, `tax_group`) VALUES
(1, 'PDV 21%', 21, 0),
(2, 'PDV 7%', 7, 1),
(3, 'PDV 0%', 0, 2);

-- The templates ship in the program and are copied to data/report/ when first printed.
INSERT OR IGNORE INTO `report` (`id`, `type`, `code`, `name`, `path`) VALUES
(1, 'lime', 'invoice', 'Racun', '/data/report/invoice.lrxml'),
(2, 'lime', 'invoice-tax-free', 'Racun bez PDV', '/data/report/invoice-tax-free.lrxml'),
(3, 'lime', 'return', 'Povrat', '/data/report/return.lrxml'),
(4, 'lime', 'installment', 'Rate', '/data/report/installment.lrxml'),
(5, 'lime', 'warranty', 'Garancija', '/data/report/warranty.lrxml');
