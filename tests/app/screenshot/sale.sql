-- After the sales screen's four scans (its script runs first): the coffee is on a tenth
-- off this week (its action discount applies as the line is scanned), and the sale is paid
-- by card. The shop takes cash and cards only; a card is paid at the installation's
-- terminal with the card's last four digits as its reference. The ways of paying are found
-- by their names, as their ids differ between installations. The cashier opens the
-- payments tab on cash; the keys of the picture move to the card and enter the payment.
INSERT INTO `discount` (`id`, `item_id`, `name`, `type`, `edit`, `percent`, `amount`) VALUES
(1, 3, 'Akcija kafa 10%', 'akcija', 0, 10, 0);
UPDATE `item` SET `discount_id` = 1 WHERE `id` = 3;
UPDATE `payment_type` SET `active` = 0 WHERE `name` NOT IN ('Gotovina', 'Kartica');
INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(14, '', 'setCash()');
