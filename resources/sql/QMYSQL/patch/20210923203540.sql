-- The weight of a link is the amount of the covered document, and links get their own key.
-- A key made by an earlier, failed run is dropped and made again in the same statement.
ALTER TABLE `document_graph`
  MODIFY `weight` float NOT NULL,
  DROP INDEX IF EXISTS `PRIMARY`,
  MODIFY `id` int NOT NULL AUTO_INCREMENT,
  ADD PRIMARY KEY (`id`);

-- Summary invoices.
INSERT IGNORE INTO `document_type` (`id`, `name`, `type`, `customer`, `stock`, `item`, `payment`, `code`, `report`, `fiscal`, `sync`, `contact`, `installment`, `price`, `note`, `active`)
  VALUES (12, 'SUMARNI RAČUN', 'summary', 0, 0, 1, 1, 0, 0, 4, 0, 0, 0, 0, NULL, 1);

UPDATE `payment_type` SET `sole` = 0;

-- A customer display on a serial port, off until an installation switches it on. An
-- installation that has these paths already keeps its own objects.
INSERT INTO `object` (`path`, `pid`, `group`, `class`, `name`, `active`)
  SELECT '/display-port', NULL, 'Portovi', 'SerialPort', 'Display port', 0 FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM `object` WHERE `path` = '/display-port');
INSERT INTO `object` (`path`, `pid`, `group`, `class`, `name`, `active`)
  SELECT '/display', NULL, 'Portovi', 'FiscalDisplay', 'Display', 0 FROM DUAL
  WHERE NOT EXISTS (SELECT 1 FROM `object` WHERE `path` = '/display');
INSERT INTO `object_property` (`object_id`, `name`, `value`)
  SELECT o.`id`, 'address', 'COM3' FROM `object` o WHERE o.`path` = '/display-port'
  AND NOT EXISTS (SELECT 1 FROM `object_property` p WHERE p.`object_id` = o.`id` AND p.`name` = 'address');
INSERT INTO `object_property` (`object_id`, `name`, `value`)
  SELECT o.`id`, 'baudRate', '9600' FROM `object` o WHERE o.`path` = '/display-port'
  AND NOT EXISTS (SELECT 1 FROM `object_property` p WHERE p.`object_id` = o.`id` AND p.`name` = 'baudRate');
INSERT INTO `object_property` (`object_id`, `name`, `value`)
  SELECT o.`id`, '', 'open()' FROM `object` o WHERE o.`path` = '/display-port'
  AND NOT EXISTS (SELECT 1 FROM `object_property` p WHERE p.`object_id` = o.`id` AND p.`value` = 'open()');
INSERT INTO `object_property` (`object_id`, `name`, `value`)
  SELECT o.`id`, '', 'Port::setAgentCode(/display-port)' FROM `object` o WHERE o.`path` = '/display'
  AND NOT EXISTS (SELECT 1 FROM `object_property` p WHERE p.`object_id` = o.`id` AND p.`value` = 'Port::setAgentCode(/display-port)');
