-- Stock quantities carry three decimals, as document lines do.
ALTER TABLE `item_stock` MODIFY `quantity` decimal(10,3) NOT NULL;
