-- After the sales screen's four scans (its script runs first): the coffee is on a tenth
-- off this week (its action discount applies as the line is scanned), and the cashier
-- chooses the card on the payments tab; the card payment itself is entered by the keys of
-- the picture.
INSERT INTO `discount` (`id`, `item_id`, `name`, `type`, `edit`, `percent`, `amount`) VALUES
(1, 3, 'Akcija kafa 10%', 'akcija', 0, 10, 0);
UPDATE `item` SET `discount_id` = 1 WHERE `id` = 3;
INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(14, '', 'setDebit()');
