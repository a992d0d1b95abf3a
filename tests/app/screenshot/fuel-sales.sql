-- A petrol station's cash desk: the shop's till with the pump controller's link (its
-- station file lists the pumps; no controller answers here) and the fuel sales screen as
-- its first page. Two fuels sold from tanks 1 and 2, and three fuellings of this morning
-- waiting to be paid; the cashier has selected the first.
INSERT INTO `item` (`id`, `type_id`, `tax_id`, `code`, `name`, `measure`, `price`) VALUES
(6, 1, 1, '00201', 'Eurodizel', 'l', 1.52),
(7, 1, 1, '00202', 'Bezolovni benzin 95', 'l', 1.61);

INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(101, '/kontroler', NULL, 'Portovi', 'KomKon', 'Kontroler pumpi', 1),
(102, '/gui/tab/0petrol', NULL, 'pos', 'PetrolForm', 'Točenje goriva', 1);

INSERT INTO `document` (`id`, `type`, `type_id`, `number`, `code`, `shift_id`, `user_id`, `company_id`, `supplier_id`, `issue_date`, `status`, `description`) VALUES
(11, 'order', 11, 1, 'N-1', 1, 1, 1, 2, strftime('%Y-%m-%d 08:14:00', 'now', 'localtime'), 'ok', 'Pumpa 1, pištolj 1'),
(12, 'order', 11, 2, 'N-2', 1, 1, 1, 2, strftime('%Y-%m-%d 08:21:00', 'now', 'localtime'), 'ok', 'Pumpa 2, pištolj 2'),
(13, 'order', 11, 3, 'N-3', 1, 1, 1, 2, strftime('%Y-%m-%d 08:26:00', 'now', 'localtime'), 'ok', 'Pumpa 1, pištolj 2');

INSERT INTO `document_item` (`id`, `document_id`, `item_id`, `description`, `quantity`, `price`, `discount`, `tax_id`, `tax_percent`) VALUES
(11, 11, 6, 'Eurodizel', 42.37, 1.52, 0, 1, 21),
(12, 12, 7, 'Bezolovni benzin 95', 30.12, 1.61, 0, 1, 21),
(13, 13, 7, 'Bezolovni benzin 95', 18.65, 1.61, 0, 1, 21);

INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(102, '', 'selectDocument(11)');
