-- Items without a price of their own.
ALTER TABLE `item` MODIFY `price` decimal(10,4) DEFAULT NULL;
