-- Line amounts get four decimals, the discount is also kept as a percent and the line
-- total is stored. Lines stored without a discount have none.
UPDATE `document_item` SET `discount` = 0 WHERE `discount` IS NULL;
ALTER TABLE `document_item`
  MODIFY `price` decimal(10,4) NOT NULL,
  MODIFY `discount` decimal(10,4) NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS `discount_percent` decimal(10,2) NOT NULL DEFAULT 0 AFTER `discount`,
  MODIFY `tax_amount` decimal(10,4) NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS `total` decimal(10,4) NOT NULL DEFAULT 0;
-- Lines without a quantity or a price keep the percent 0 instead of a division by zero.
UPDATE `document_item` SET `discount_percent` = ROUND(`discount` / `quantity` / `price` * 100, 2)
  WHERE `quantity` <> 0 AND `price` <> 0;

ALTER TABLE `item` MODIFY `price` decimal(10,4) DEFAULT NULL;

-- The location (another subject) a document belongs to.
ALTER TABLE `document`
  ADD COLUMN IF NOT EXISTS `location_id` int DEFAULT NULL AFTER `supplier_id`,
  ADD KEY IF NOT EXISTS `document__location_id` (`location_id`),
  ADD CONSTRAINT `document__location_id_fk` FOREIGN KEY IF NOT EXISTS (`location_id`) REFERENCES `subject` (`id`) ON DELETE RESTRICT ON UPDATE CASCADE;
