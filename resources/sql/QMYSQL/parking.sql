-- Opis: Parking: ulazna i izlazna rampa s čitačima kartica, štampač karata, displej i brojač slobodnih mjesta
-- parking: a car park. An entry and an exit gate, each with a card reader, a checkpoint and
-- a barrier on one RS-485 line (tilde framing; the readers with check characters); a timer
-- per gate that lowers its barrier again; the capacity counter that entries fill and exits
-- empty; a ticket printer and a display on serial ports of their own; the ticket desk that
-- issues a ticket for every car let in and takes its payment at the exit; the exit's
-- barcode reader, whose scanned tickets go to the pay desk's search; the tariff by the hour.
-- The access centre decides every card; its menu, the card holders' screen and the plan of
-- the car park with who is parked where are the operator's. The operator screens and menus
-- are marked 2, so that running with the mask 1 leaves them out.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'parking', 'MessageHandler', 'Log', 1),
(2, '/updater', NULL, 'parking', 'Updater', 'Azuriranje', 1),
(3, '/tray', NULL, 'parking', 'SystemTrayIcon', 'Kelvora', 2),
(4, '/rs485-port', NULL, 'Portovi', 'SerialPort', 'Serijski port RS-485 linije', 1),
(5, '/tilde', NULL, 'Portovi', 'TildeProtocol', 'RS-485 linija', 1),
(6, '/ac', NULL, 'parking', 'AccessCenter', 'Kontrola pristupa', 1),
(7, '/stock', NULL, 'parking', 'Stock', 'Parking mjesta', 1),
(8, '/g1-rfid', NULL, 'Ulaz', 'CardReaderHEX', 'Citac ulaz', 1),
(9, '/g1-gate', NULL, 'Ulaz', 'AccessPoint', 'Ulaz', 1),
(10, '/g1-barrier', NULL, 'Ulaz', 'DigitalOutputHEX', 'Rampa ulaz', 1),
(11, '/g1-timer', NULL, 'Ulaz', 'Timer', 'Tajmer rampe ulaz', 1),
(12, '/g2-rfid', NULL, 'Izlaz', 'CardReaderHEX', 'Citac izlaz', 1),
(13, '/g2-gate', NULL, 'Izlaz', 'AccessPoint', 'Izlaz', 1),
(14, '/g2-barrier', NULL, 'Izlaz', 'DigitalOutputHEX', 'Rampa izlaz', 1),
(15, '/g2-timer', NULL, 'Izlaz', 'Timer', 'Tajmer rampe izlaz', 1),
(16, '/ticket-port', NULL, 'Portovi', 'SerialPort', 'Serijski port stampaca karata', 1),
(17, '/ticket', NULL, 'Ulaz', 'Epson', 'Stampac karata', 1),
(18, '/bc-port', NULL, 'Portovi', 'SerialPort', 'Serijski port barkod citaca', 1),
(19, '/bc', NULL, 'Izlaz', 'KeyPad', 'Barkod citac izlaz', 1),
(20, '/display-port', NULL, 'Portovi', 'SerialPort', 'Serijski port displeja', 1),
(21, '/display', NULL, 'parking', 'TextDisplay', 'Displej slobodnih mjesta', 1),
(22, '/tariff', NULL, 'parking', 'Tariff', 'Tarifa po satu', 1),
(23, '/gui', NULL, 'parking', 'MainWindow', 'Parking', 2),
(24, '/gui/tab', NULL, 'parking', 'StackedWidget', 'Ekrani', 2),
(25, '/gui/tab/1ac', NULL, 'parking', 'AccessCenterForm', 'Kontrola pristupa', 2),
(26, '/gui/tab/2exit', NULL, 'parking', 'ItemSimpleSearchForm', 'Naplata', 2),
(27, '/gui/tab/3log', NULL, 'parking', 'MessageLoggerForm', 'Sistemske poruke', 2),
(28, '/popup', NULL, 'parking', 'MessagePopupForm', 'Greške', 2),
(29, '/tools', NULL, 'parking', 'ToolsMenu', 'Alati', 2),
(30, '/tables', NULL, 'parking', 'TableAdministrationMenu', 'Tabele', 2),
(31, '/ac-menu', NULL, 'parking', 'AccessControlMenu', 'Pristup', 2),
(32, '/gui/tab/4cards', NULL, 'parking', 'AccessControlAdministrationForm', 'Korisnici i kartice', 2),
(33, '/gui/tab/5map', NULL, 'parking', 'LocationForm', 'Plan parkinga', 2),
(34, '/parking', NULL, 'parking', 'ParkingController', 'Naplata parkinga', 1);

-- A card at a reader asks its checkpoint. At the entry a granted card gets a ticket; the
-- printed ticket raises the barrier, starts the gate's timer, which lowers it again, and
-- fills a place; a ticket the printer fails keeps the barrier down. At the exit a granted
-- card, or a ticket scanned at the pay desk and paid there, raises the exit barrier and
-- frees a place. The readers show the driver whether the way is free, the display the free
-- places. The printer's and the display's lines.
INSERT INTO `object_connection` (`id`, `emiter_id`, `signal`, `receiver_id`, `slot`, `active`) VALUES
(1, '/log', '2onCritical(QString)', '/tray', '1showWarningMessage(QString)', 2),
(2, '/g1-rfid', '2cardIn(Card*)', '/g1-gate', '1accessRequest(Card*)', 1),
(3, '/parking', '2ticketIssued()', '/g1-barrier', '1pass()', 1),
(4, '/parking', '2ticketIssued()', '/g1-timer', '1start()', 1),
(5, '/g1-timer', '2timeout()', '/g1-barrier', '1turnOff()', 1),
(6, '/parking', '2ticketIssued()', '/stock', '1occupy()', 1),
(7, '/g2-rfid', '2cardIn(Card*)', '/g2-gate', '1accessRequest(Card*)', 1),
(8, '/g2-gate', '2accessGranted()', '/g2-barrier', '1pass()', 1),
(9, '/g2-gate', '2accessGranted()', '/g2-timer', '1start()', 1),
(10, '/g2-timer', '2timeout()', '/g2-barrier', '1turnOff()', 1),
(11, '/g2-gate', '2accessGranted()', '/stock', '1vacate()', 1),
(12, '/ticket-port', '2received(QByteArray)', '/ticket', '1read(QByteArray)', 1),
(13, '/ticket', '2sent(QByteArray)', '/ticket-port', '1write(QByteArray)', 1),
(14, '/bc-port', '2received(QByteArray)', '/bc', '1read(QByteArray)', 1),
(15, '/bc', '2inputString(QString)', '/gui/tab/2exit', '1barcodeInput(QString)', 2),
(16, '/g1-gate', '2accessGranted()', '/parking', '1createRecord()', 1),
(17, '/parking', '2recordCreated(QSqlRecord)', '/ticket', '1printTicket(QSqlRecord)', 1),
(18, '/ticket', '2ticketCompleted()', '/parking', '1onTicketCompleted()', 1),
(19, '/ticket', '2ticketFailed()', '/parking', '1cancelRecord()', 1),
(20, '/gui/tab/2exit', '2itemSelected(ReceiptItem*)', '/parking', '1pay(ReceiptItem*)', 2),
(21, '/parking', '2ticketPaid()', '/g2-barrier', '1pass()', 1),
(22, '/parking', '2ticketPaid()', '/g2-timer', '1start()', 1),
(23, '/parking', '2ticketPaid()', '/stock', '1vacate()', 1),
(24, '/parking', '2ticketIssued()', '/g1-rfid', '1onSuccess()', 1),
(25, '/parking', '2entryRefused()', '/g1-rfid', '1onFailure()', 1),
(26, '/g1-gate', '2accessDenied()', '/g1-rfid', '1onFailure()', 1),
(27, '/g2-gate', '2accessGranted()', '/g2-rfid', '1onSuccess()', 1),
(28, '/g2-gate', '2accessDenied()', '/g2-rfid', '1onFailure()', 1),
(29, '/parking', '2vacancyText(QString)', '/display', '1displayText(QString)', 1);

INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`) VALUES
(1, 23, 'icon', ':/RES/Corvalen.png'),
(2, 23, '', 'init()'),
(3, 23, '', 'fitScreen()'),
(4, 23, '', 'show()'),
(5, 3, 'defaultIcon', ':/RES/Corvalen.png'),
(6, 3, 'widget', '/gui'),
(7, 3, 'visible', 'true'),
(8, 30, 'tables', '*'),
(9, 4, 'address', '{{Port RS-485 linije~COM1}}'),
(10, 4, 'baudRate', '9600'),
(11, 4, '', 'start()'),
(12, 5, 'addressDelimiter', '32'),
(13, 5, 'slave', '/rs485-port'),
(14, 5, 'master', '/g1-rfid~{{Adresa citaca ulaz~A1}}#'),
(15, 5, 'master', '/g1-barrier~{{Adresa rampe ulaz~A}}'),
(16, 5, 'master', '/g2-rfid~{{Adresa citaca izlaz~B1}}#'),
(17, 5, 'master', '/g2-barrier~{{Adresa rampe izlaz~B}}'),
(18, 6, 'AccessSync::url', '{{Url za sinhronizaciju~https://server.kelvora.me/api/access}}'),
(19, 6, 'WebSocketServer::port', '{{Kontrola pristupa WebSocket port~2663}}'),
(20, 7, 'capacity', '{{Broj parking mjesta~100}}'),
(21, 7, '', 'loadOccupied()'),
(22, 9, 'enterAreaId', '1'),
(23, 9, 'enterLotId', '/stock'),
(24, 9, 'repeatUsage', 'false'),
(25, 13, 'leaveAreaId', '1'),
(26, 13, 'leaveLotId', '/stock'),
(27, 13, 'repeatUsage', 'false'),
(28, 11, 'interval', '20000'),
(29, 11, 'singleShot', 'true'),
(30, 15, 'interval', '20000'),
(31, 15, 'singleShot', 'true'),
(32, 16, 'address', '{{Port stampaca karata~COM2}}'),
(33, 16, 'baudRate', '19200'),
(34, 16, '', 'start()'),
(35, 18, 'address', '{{Port barkod citaca na izlazu~COM3}}'),
(36, 18, 'baudRate', '9600'),
(37, 18, '', 'start()'),
(38, 20, 'address', '{{Port displeja~COM4}}'),
(39, 20, 'baudRate', '9600'),
(40, 20, '', 'open()'),
(41, 21, '', 'Port::setAgentCode(/display-port)'),
(42, 22, 'interval', '3600'),
(43, 22, 'itemId', '1'),
(44, 26, 'searchFields', 'code:Karta'),
(45, 3, '', 'addMenu(/ac-menu)'),
(46, 33, 'map', '{{Slika plana parkinga~:/RES/Corvalen.png}}'),
(47, 33, 'location', '1'),
(48, 34, 'itemId', '1'),
(49, 34, 'lotId', '/stock'),
(50, 17, 'ticketData', '%251B%2561%2501PARKING%250AUlaznica [id]%250A[issue_date]%250A%251D%2568%2550%251D%2577%2502%251D%2548%2502%251D%256B%2504[barcode]%2500%250ACUVATI DO IZLAZA%250ANe odgovaramo za stete na vozilima%250A%251D%2556%2542%2500'),
(51, 26, 'addAtOnce', 'false'),
(52, 6, 'storeId', '2'),
(53, 6, 'presenceTypeId', '20'),
-- The ticket printer's character table 18 is PC852, and its text goes in that code page.
(54, 17, 'codePage', '18'),
(55, 17, 'textEncoding', 'IBM852');

-- The company, and the car park's own store, in whose series the access centre numbers the
-- presence documents.
INSERT INTO `subject` (`id`, `type`, `name`, `address`, `code`, `vat`, `status`) VALUES
(1, 'preduzece', '{{Naziv preduzeca~Kelvora d.o.o.}}', '{{Adresa preduzeca~}}', '{{PIB preduzeca~}}', '{{PDV broj~}}', 'aktivan'),
(2, 'magacin', 'Parking', '{{Adresa preduzeca~}}', '01', NULL, 'aktivan');

-- The hour of parking the tariff and the pay desk charge, and what its sale needs.
INSERT INTO `item` (`id`, `type_id`, `tax_id`, `code`, `name`, `measure`, `price`) VALUES
(1, 2, 1, 'PARK1H', 'Parking 1h', 'h', {{Cijena sata parkinga~1.00}});
-- Every started hour adds one hour to the ticket's line.
INSERT INTO `item_property` (`id`, `item_id`, `name`, `value`) VALUES
(1, 1, 'multi-interval', '3600'),
(2, 1, 'multi-quantity', '=1:+1');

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
(10, 'KRAJ DANA', 'withdraw', 0, 0, 0, 1, 10, 0, 2, 0, 0, 0, 0, NULL, 1),
-- The car park's stays: a kind of their own (6 is the item list), numbered in the park's store.
(20, 'PRISUSTVO', 'access', 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, NULL, 1);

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
