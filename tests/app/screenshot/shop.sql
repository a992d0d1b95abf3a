-- A small shop's catalogue for the pictures: a few articles in their groups with their
-- barcodes (one sold by weight through a scale's label), a customer, and three sales of this morning, one of
-- them to the customer. Runs on the picture's own throwaway database after the "pos"
-- scenario; the program's database update then computes the lines' totals and taxes.
INSERT INTO `item` (`id`, `type_id`, `tax_id`, `code`, `name`, `measure`, `price`) VALUES
(1, 1, 2, '00101', 'Hljeb bijeli 500 g', 'kom', 0.90),
(2, 1, 2, '00102', 'Mlijeko 2,8% 1 l', 'kom', 1.15),
(3, 1, 1, '00103', 'Kafa mljevena 200 g', 'kom', 3.49),
(4, 1, 1, '00104', 'Voda mineralna 1,5 l', 'kom', 0.75),
(5, 1, 2, '00123', 'Sir gauda', 'kg', 9.80);

-- The item groups the picker beside the sales screen lists (groups are items of type 0).
INSERT INTO `item` (`id`, `type_id`, `code`, `name`) VALUES
(11, 0, 'G1', 'Pekara'),
(12, 0, 'G2', 'Mliječni proizvodi'),
(13, 0, 'G3', 'Kafa i čaj'),
(14, 0, 'G4', 'Pića');

INSERT INTO `item_graph` (`layer`, `parent_id`, `child_id`, `weight`) VALUES
('collection', NULL, 11, 0),
('collection', NULL, 12, 0),
('collection', NULL, 13, 0),
('collection', NULL, 14, 0),
('collection', 11, 1, 1),
('collection', 12, 2, 1),
('collection', 12, 5, 1),
('collection', 13, 3, 1),
('collection', 14, 4, 1);

INSERT INTO `item_barcode` (`id`, `item_id`, `barcode`, `quantity`) VALUES
(1, 1, '8600000000017', 1),
(2, 2, '8600000000024', 1),
(3, 3, '8600000000031', 1),
(4, 4, '8600000000048', 1),
(5, 5, '2800123000000', 1);

INSERT INTO `subject` (`id`, `type`, `name`, `address`, `code`, `vat`, `status`) VALUES
(3, 'kupac', 'Primorka d.o.o.', 'Njegoševa 12, Podgorica', '02345678', '30/31-12345-6', 'aktivan');

INSERT INTO `document` (`id`, `type`, `type_id`, `number`, `code`, `shift_id`, `user_id`, `company_id`, `customer_id`, `supplier_id`, `issue_date`, `status`, `fiscal_id`, `description`) VALUES
(1, 'invoice', 1, 1, '1', 1, 1, 1, NULL, 2, strftime('%Y-%m-%d 08:05:00', 'now', 'localtime'), 'ok', 101, NULL),
(2, 'invoice', 1, 2, '2', 1, 1, 1, 3, 2, strftime('%Y-%m-%d 08:40:00', 'now', 'localtime'), 'ok', 102, 'Za kancelariju'),
(3, 'invoice', 1, 3, '3', 1, 1, 1, NULL, 2, strftime('%Y-%m-%d 09:12:00', 'now', 'localtime'), 'ok', 103, NULL);

INSERT INTO `document_item` (`id`, `document_id`, `item_id`, `description`, `quantity`, `price`, `discount`, `tax_id`, `tax_percent`) VALUES
(1, 1, 1, 'Hljeb bijeli 500 g', 2, 0.90, 0, 2, 7),
(2, 1, 2, 'Mlijeko 2,8% 1 l', 1, 1.15, 0, 2, 7),
(3, 2, 3, 'Kafa mljevena 200 g', 6, 3.49, 0, 1, 21),
(4, 2, 4, 'Voda mineralna 1,5 l', 12, 0.75, 0, 1, 21),
(5, 3, 5, 'Sir gauda', 0.45, 9.80, 0, 2, 7),
(6, 3, 4, 'Voda mineralna 1,5 l', 2, 0.75, 0, 1, 21);

INSERT INTO `payment` (`id`, `document_id`, `payment_type_id`, `type`, `received`, `price`) VALUES
(1, 1, 1, 1, 5.00, 2.95),
(2, 2, 3, 1, 29.94, 29.94),
(3, 3, 2, 1, 5.91, 5.91);

-- No back-office server answers here: the engine neither pushes nor pulls.
DELETE FROM `object_property` WHERE `object_id` = 10 AND `name` = '' AND `value` IN ('push()', 'timepull(6,10)');
