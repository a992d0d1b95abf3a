-- The barcode reader is switched on (its port stays off) and the cashier scans four
-- articles: the bread, the coffee, two waters at once and the cheese by its scale's label.
UPDATE `object` SET `active` = 1 WHERE `path` = '/bc';
UPDATE `object_connection` SET `active` = 1 WHERE `emiter_id` = '/bc';
INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(9, '', 'read(8600000000017%0D)'),
(9, '', 'read(8600000000031%0D)'),
(9, '', 'read(2*8600000000048%0D)'),
(9, '', 'read(2800123004505%0D)');
