-- Stock lots by location.
ALTER TABLE `item_stock`
  ADD COLUMN IF NOT EXISTS `location_id` int DEFAULT NULL AFTER `subject_id`,
  ADD KEY IF NOT EXISTS `item_stock__location_id` (`location_id`),
  ADD CONSTRAINT `item_stock__location_id_fk` FOREIGN KEY IF NOT EXISTS (`location_id`) REFERENCES `subject` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

-- Invoice and corrective types of electronic fiscalisation. The error column came with
-- the fiscal user, and adding it twice would fail, so it is only restated.
ALTER TABLE `fiscal`
  ADD COLUMN IF NOT EXISTS `invoice_type` varchar(255) DEFAULT NULL,
  ADD COLUMN IF NOT EXISTS `corrective_type` varchar(255) DEFAULT NULL,
  MODIFY `error` varchar(1000) DEFAULT NULL;
