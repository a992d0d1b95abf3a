UPDATE `document_type` SET `sync` = 0, `active` = 1, `fiscal` = 3, `code` = 1, `exempt` = 3 WHERE `id` = 2;

-- Links between documents: a summary invoice and the invoices it covers, a corrective
-- invoice and the one it corrects.
CREATE TABLE IF NOT EXISTS `document_graph` (
  `id` int NOT NULL,
  `parent_id` bigint NOT NULL,
  `child_id` bigint NOT NULL,
  `layer` varchar(255) NOT NULL,
  `name` varchar(255) NOT NULL,
  `weight` int NOT NULL,
  `version` int NOT NULL,
  KEY `document_graph__parent_id_idx` (`parent_id`),
  KEY `document_graph__child_id_idx` (`child_id`),
  CONSTRAINT `document_graph__parent_id_fk` FOREIGN KEY (`parent_id`) REFERENCES `document` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT `document_graph__child_id_fk` FOREIGN KEY (`child_id`) REFERENCES `document` (`id`) ON DELETE CASCADE ON UPDATE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

ALTER TABLE `document`
  ADD COLUMN IF NOT EXISTS `tax_exempt_id` int DEFAULT NULL,
  ADD KEY IF NOT EXISTS `document__tax_exempt_id` (`tax_exempt_id`),
  ADD CONSTRAINT `document__tax_exempt_id_fk` FOREIGN KEY IF NOT EXISTS (`tax_exempt_id`) REFERENCES `tax_exempt` (`id`);
