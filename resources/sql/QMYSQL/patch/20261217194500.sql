-- Stock entries get their own key, so an entry a sale books for a line without one is
-- given its id by the database. Both statements can run again without harm. Rows that
-- share an id stop the key from being added: the version then stays unapplied until
-- they are told apart.
ALTER TABLE `item_stock` ADD PRIMARY KEY IF NOT EXISTS (`id`);
ALTER TABLE `item_stock` MODIFY `id` int NOT NULL AUTO_INCREMENT;
