-- The car park operator's holders and cards screen, added to the "kelvora" shell as its
-- first page, with a few holders and their cards; a card read at a reader selects its
-- holder.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(101, '/ac-menu', NULL, 'parking', 'AccessControlMenu', 'Pristup', 1),
(102, '/gui/tab/0cards', NULL, 'parking', 'AccessControlAdministrationForm', 'Korisnici i kartice', 1);

INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(3, '', 'addMenu(/ac-menu)'),
(102, '', 'cardRead(04A2193B)');

INSERT INTO `subject` (`id`, `type`, `name`, `address`, `code`, `status`) VALUES
(2, 'korisnik', 'Marko Petrović', 'Bulevar Svetog Petra Cetinjskog 40', '1203985210017', 'aktivan'),
(3, 'korisnik', 'Jelena Vuković', 'Ulica slobode 7', '0507990215003', 'aktivan'),
(4, 'korisnik', 'Dostava Lovćen d.o.o.', 'Cetinjski put bb', '02987654', 'aktivan');

INSERT INTO `card` (`id`, `subject_id`, `code`, `type`, `name`, `valid_from`, `valid_until`) VALUES
(1, 2, '04A2193B', 'mifare', 'Kartica 1', strftime('%Y-01-01 00:00:00', 'now'), strftime('%Y-12-31 23:59:59', 'now')),
(2, 2, 'PG-123-AB', 'plate', 'Tablice', strftime('%Y-01-01 00:00:00', 'now'), strftime('%Y-12-31 23:59:59', 'now')),
(3, 3, '04B7720C', 'mifare', 'Kartica 2', strftime('%Y-01-01 00:00:00', 'now'), strftime('%Y-12-31 23:59:59', 'now')),
(4, 4, '04C1154E', 'mifare', 'Kartica 3', strftime('%Y-01-01 00:00:00', 'now'), strftime('%Y-12-31 23:59:59', 'now'));
