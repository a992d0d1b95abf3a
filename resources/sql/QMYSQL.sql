-- Kelvora database schema for MySQL and MariaDB
--
-- Run once into a freshly created, selected database. Every table is created with its
-- columns first, then its keys, then the auto-increment ids, then the foreign keys, so
-- the tables can refer to each other in any order.
--
-- The migration rows at the end name the patches this schema already holds: the updater
-- applies only the patches after them.
--
-- Statements are cut at semicolons: no semicolon, quote or the keyword that changes the
-- statement separator may appear in these comments.

SET SQL_MODE = "NO_AUTO_VALUE_ON_ZERO";
SET AUTOCOMMIT = 0;
START TRANSACTION;
SET time_zone = "+00:00";

CREATE TABLE `access` (
  `id` bigint NOT NULL,
  `access_id` bigint DEFAULT NULL,
  `subject_id` int DEFAULT NULL,
  `document_id` bigint DEFAULT NULL,
  `checkpoint_id` int DEFAULT NULL,
  `user_id` int DEFAULT NULL,
  `enter_area_id` int DEFAULT NULL,
  `leave_area_id` int DEFAULT NULL,
  `access_time` timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP,
  `session` int DEFAULT NULL,
  `boot_offset` int DEFAULT NULL,
  `granted` int DEFAULT NULL,
  `remote_id` int DEFAULT NULL,
  `duration` int DEFAULT NULL,
  `card_type` varchar(45) DEFAULT NULL,
  `card_code` varchar(45) DEFAULT NULL,
  `card_id` int DEFAULT NULL,
  `choice_id` int DEFAULT NULL,
  `permission_id` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `address` (
  `id` int NOT NULL,
  `subject_id` int DEFAULT NULL,
  `country_id` int NOT NULL,
  `city_id` int NOT NULL,
  `address` varchar(255) NOT NULL,
  `name` varchar(45) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `bank` (
  `subject_id` int NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `card` (
  `id` int NOT NULL,
  `vendor_id` int DEFAULT NULL,
  `subject_id` int DEFAULT NULL,
  `code` varchar(45) NOT NULL,
  `type` varchar(45) NOT NULL DEFAULT 'barcode',
  `name` varchar(255) DEFAULT NULL,
  `pin` varchar(45) DEFAULT NULL,
  `valid_until` datetime DEFAULT NULL,
  `valid_from` datetime DEFAULT NULL,
  `remote_id` int DEFAULT NULL,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `city` (
  `id` int NOT NULL,
  `country_id` int NOT NULL,
  `name` varchar(255) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `contact` (
  `id` int NOT NULL,
  `subject_id` int DEFAULT NULL,
  `name` varchar(45) NOT NULL,
  `identity_number` varchar(20) DEFAULT NULL,
  `identity_card` varchar(20) DEFAULT NULL,
  `phone` varchar(45) DEFAULT NULL,
  `email` varchar(45) DEFAULT NULL,
  `approval_number` varchar(45) DEFAULT NULL,
  `address_id` int DEFAULT NULL,
  `city_id` int DEFAULT NULL,
  `country_id` int DEFAULT NULL,
  `address` varchar(255) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `country` (
  `id` int NOT NULL,
  `name` varchar(255) NOT NULL,
  `iso_alpha_2` varchar(2) NOT NULL,
  `iso_alpha_3` varchar(3) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE `delivery_type` (
  `id` int NOT NULL,
  `name` varchar(45) NOT NULL,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `discount` (
  `id` int NOT NULL,
  `item_id` int DEFAULT NULL,
  `collection_id` int DEFAULT NULL,
  `name` varchar(255) NOT NULL,
  `type` varchar(10) DEFAULT NULL,
  `edit` int NOT NULL DEFAULT 1,
  `percent` decimal(10,2) DEFAULT NULL,
  `amount` decimal(10,2) DEFAULT NULL,
  `valid_from` date DEFAULT NULL,
  `valid_until` date DEFAULT NULL,
  `reference` varchar(45) DEFAULT NULL,
  `version` int DEFAULT NULL,
  `deleted` int NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `document` (
  `id` bigint NOT NULL,
  `document_id` bigint DEFAULT NULL,
  `type` varchar(40) DEFAULT NULL,
  `type_id` int DEFAULT NULL,
  `document_option_id` int DEFAULT NULL,
  `number` int DEFAULT NULL,
  `code` varchar(45) DEFAULT NULL,
  `shift_id` bigint DEFAULT NULL,
  `user_id` int DEFAULT NULL,
  `company_id` int DEFAULT NULL,
  `customer_id` int DEFAULT NULL,
  `supplier_id` int DEFAULT NULL,
  `guarantor_id` int DEFAULT NULL,
  `contact_id` int DEFAULT NULL,
  `delivery_date` datetime DEFAULT NULL,
  `delivery_type_id` int DEFAULT NULL,
  `delivery_address_id` int DEFAULT NULL,
  `description` varchar(255) DEFAULT NULL,
  `issue_date` datetime NOT NULL,
  `receipt_date` datetime DEFAULT NULL,
  `due_date` datetime DEFAULT NULL,
  `payment_date` datetime DEFAULT NULL,
  `note` varchar(4000) DEFAULT NULL,
  `status` varchar(20) DEFAULT NULL,
  `fiscal_id` int DEFAULT NULL,
  `fiscal_closure_id` bigint DEFAULT NULL,
  `remote_id` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `document_item` (
  `id` bigint NOT NULL,
  `pid` bigint DEFAULT NULL,
  `user_id` int DEFAULT NULL,
  `document_id` bigint NOT NULL,
  `item_stock_id` int DEFAULT NULL,
  `item_id` int DEFAULT NULL,
  `bundle_item_id` int DEFAULT NULL,
  `description` varchar(255) COLLATE utf8mb4_general_ci DEFAULT NULL,
  `quantity` decimal(10,3) NOT NULL,
  `size` varchar(20) DEFAULT NULL,
  `color` varchar(50) DEFAULT NULL,
  `batch` varchar(20) DEFAULT NULL,
  `dot` varchar(4) DEFAULT NULL,
  `produced` datetime DEFAULT NULL,
  `expires` datetime DEFAULT NULL,
  `price` decimal(10,2) NOT NULL,
  `discount` decimal(10,2) DEFAULT 0,
  `delivery` decimal(10,3) NOT NULL DEFAULT 0,
  `tax_id` int DEFAULT NULL,
  `tax_percent` int DEFAULT NULL,
  `tax_amount` decimal(10,2) NOT NULL DEFAULT 0,
  `tax_exempt_id` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `document_item_discount` (
  `id` bigint NOT NULL,
  `document_item_id` bigint NOT NULL,
  `discount_id` int NOT NULL,
  `name` varchar(255) NOT NULL,
  `percent` decimal(10,2) NOT NULL,
  `amount` decimal(10,2) NOT NULL,
  `reference` varchar(45) DEFAULT NULL,
  `apply` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `document_option` (
  `id` int NOT NULL,
  `document_type_id` int DEFAULT NULL,
  `name` varchar(100) NOT NULL,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `document_type` (
  `id` int NOT NULL,
  `name` varchar(45) NOT NULL,
  `type` varchar(45) NOT NULL,
  `customer` int NOT NULL,
  `stock` int NOT NULL,
  `item` int NOT NULL,
  `payment` int NOT NULL,
  `code` int NOT NULL,
  `report` int NOT NULL,
  `fiscal` int NOT NULL,
  `sync` int NOT NULL,
  `contact` int DEFAULT 0,
  `installment` int DEFAULT 0,
  `price` int DEFAULT 0,
  `note` varchar(4000) DEFAULT NULL,
  `active` int DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `file` (
  `id` int NOT NULL,
  `name` varchar(255) NOT NULL,
  `mime` varchar(100) DEFAULT NULL,
  `size` int NOT NULL,
  `data` mediumblob NOT NULL,
  `path` varchar(255) NOT NULL,
  `modified` timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `fiscal` (
  `id` bigint NOT NULL,
  `type_id` bigint DEFAULT NULL,
  `document_id` bigint DEFAULT NULL,
  `reference_id` bigint DEFAULT NULL,
  `issue_date` datetime DEFAULT NULL,
  `subsequent` varchar(255) DEFAULT NULL,
  `company` varchar(255) DEFAULT NULL,
  `store` varchar(255) DEFAULT NULL,
  `device` varchar(255) DEFAULT NULL,
  `software` varchar(255) DEFAULT NULL,
  `number` varchar(255) DEFAULT NULL,
  `amount` decimal(10,2) DEFAULT NULL,
  `signature` varchar(255) DEFAULT NULL,
  `url` varchar(255) DEFAULT NULL,
  `fiscal_date` datetime DEFAULT NULL,
  `code` varchar(255) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `fiscal_closure` (
  `id` bigint NOT NULL,
  `company_id` int DEFAULT NULL,
  `supplier_id` int DEFAULT NULL,
  `closure` varchar(255) DEFAULT NULL,
  `deposit` decimal(10,2) DEFAULT NULL,
  `total` decimal(10,2) DEFAULT NULL,
  `started_at` datetime DEFAULT NULL,
  `closed_at` datetime DEFAULT NULL,
  `withdrawal` decimal(10,2) DEFAULT NULL,
  `residual` decimal(10,2) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `installment` (
  `id` bigint NOT NULL,
  `document_id` bigint NOT NULL,
  `due_date` datetime NOT NULL,
  `amount` decimal(10,2) NOT NULL,
  `payment_date` date DEFAULT NULL,
  `note` varchar(256) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `item` (
  `id` int NOT NULL,
  `type_id` int NOT NULL DEFAULT 1,
  `collection_id` int DEFAULT NULL,
  `tax_id` int DEFAULT NULL,
  `code` varchar(50) DEFAULT NULL,
  `bar_code` varchar(20) DEFAULT NULL,
  `part_number` varchar(255) DEFAULT NULL,
  `name` varchar(255) COLLATE utf8mb4_general_ci DEFAULT NULL,
  `description` varchar(10000) DEFAULT NULL,
  `measure` varchar(10) DEFAULT NULL,
  `price` decimal(10,2) DEFAULT NULL,
  `version` int DEFAULT NULL,
  `icon` varchar(255) DEFAULT NULL,
  `html` varchar(4000) DEFAULT NULL,
  `discount_id` int DEFAULT NULL,
  `fiscal_id` int DEFAULT NULL,
  `fiscal_name` varchar(45) DEFAULT NULL,
  `warranty` varchar(45) DEFAULT NULL,
  `flags` set('Stock','Size','Color','Serial','Expires','Produced','Batch','DOT') DEFAULT NULL,
  `status_id` int DEFAULT 1
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `item_barcode` (
  `id` int NOT NULL,
  `item_id` int NOT NULL,
  `barcode` varchar(255) NOT NULL,
  `quantity` decimal(10,3) NOT NULL DEFAULT 1,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `item_graph` (
  `id` int NOT NULL,
  `layer` varchar(45) COLLATE utf8mb4_bin NOT NULL,
  `parent_id` int DEFAULT NULL,
  `child_id` int DEFAULT NULL,
  `name` varchar(255) COLLATE utf8mb4_bin DEFAULT NULL,
  `weight` double DEFAULT 1,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `item_image` (
  `id` int NOT NULL,
  `item_id` int NOT NULL,
  `file_id` int DEFAULT NULL,
  `sort` int DEFAULT NULL,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `item_log` (
  `id` bigint NOT NULL,
  `at` datetime NOT NULL,
  `document_id` bigint DEFAULT NULL,
  `item_id` int DEFAULT NULL,
  `source_id` int DEFAULT NULL,
  `destination_id` int DEFAULT NULL,
  `count` int NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `item_property` (
  `id` int NOT NULL,
  `item_id` int NOT NULL,
  `name` varchar(20) NOT NULL,
  `value` varchar(50) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `item_stock` (
  `id` int NOT NULL,
  `type_flag` int DEFAULT NULL,
  `subject_id` int NOT NULL,
  `item_id` int NOT NULL,
  `size` varchar(20) DEFAULT NULL,
  `color` varchar(50) DEFAULT NULL,
  `quantity` decimal(10,2) NOT NULL,
  `produced` datetime DEFAULT NULL,
  `expires` datetime DEFAULT NULL,
  `batch` varchar(20) DEFAULT NULL,
  `dot` varchar(4) DEFAULT NULL,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `measure` (
  `id` int NOT NULL,
  `code` varchar(10) NOT NULL,
  `name` varchar(255) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `migration` (
  `version` varchar(180) NOT NULL,
  `apply_time` bigint DEFAULT NULL,
  `query` varchar(4000) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `object` (
  `id` int NOT NULL,
  `path` varchar(45) DEFAULT NULL,
  `pid` int DEFAULT NULL,
  `group` varchar(45) NOT NULL,
  `class` varchar(45) NOT NULL,
  `name` varchar(45) NOT NULL,
  `active` int NOT NULL DEFAULT 1
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `object_connection` (
  `id` int NOT NULL,
  `emiter_id` varchar(45) NOT NULL,
  `signal` varchar(50) NOT NULL,
  `receiver_id` varchar(45) NOT NULL,
  `slot` varchar(50) NOT NULL,
  `active` int NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `object_graph` (
  `id` int NOT NULL,
  `layer` varchar(45) NOT NULL,
  `parent_id` int DEFAULT NULL,
  `child_id` int DEFAULT NULL,
  `name` varchar(45) DEFAULT NULL,
  `weight` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `object_property` (
  `id` int NOT NULL,
  `object_id` int NOT NULL,
  `name` varchar(45) NOT NULL,
  `value` varchar(250) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `payment` (
  `id` bigint NOT NULL,
  `document_id` bigint NOT NULL,
  `terminal_id` int DEFAULT NULL,
  `guarantor_id` int DEFAULT NULL,
  `payment_type_id` int NOT NULL,
  `type` int NOT NULL,
  `received` decimal(10,2) DEFAULT NULL,
  `price` decimal(10,2) NOT NULL,
  `reference` varchar(45) DEFAULT NULL,
  `due_date` datetime DEFAULT CURRENT_TIMESTAMP
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `payment_terminal` (
  `id` int NOT NULL,
  `subject_id` int DEFAULT NULL,
  `name` varchar(255) NOT NULL,
  `version` int DEFAULT NULL,
  `deleted` int NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `payment_type` (
  `id` int NOT NULL,
  `name` varchar(20) NOT NULL,
  `active` tinyint NOT NULL DEFAULT 1,
  `fiscal_id` int DEFAULT NULL,
  `terminal` tinyint(1) NOT NULL DEFAULT 0,
  `reference` tinyint(1) NOT NULL DEFAULT 0,
  `client` tinyint(1) NOT NULL DEFAULT 0,
  `guarantor` tinyint(1) NOT NULL DEFAULT 0,
  `contact` tinyint(1) NOT NULL DEFAULT 0,
  `installment` tinyint(1) NOT NULL DEFAULT 0,
  `change` tinyint NOT NULL DEFAULT 0,
  `remote_id` int DEFAULT NULL,
  `due_date` tinyint DEFAULT 0,
  `sole` int NOT NULL DEFAULT 0,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `property` (
  `id` int NOT NULL,
  `table` varchar(45) NOT NULL,
  `key` int NOT NULL,
  `name` varchar(45) NOT NULL,
  `value` varchar(45) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `report` (
  `id` int NOT NULL,
  `type` varchar(45) NOT NULL,
  `code` varchar(45) NOT NULL,
  `name` varchar(255) NOT NULL,
  `path` varchar(255) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `script` (
  `id` int NOT NULL,
  `name` varchar(10) NOT NULL,
  `script` varchar(4000) NOT NULL DEFAULT 'return false;',
  `valid_from` date NOT NULL,
  `valid_until` date DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `sequence` (
  `name` char(45) NOT NULL,
  `value` bigint NOT NULL DEFAULT 0,
  `increment` int NOT NULL DEFAULT 1
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `shift` (
  `id` bigint NOT NULL,
  `number` int DEFAULT NULL,
  `user_id` int NOT NULL,
  `confirm_login` tinyint NOT NULL DEFAULT 0,
  `start` datetime NOT NULL,
  `end` datetime DEFAULT NULL,
  `remote_id` int DEFAULT NULL,
  `remote_version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `shift_user` (
  `id` bigint NOT NULL,
  `shift_id` bigint NOT NULL,
  `user_id` int NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `subject` (
  `id` int NOT NULL,
  `type_id` int DEFAULT NULL,
  `type` varchar(45) DEFAULT NULL,
  `name` varchar(255) COLLATE utf8mb4_general_ci NOT NULL,
  `address` varchar(255) DEFAULT NULL,
  `code` varchar(45) DEFAULT NULL,
  `vat` varchar(45) DEFAULT NULL,
  `due_days` int DEFAULT NULL,
  `property` text DEFAULT NULL,
  `status` varchar(45) DEFAULT 'aktivan',
  `version` int DEFAULT NULL,
  `remote_id` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `subject_graph` (
  `id` int NOT NULL,
  `layer` varchar(45) NOT NULL,
  `parent_id` int DEFAULT NULL,
  `child_id` int DEFAULT NULL,
  `name` varchar(255) DEFAULT NULL,
  `weight` int DEFAULT NULL,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `subject_property` (
  `id` int NOT NULL,
  `subject_id` int NOT NULL,
  `name` varchar(20) NOT NULL,
  `value` varchar(50) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `tax` (
  `id` int NOT NULL,
  `name` varchar(45) NOT NULL,
  `percent` decimal(10,2) NOT NULL,
  `tax_group` int NOT NULL DEFAULT 0,
  `version` int DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `tax_exempt` (
  `id` int NOT NULL,
  `code` varchar(32) DEFAULT NULL,
  `name` varchar(255) DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `user` (
  `id` int NOT NULL,
  `name` varchar(45) DEFAULT NULL,
  `username` varchar(50) DEFAULT NULL,
  `password_hash` varchar(32) NOT NULL,
  `email` varchar(50) DEFAULT NULL,
  `flags` int NOT NULL DEFAULT 0,
  `visible` int NOT NULL DEFAULT 1,
  `active` int NOT NULL DEFAULT 1,
  `home_id` int NOT NULL DEFAULT 1,
  `version` int DEFAULT NULL,
  `password_bcrypt` int DEFAULT NULL,
  `remember_token` varchar(100) DEFAULT NULL,
  `created_at` timestamp NULL DEFAULT NULL,
  `updated_at` timestamp NULL DEFAULT NULL,
  `email_verified_at` timestamp NULL DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `variable` (
  `id` int NOT NULL,
  `name` varchar(45) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

CREATE TABLE `variable_record` (
  `id` bigint NOT NULL,
  `variable_id` int NOT NULL,
  `record_date` datetime NOT NULL,
  `value` double DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;

-- Keys

ALTER TABLE `access`
  ADD PRIMARY KEY (`id`),
  ADD KEY `access__subject_id` (`subject_id`),
  ADD KEY `access__document_id` (`document_id`),
  ADD KEY `access__id` (`access_id`),
  ADD KEY `access__enter_area_id` (`enter_area_id`),
  ADD KEY `access__leave_area_id` (`leave_area_id`),
  ADD KEY `access__checkpoint_id` (`checkpoint_id`),
  ADD KEY `access__user_id` (`user_id`),
  ADD KEY `access__card_id` (`card_id`);

ALTER TABLE `address`
  ADD PRIMARY KEY (`id`),
  ADD KEY `address__subject_id` (`subject_id`),
  ADD KEY `address__country_id` (`country_id`),
  ADD KEY `address__city_id` (`city_id`);

ALTER TABLE `bank`
  ADD UNIQUE KEY `bank__subject_id` (`subject_id`);

ALTER TABLE `card`
  ADD PRIMARY KEY (`id`),
  ADD KEY `card__subject_id` (`subject_id`),
  ADD KEY `card__code` (`code`),
  ADD KEY `card__vendor_id` (`vendor_id`);

ALTER TABLE `city`
  ADD PRIMARY KEY (`id`),
  ADD KEY `city__country_id` (`country_id`);

ALTER TABLE `contact`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `country`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `country__iso_alpha_2` (`iso_alpha_2`),
  ADD UNIQUE KEY `country__iso_alpha_3` (`iso_alpha_3`);

ALTER TABLE `delivery_type`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `discount`
  ADD PRIMARY KEY (`id`),
  ADD KEY `discount__item_id` (`item_id`),
  ADD KEY `discount__collection_id` (`collection_id`);

ALTER TABLE `document`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `document__code` (`code`),
  ADD KEY `document__customer_id` (`customer_id`),
  ADD KEY `document__shift_id` (`shift_id`),
  ADD KEY `document__supplier_id` (`supplier_id`),
  ADD KEY `document__user_id` (`user_id`),
  ADD KEY `document__number` (`number`),
  ADD KEY `document__guarantor_id` (`guarantor_id`),
  ADD KEY `document__company_id` (`company_id`),
  ADD KEY `document__type` (`type`),
  ADD KEY `document__type_id` (`type_id`),
  ADD KEY `document__contact_id_fk` (`contact_id`),
  ADD KEY `document__fiscal_closure_id` (`fiscal_closure_id`),
  ADD KEY `document__document_option_id` (`document_option_id`),
  ADD KEY `document__document_id_fk` (`document_id`);

ALTER TABLE `document_item`
  ADD PRIMARY KEY (`id`),
  ADD KEY `document_item__item_id` (`item_id`),
  ADD KEY `document_item__document_id` (`document_id`),
  ADD KEY `document_item__pid` (`pid`),
  ADD KEY `document_item__tax_id` (`tax_id`),
  ADD KEY `document_item__item_stock_id` (`item_stock_id`),
  ADD KEY `document_item__user_id` (`user_id`),
  ADD KEY `document_item__bundle_item_id` (`bundle_item_id`),
  ADD KEY `document_item__tax_exempt_id` (`tax_exempt_id`);

ALTER TABLE `document_item_discount`
  ADD PRIMARY KEY (`id`),
  ADD KEY `document_item_discount__document_item_id` (`document_item_id`),
  ADD KEY `document_item_discount__discount_id` (`discount_id`);

ALTER TABLE `document_option`
  ADD PRIMARY KEY (`id`),
  ADD KEY `document_option__document_type_id` (`document_type_id`);

ALTER TABLE `document_type`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `file`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `fiscal`
  ADD PRIMARY KEY (`id`),
  ADD KEY `fiscal__document_id_fk` (`document_id`),
  ADD KEY `fiscal__reference_id_fk` (`reference_id`);

ALTER TABLE `fiscal_closure`
  ADD PRIMARY KEY (`id`),
  ADD KEY `fiscal__company_id_fk` (`company_id`),
  ADD KEY `fiscal__supplier_id_fk` (`supplier_id`);

ALTER TABLE `installment`
  ADD PRIMARY KEY (`id`),
  ADD KEY `installment__document_id` (`document_id`);

ALTER TABLE `item`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `item__code` (`code`),
  ADD KEY `item__tax_id` (`tax_id`),
  ADD KEY `item__collection_id` (`collection_id`),
  ADD KEY `item__discount_id` (`discount_id`),
  ADD KEY `item__type_id` (`type_id`);

ALTER TABLE `item_barcode`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `item_barcode__barcode` (`barcode`),
  ADD KEY `item_barcode__item_id` (`item_id`);

ALTER TABLE `item_graph`
  ADD PRIMARY KEY (`id`),
  ADD KEY `item_graph__child_id` (`child_id`),
  ADD KEY `item_graph__parent_id` (`parent_id`);

ALTER TABLE `item_image`
  ADD PRIMARY KEY (`id`),
  ADD KEY `item_image__item_id` (`item_id`),
  ADD KEY `item_image__file_id` (`file_id`);

ALTER TABLE `item_log`
  ADD PRIMARY KEY (`id`),
  ADD KEY `item_log__item_id` (`item_id`),
  ADD KEY `item_log__document_id` (`document_id`),
  ADD KEY `item_log__destination_id` (`destination_id`),
  ADD KEY `item_log__source_id` (`source_id`);

ALTER TABLE `item_property`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `unique_item_property` (`item_id`,`name`,`value`),
  ADD KEY `item_property__item_id` (`item_id`),
  ADD KEY `item_property__name` (`name`),
  ADD KEY `item_property__value` (`value`);

ALTER TABLE `item_stock`
  ADD PRIMARY KEY (`id`),
  ADD KEY `item_stock__item_id_fk` (`item_id`),
  ADD KEY `item_stock__subject_id_fk` (`subject_id`);

ALTER TABLE `measure`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `measure__code` (`code`);

ALTER TABLE `migration`
  ADD PRIMARY KEY (`version`);

ALTER TABLE `object`
  ADD PRIMARY KEY (`id`),
  ADD KEY `object__pid` (`pid`);

ALTER TABLE `object_connection`
  ADD PRIMARY KEY (`id`),
  ADD KEY `object_connection__emiter_id` (`emiter_id`),
  ADD KEY `object_connection__receiver_id` (`receiver_id`);

ALTER TABLE `object_graph`
  ADD PRIMARY KEY (`id`),
  ADD KEY `object_graph__parent_id` (`parent_id`),
  ADD KEY `object_graph__child_id` (`child_id`);

ALTER TABLE `object_property`
  ADD PRIMARY KEY (`id`),
  ADD KEY `object_property__object_id` (`object_id`),
  ADD KEY `object_property__name` (`name`),
  ADD KEY `object_property__value` (`value`);

ALTER TABLE `payment`
  ADD PRIMARY KEY (`id`),
  ADD KEY `payment__document_id` (`document_id`),
  ADD KEY `payment__terminal_id` (`terminal_id`),
  ADD KEY `payment__payment_type_id` (`payment_type_id`),
  ADD KEY `payment__guarantor_id` (`guarantor_id`);

ALTER TABLE `payment_terminal`
  ADD PRIMARY KEY (`id`),
  ADD KEY `payment_terminal__subject_id` (`subject_id`);

ALTER TABLE `payment_type`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `property`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `report`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `script`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `script__unique` (`name`,`valid_from`);

ALTER TABLE `sequence`
  ADD PRIMARY KEY (`name`);

ALTER TABLE `shift`
  ADD PRIMARY KEY (`id`),
  ADD KEY `shift__user_id` (`user_id`);

ALTER TABLE `shift_user`
  ADD PRIMARY KEY (`id`),
  ADD KEY `shift_user__shift_id` (`shift_id`),
  ADD KEY `shift_user__user_id` (`user_id`);

ALTER TABLE `subject`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `subject__code` (`code`);

ALTER TABLE `subject_graph`
  ADD PRIMARY KEY (`id`),
  ADD KEY `subject_graph__child_id` (`child_id`),
  ADD KEY `subject_graph__parent_id` (`parent_id`);

ALTER TABLE `subject_property`
  ADD PRIMARY KEY (`id`),
  ADD KEY `subject_property__subject_id` (`subject_id`),
  ADD KEY `subject_property__name` (`name`),
  ADD KEY `subject_property__value` (`value`);

ALTER TABLE `tax`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `tax_exempt`
  ADD PRIMARY KEY (`id`);

ALTER TABLE `user`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `user__username` (`username`),
  ADD UNIQUE KEY `user__email` (`email`),
  ADD KEY `user__home_id` (`home_id`);

ALTER TABLE `variable`
  ADD PRIMARY KEY (`id`),
  ADD UNIQUE KEY `variable__name` (`name`);

ALTER TABLE `variable_record`
  ADD PRIMARY KEY (`id`),
  ADD KEY `variable_record__variable_id` (`variable_id`);

-- Auto-increment ids

ALTER TABLE `access`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `address`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `card`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `city`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `contact`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `country`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `delivery_type`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `discount`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `document`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `document_item`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `document_item_discount`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `document_type`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `file`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `fiscal`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `fiscal_closure`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `installment`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `item`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `item_barcode`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `item_graph`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `item_image`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `item_log`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `item_property`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `item_stock`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `measure`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `object`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `object_connection`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `object_property`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `payment`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `payment_terminal`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `payment_type`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `property`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `report`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `script`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `shift`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `shift_user`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

ALTER TABLE `subject`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `subject_graph`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `subject_property`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `tax_exempt`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `user`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `variable`
  MODIFY `id` int NOT NULL AUTO_INCREMENT;

ALTER TABLE `variable_record`
  MODIFY `id` bigint NOT NULL AUTO_INCREMENT;

-- Foreign keys

ALTER TABLE `access`
  ADD CONSTRAINT `access__access_id_fk` FOREIGN KEY (`access_id`) REFERENCES `access` (`id`),
  ADD CONSTRAINT `access__checkpoint_id_fk` FOREIGN KEY (`checkpoint_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `access__document_id_fk` FOREIGN KEY (`document_id`) REFERENCES `document` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `access__enter_area_id_fk` FOREIGN KEY (`enter_area_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `access__leave_area_id_fk` FOREIGN KEY (`leave_area_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `access__subject_id_fk` FOREIGN KEY (`subject_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `access__user_id_fk` FOREIGN KEY (`user_id`) REFERENCES `subject` (`id`);

ALTER TABLE `address`
  ADD CONSTRAINT `address__city_id_fk` FOREIGN KEY (`city_id`) REFERENCES `city` (`id`),
  ADD CONSTRAINT `address__country_id_fk` FOREIGN KEY (`country_id`) REFERENCES `country` (`id`),
  ADD CONSTRAINT `address__subject_id_fk` FOREIGN KEY (`subject_id`) REFERENCES `subject` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `bank`
  ADD CONSTRAINT `bank__subject_id_fk` FOREIGN KEY (`subject_id`) REFERENCES `subject` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `card`
  ADD CONSTRAINT `card__subject_id_fk` FOREIGN KEY (`subject_id`) REFERENCES `subject` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `card__vendor_id_fk` FOREIGN KEY (`vendor_id`) REFERENCES `subject` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `city`
  ADD CONSTRAINT `city__country_id_fk` FOREIGN KEY (`country_id`) REFERENCES `country` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `document`
  ADD CONSTRAINT `document__company_id_fk` FOREIGN KEY (`company_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `document__contact_id_fk` FOREIGN KEY (`contact_id`) REFERENCES `contact` (`id`) ON DELETE RESTRICT ON UPDATE CASCADE,
  ADD CONSTRAINT `document__customer_id_fk` FOREIGN KEY (`customer_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `document__document_id_fk` FOREIGN KEY (`document_id`) REFERENCES `document` (`id`),
  ADD CONSTRAINT `document__document_option_id_fk` FOREIGN KEY (`document_option_id`) REFERENCES `document_option` (`id`),
  ADD CONSTRAINT `document__fiscal_closuere_id_fk` FOREIGN KEY (`fiscal_closure_id`) REFERENCES `fiscal_closure` (`id`) ON DELETE SET NULL ON UPDATE CASCADE,
  ADD CONSTRAINT `document__guarantor_id_fk` FOREIGN KEY (`guarantor_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `document__shift_id_fk` FOREIGN KEY (`shift_id`) REFERENCES `shift` (`id`),
  ADD CONSTRAINT `document__supplier_id_fk` FOREIGN KEY (`supplier_id`) REFERENCES `subject` (`id`) ON DELETE RESTRICT ON UPDATE CASCADE,
  ADD CONSTRAINT `document__type_id_fk` FOREIGN KEY (`type_id`) REFERENCES `document_type` (`id`),
  ADD CONSTRAINT `document__user_id_fk` FOREIGN KEY (`user_id`) REFERENCES `user` (`id`);

ALTER TABLE `document_item`
  ADD CONSTRAINT `document_item__bundle_item_id_fk` FOREIGN KEY (`bundle_item_id`) REFERENCES `item` (`id`),
  ADD CONSTRAINT `document_item__document_id_fk` FOREIGN KEY (`document_id`) REFERENCES `document` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `document_item__item_id_fk` FOREIGN KEY (`item_id`) REFERENCES `item` (`id`),
  ADD CONSTRAINT `document_item__tax_exempt_id_fk` FOREIGN KEY (`tax_exempt_id`) REFERENCES `tax_exempt` (`id`) ON DELETE RESTRICT ON UPDATE CASCADE,
  ADD CONSTRAINT `document_item__tax_id_fk` FOREIGN KEY (`tax_id`) REFERENCES `tax` (`id`),
  ADD CONSTRAINT `document_item__user_id_fk` FOREIGN KEY (`user_id`) REFERENCES `user` (`id`);

ALTER TABLE `document_item_discount`
  ADD CONSTRAINT `document_item_discount__document_item_id_fk` FOREIGN KEY (`document_item_id`) REFERENCES `document_item` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `document_option`
  ADD CONSTRAINT `document_option__document_type_id_fk` FOREIGN KEY (`document_type_id`) REFERENCES `document_type` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `fiscal`
  ADD CONSTRAINT `fiscal__document_id_fk` FOREIGN KEY (`document_id`) REFERENCES `document` (`id`) ON DELETE RESTRICT ON UPDATE CASCADE,
  ADD CONSTRAINT `fiscal__reference_id_fk` FOREIGN KEY (`reference_id`) REFERENCES `document` (`id`) ON DELETE RESTRICT ON UPDATE CASCADE;

ALTER TABLE `fiscal_closure`
  ADD CONSTRAINT `fiscal__company_id_fk` FOREIGN KEY (`company_id`) REFERENCES `subject` (`id`) ON DELETE RESTRICT ON UPDATE CASCADE,
  ADD CONSTRAINT `fiscal__supplier_id_fk` FOREIGN KEY (`supplier_id`) REFERENCES `subject` (`id`) ON DELETE RESTRICT ON UPDATE CASCADE;

ALTER TABLE `installment`
  ADD CONSTRAINT `installment__document_id_fk` FOREIGN KEY (`document_id`) REFERENCES `document` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `item_barcode`
  ADD CONSTRAINT `item_barcode__item_id_fk` FOREIGN KEY (`item_id`) REFERENCES `item` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `item_graph`
  ADD CONSTRAINT `item_graph__child_id_fk` FOREIGN KEY (`child_id`) REFERENCES `item` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `item_graph__parent_id_fk` FOREIGN KEY (`parent_id`) REFERENCES `item` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `item_image`
  ADD CONSTRAINT `item_image__file_id_fk` FOREIGN KEY (`file_id`) REFERENCES `file` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `item_image__item_id_fk` FOREIGN KEY (`item_id`) REFERENCES `item` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `item_log`
  ADD CONSTRAINT `item_log__destination_id_fk` FOREIGN KEY (`destination_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `item_log__document_id_fk` FOREIGN KEY (`document_id`) REFERENCES `document` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `item_log__item_id_fk` FOREIGN KEY (`item_id`) REFERENCES `item` (`id`),
  ADD CONSTRAINT `item_log__source_id_fk` FOREIGN KEY (`source_id`) REFERENCES `subject` (`id`);

ALTER TABLE `item_stock`
  ADD CONSTRAINT `item_stock__item_id_fk` FOREIGN KEY (`item_id`) REFERENCES `item` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `item_stock__subject_id_fk` FOREIGN KEY (`subject_id`) REFERENCES `subject` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `object_graph`
  ADD CONSTRAINT `object_graph__child_id_fk` FOREIGN KEY (`child_id`) REFERENCES `object` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `object_graph__parent_id_fk` FOREIGN KEY (`parent_id`) REFERENCES `object` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `object_property`
  ADD CONSTRAINT `object_property__object_id_fk` FOREIGN KEY (`object_id`) REFERENCES `object` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

ALTER TABLE `payment`
  ADD CONSTRAINT `payment__document_id_fk` FOREIGN KEY (`document_id`) REFERENCES `document` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `payment__guarantor_id_fk` FOREIGN KEY (`guarantor_id`) REFERENCES `subject` (`id`),
  ADD CONSTRAINT `payment__payment_type_id_fk` FOREIGN KEY (`payment_type_id`) REFERENCES `payment_type` (`id`),
  ADD CONSTRAINT `payment__terminal_id_fk` FOREIGN KEY (`terminal_id`) REFERENCES `payment_terminal` (`id`);

ALTER TABLE `shift`
  ADD CONSTRAINT `shift__user_id_fk` FOREIGN KEY (`user_id`) REFERENCES `user` (`id`);

ALTER TABLE `shift_user`
  ADD CONSTRAINT `shift__user_shift_id_fk` FOREIGN KEY (`shift_id`) REFERENCES `shift` (`id`),
  ADD CONSTRAINT `shift__user_user_id_fk` FOREIGN KEY (`user_id`) REFERENCES `user` (`id`);

ALTER TABLE `subject_graph`
  ADD CONSTRAINT `subject__graph_child_id_fk` FOREIGN KEY (`child_id`) REFERENCES `subject` (`id`) ON DELETE CASCADE ON UPDATE CASCADE,
  ADD CONSTRAINT `subject__graph_parent_id_fk` FOREIGN KEY (`parent_id`) REFERENCES `subject` (`id`) ON DELETE CASCADE ON UPDATE CASCADE;

-- The seed rows go in before the commit: with autocommit off, rows written after the
-- last commit would be rolled back when the connection closes.

INSERT INTO `migration` (`version`, `apply_time`, `query`) VALUES
('20170710170324', NULL, NULL),
('20170712150328', NULL, NULL),
('20170801181533', NULL, NULL),
('20170810152241', NULL, NULL),
('20170922104144', NULL, NULL),
('20170926154146', NULL, NULL),
('20171011123847', NULL, NULL),
('20171025104951', NULL, NULL),
('20180201170909', NULL, NULL),
('20180206153811', NULL, NULL),
('20180218025313', NULL, NULL),
('20180321173515', NULL, NULL),
('20180322154317', NULL, NULL),
('20180418155221', NULL, NULL),
('20180419023823', NULL, NULL),
('20180419124325', NULL, NULL),
('20180423153727', NULL, NULL),
('20180524140629', NULL, NULL),
('20180813131313', NULL, NULL),
('20180824160715', NULL, NULL),
('20180905174217', NULL, NULL),
('20180918123519', NULL, NULL),
('20180919130221', NULL, NULL),
('20180920121929', NULL, NULL),
('20181005124031', NULL, NULL),
('20181022140233', NULL, NULL),
('20181128164739', NULL, NULL),
('20181204134140', NULL, NULL),
('20181215183641', NULL, NULL),
('20181217154341', NULL, NULL),
('20181228111643', NULL, NULL),
('20190108141643', NULL, NULL),
('20190112151744', NULL, NULL),
('20190114192545', NULL, NULL),
('20190228162649', NULL, NULL),
('20190404175252', NULL, NULL),
('20190512182354', NULL, NULL),
('20190607135055', NULL, NULL),
('20190614055457', NULL, NULL),
('20190621104158', NULL, NULL),
('20190625125059', NULL, NULL),
('20190630123800', NULL, NULL),
('20190803193201', NULL, NULL),
('20200108014201', NULL, NULL),
('20200113095802', NULL, NULL),
('20200202222002', NULL, NULL),
('20200214002003', NULL, NULL),
('20200219131000', NULL, NULL),
('20200225130000', NULL, NULL),
('20200226191513', NULL, NULL),
('20200226191514', NULL, NULL),
('20200226191515', NULL, NULL),
('20200226191516', NULL, NULL),
('20200304023415', NULL, NULL),
('20200305165516', NULL, NULL),
('20200310132517', NULL, NULL),
('20200316150018', NULL, NULL),
('20200428125719', NULL, NULL),
('20200508123719', NULL, NULL),
('20200518010320', NULL, NULL),
('20200520091521', NULL, NULL),
('20200520143021', NULL, NULL),
('20200610094722', NULL, NULL),
('20200611003923', NULL, NULL),
('20200619215825', NULL, NULL),
('20200629131026', NULL, NULL),
('20200629131126', NULL, NULL),
('20200701232127', NULL, NULL),
('20200729153827', NULL, NULL),
('20200908151128', NULL, NULL),
('20200925154129', NULL, NULL),
('20201020162330', NULL, NULL),
('20201208191931', NULL, NULL);

COMMIT;

-- The connection goes back to committing every statement on its own.
SET AUTOCOMMIT = 1;
