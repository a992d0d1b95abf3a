-- Kelvora database schema for SQLite
--
-- Run once into a database file that did not exist before: every table and index is
-- dropped first, so running it against a used file would empty it.
--
-- SQLite leaves foreign keys unenforced unless a connection switches them on, and the
-- program never does: here the constraints document the relations without guarding them.
--
-- The migration rows at the end name the patches this schema already holds: the updater
-- applies only the patches after them.
--
-- Statements are cut at semicolons: no semicolon, quote or the keyword that changes the
-- statement separator may appear in these comments.

BEGIN TRANSACTION;

DROP TABLE IF EXISTS "tax_exempt";
CREATE TABLE IF NOT EXISTS "tax_exempt" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "code" VARCHAR(32),
  "name" VARCHAR(255)
);

DROP TABLE IF EXISTS "fiscal";
CREATE TABLE IF NOT EXISTS "fiscal" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "type_id" INTEGER,
  "document_id" INTEGER,
  "reference_id" INTEGER,
  "issue_date" DATETIME,
  "subsequent" VARCHAR(255),
  "software" VARCHAR(255),
  "company" VARCHAR(255),
  "store" VARCHAR(255),
  "device" VARCHAR(255),
  "number" VARCHAR(255),
  "amount" DECIMAL(10,2),
  "signature" VARCHAR(255),
  "url" VARCHAR(255),
  "fiscal_date" DATETIME,
  "code" VARCHAR(255),
  CONSTRAINT "fiscal__document_id_fk" FOREIGN KEY ("document_id") REFERENCES "document" ("id") ON DELETE RESTRICT ON UPDATE CASCADE,
  CONSTRAINT "fiscal__reference_id_fk" FOREIGN KEY ("reference_id") REFERENCES "fiscal" ("id") ON DELETE RESTRICT ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "access";
CREATE TABLE IF NOT EXISTS "access" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "access_id" INTEGER,
  "subject_id" INT,
  "document_id" INTEGER,
  "checkpoint_id" INT,
  "user_id" INT,
  "enter_area_id" INT,
  "leave_area_id" INT,
  "access_time" TIMESTAMP NOT NULL,
  "session" INT,
  "boot_offset" INT,
  "granted" INT,
  "remote_id" INT,
  "duration" INT,
  "card_type" VARCHAR(45) COLLATE NOCASE,
  "card_code" VARCHAR(45) COLLATE NOCASE,
  "card_id" INT,
  "choice_id" INT,
  "permission_id" INT,
  CONSTRAINT "access__access_id_fk" FOREIGN KEY ("access_id") REFERENCES "access" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "access__checkpoint_id_fk" FOREIGN KEY ("checkpoint_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "access__document_id_fk" FOREIGN KEY ("document_id") REFERENCES "document" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "access__enter_area_id_fk" FOREIGN KEY ("enter_area_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "access__leave_area_id_fk" FOREIGN KEY ("leave_area_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "access__subject_id_fk" FOREIGN KEY ("subject_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "access__user_id_fk" FOREIGN KEY ("user_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT
);

DROP TABLE IF EXISTS "address";
CREATE TABLE IF NOT EXISTS "address" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "subject_id" INT,
  "country_id" INT NOT NULL,
  "city_id" INT NOT NULL,
  "address" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "name" VARCHAR(45) NOT NULL COLLATE NOCASE,
  CONSTRAINT "address__city_id_fk" FOREIGN KEY ("city_id") REFERENCES "city" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "address__country_id_fk" FOREIGN KEY ("country_id") REFERENCES "country" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "address__subject_id_fk" FOREIGN KEY ("subject_id") REFERENCES "subject" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "bank";
CREATE TABLE IF NOT EXISTS "bank" (
  "subject_id" INT NOT NULL,
  CONSTRAINT "bank__subject_id_fk" FOREIGN KEY ("subject_id") REFERENCES "subject" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "card";
CREATE TABLE IF NOT EXISTS "card" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "vendor_id" INT,
  "subject_id" INT,
  "code" VARCHAR(45) NOT NULL COLLATE NOCASE,
  "type" VARCHAR(45) NOT NULL DEFAULT 'barcode' COLLATE NOCASE,
  "name" VARCHAR(255) COLLATE NOCASE,
  "pin" VARCHAR(45) COLLATE NOCASE,
  "valid_until" DATETIME,
  "valid_from" DATETIME,
  "remote_id" INT,
  "version" INT,
  CONSTRAINT "card__subject_id_fk" FOREIGN KEY ("subject_id") REFERENCES "subject" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "card__vendor_id_fk" FOREIGN KEY ("vendor_id") REFERENCES "subject" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "city";
CREATE TABLE IF NOT EXISTS "city" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "country_id" INT NOT NULL,
  "name" VARCHAR(255) NOT NULL,
  CONSTRAINT "city__country_id_fk" FOREIGN KEY ("country_id") REFERENCES "country" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "contact";
CREATE TABLE IF NOT EXISTS "contact" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "subject_id" INT,
  "name" VARCHAR(45) NOT NULL COLLATE NOCASE,
  "identity_number" VARCHAR(20) COLLATE NOCASE,
  "identity_card" VARCHAR(20) COLLATE NOCASE,
  "phone" VARCHAR(45) COLLATE NOCASE,
  "email" VARCHAR(45) COLLATE NOCASE,
  "approval_number" VARCHAR(45) COLLATE NOCASE,
  "address_id" INT,
  "city_id" INT,
  "country_id" INT,
  "address" VARCHAR(255) COLLATE NOCASE
);

DROP TABLE IF EXISTS "country";
CREATE TABLE IF NOT EXISTS "country" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "name" VARCHAR(255) NOT NULL,
  "iso_alpha_2" VARCHAR(2) NOT NULL,
  "iso_alpha_3" VARCHAR(3) NOT NULL
);

DROP TABLE IF EXISTS "delivery_type";
CREATE TABLE IF NOT EXISTS "delivery_type" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "name" VARCHAR(45) NOT NULL COLLATE NOCASE,
  "version" INT
);

DROP TABLE IF EXISTS "discount";
CREATE TABLE IF NOT EXISTS "discount" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "item_id" INT,
  "collection_id" INT,
  "name" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "type" VARCHAR(10) COLLATE NOCASE,
  "edit" INT NOT NULL DEFAULT 1,
  "percent" FLOAT(10,2),
  "amount" FLOAT(10,2),
  "valid_from" DATE,
  "valid_until" DATE,
  "reference" VARCHAR(45) COLLATE NOCASE,
  "version" INT,
  "deleted" SMALLINT NOT NULL DEFAULT 0
);

DROP TABLE IF EXISTS "document";
CREATE TABLE IF NOT EXISTS "document" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "document_id" INTEGER,
  "type" VARCHAR(40),
  "type_id" INT,
  "document_option_id" INT,
  "number" INT,
  "code" VARCHAR(45),
  "shift_id" INTEGER,
  "user_id" INT,
  "company_id" INT,
  "customer_id" INT,
  "supplier_id" INT,
  "guarantor_id" INT,
  "contact_id" INT,
  "delivery_date" DATETIME,
  "delivery_type_id" INT,
  "delivery_address_id" INT,
  "description" VARCHAR(255),
  "issue_date" DATETIME NOT NULL,
  "receipt_date" DATETIME,
  "due_date" DATETIME,
  "payment_date" DATETIME,
  "note" VARCHAR(4000),
  "status" VARCHAR(20),
  "fiscal_id" INT,
  "fiscal_closure_id" INTEGER,
  "remote_id" INT,
  CONSTRAINT "document__company_id_fk" FOREIGN KEY ("company_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "document__contact_id_fk" FOREIGN KEY ("contact_id") REFERENCES "contact" ("id") ON DELETE RESTRICT ON UPDATE CASCADE,
  CONSTRAINT "document__customer_id_fk" FOREIGN KEY ("customer_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "document__document_id_fk" FOREIGN KEY ("document_id") REFERENCES "document" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "document__document_option_id_fk" FOREIGN KEY ("document_option_id") REFERENCES "document_option" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "document__fiscal_closuere_id_fk" FOREIGN KEY ("fiscal_closure_id") REFERENCES "fiscal_closure" ("id") ON DELETE SET NULL ON UPDATE CASCADE,
  CONSTRAINT "document__guarantor_id_fk" FOREIGN KEY ("guarantor_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "document__shift_id_fk" FOREIGN KEY ("shift_id") REFERENCES "shift" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "document__supplier_id_fk" FOREIGN KEY ("supplier_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE CASCADE,
  CONSTRAINT "document__type_id_fk" FOREIGN KEY ("type_id") REFERENCES "document_type" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "document__user_id_fk" FOREIGN KEY ("user_id") REFERENCES "user" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT
);

DROP TABLE IF EXISTS "document_item";
CREATE TABLE IF NOT EXISTS "document_item" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "pid" INTEGER,
  "user_id" INT,
  "document_id" INTEGER NOT NULL,
  "item_stock_id" INT,
  "item_id" INT,
  "bundle_item_id" INT,
  "description" VARCHAR(255) COLLATE NOCASE,
  "quantity" FLOAT(10,3) NOT NULL,
  "size" VARCHAR(20),
  "color" VARCHAR(50),
  "batch" VARCHAR(20),
  "dot" VARCHAR(4),
  "produced" DATETIME,
  "expires" DATETIME,
  "price" FLOAT(10,2) NOT NULL,
  "discount" FLOAT(10,2) DEFAULT 0,
  "delivery" FLOAT(10,3) NOT NULL DEFAULT 0,
  "tax_id" INT,
  "tax_percent" INT,
  "tax_amount" FLOAT(10,2) NOT NULL DEFAULT 0,
  "tax_exempt_id" INT,
  CONSTRAINT "document_item__bundle_item_id_fk" FOREIGN KEY ("bundle_item_id") REFERENCES "item" ("id") ON DELETE RESTRICT ON UPDATE CASCADE,
  CONSTRAINT "document_item__document_id_fk" FOREIGN KEY ("document_id") REFERENCES "document" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "document_item__item_id_fk" FOREIGN KEY ("item_id") REFERENCES "item" ("id") ON DELETE RESTRICT ON UPDATE CASCADE,
  CONSTRAINT "document_item__tax_exempt_id_fk" FOREIGN KEY ("tax_exempt_id") REFERENCES "tax_exempt" ("id") ON DELETE RESTRICT ON UPDATE CASCADE,
  CONSTRAINT "document_item__tax_id_fk" FOREIGN KEY ("tax_id") REFERENCES "tax" ("id") ON DELETE RESTRICT ON UPDATE CASCADE,
  CONSTRAINT "document_item__user_id_fk" FOREIGN KEY ("user_id") REFERENCES "user" ("id") ON DELETE RESTRICT ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "document_item_discount";
CREATE TABLE IF NOT EXISTS "document_item_discount" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "document_item_id" INTEGER NOT NULL,
  "discount_id" INT NOT NULL,
  "name" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "percent" FLOAT(10,2) NOT NULL,
  "amount" FLOAT(10,2) NOT NULL,
  "reference" VARCHAR(45) COLLATE NOCASE,
  "apply" INT,
  CONSTRAINT "document_item_discount__document_item_id_fk" FOREIGN KEY ("document_item_id") REFERENCES "document_item" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "document_option";
CREATE TABLE IF NOT EXISTS "document_option" (
  "id" INT NOT NULL,
  "document_type_id" INT,
  "name" VARCHAR(100) NOT NULL COLLATE NOCASE,
  "version" INT,
  PRIMARY KEY ("id"),
  CONSTRAINT "document_option__document_type_id_fk" FOREIGN KEY ("document_type_id") REFERENCES "document_type" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "document_type";
CREATE TABLE IF NOT EXISTS "document_type" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "name" VARCHAR(45) NOT NULL COLLATE NOCASE,
  "type" VARCHAR(45) NOT NULL COLLATE NOCASE,
  "customer" INT NOT NULL,
  "stock" INT NOT NULL,
  "item" INT NOT NULL,
  "payment" INT NOT NULL,
  "code" INT NOT NULL,
  "report" INT NOT NULL,
  "fiscal" INT NOT NULL,
  "sync" INT NOT NULL,
  "contact" INT DEFAULT 0,
  "installment" INT DEFAULT 0,
  "price" INT DEFAULT 0,
  "note" VARCHAR(4000) COLLATE NOCASE,
  "active" INT DEFAULT 0
);

DROP TABLE IF EXISTS "file";
CREATE TABLE IF NOT EXISTS "file" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "name" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "mime" VARCHAR(100) COLLATE NOCASE,
  "size" INT NOT NULL,
  "data" BLOB NOT NULL,
  "path" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "modified" TIMESTAMP NOT NULL
);

DROP TABLE IF EXISTS "fiscal_closure";
CREATE TABLE IF NOT EXISTS "fiscal_closure" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "company_id" INT,
  "supplier_id" INT,
  "closure" VARCHAR(255),
  "deposit" FLOAT(10,2),
  "total" FLOAT(10,2),
  "started_at" DATETIME,
  "closed_at" DATETIME,
  "withdrawal" DECIMAL(10,2),
  "residual" DECIMAL(10,2),
  CONSTRAINT "fiscal_closure__company_id_fk" FOREIGN KEY ("company_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE CASCADE,
  CONSTRAINT "fiscal_closure__supplier_id_fk" FOREIGN KEY ("supplier_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "installment";
CREATE TABLE IF NOT EXISTS "installment" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "document_id" INTEGER NOT NULL,
  "due_date" DATETIME NOT NULL,
  "amount" FLOAT(10,2) NOT NULL,
  "payment_date" DATE,
  "note" VARCHAR(256),
  CONSTRAINT "installment__document_id_fk" FOREIGN KEY ("document_id") REFERENCES "document" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "item";
CREATE TABLE IF NOT EXISTS "item" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "type_id" INT NOT NULL DEFAULT 1,
  "collection_id" INT,
  "tax_id" INT,
  "code" VARCHAR(50),
  "bar_code" VARCHAR(20),
  "part_number" VARCHAR(255),
  "name" VARCHAR(255) COLLATE NOCASE,
  "description" VARCHAR(10000),
  "measure" VARCHAR(10),
  "price" FLOAT(10,2),
  "version" INT,
  "icon" VARCHAR(255),
  "html" VARCHAR(4000),
  "discount_id" INT,
  "fiscal_id" INT,
  "fiscal_name" VARCHAR(45),
  "warranty" VARCHAR(45),
  "flags" NVARCHAR(0),
  "status_id" INT DEFAULT 1
);

DROP TABLE IF EXISTS "item_barcode";
CREATE TABLE IF NOT EXISTS "item_barcode" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "item_id" INT NOT NULL,
  "barcode" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "quantity" FLOAT(10,3) NOT NULL DEFAULT 1,
  "version" INT,
  CONSTRAINT "item_barcode__item_id_fk" FOREIGN KEY ("item_id") REFERENCES "item" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "item_graph";
CREATE TABLE IF NOT EXISTS "item_graph" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "layer" VARCHAR(45) NOT NULL,
  "parent_id" INT,
  "child_id" INT,
  "name" VARCHAR(255),
  "weight" FLOAT(0,0) DEFAULT 1,
  "version" INT,
  CONSTRAINT "item_graph__child_id_fk" FOREIGN KEY ("child_id") REFERENCES "item" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "item_graph__parent_id_fk" FOREIGN KEY ("parent_id") REFERENCES "item" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "item_image";
CREATE TABLE IF NOT EXISTS "item_image" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "item_id" INT NOT NULL,
  "file_id" INT,
  "sort" INT,
  "version" INT,
  CONSTRAINT "item_image__file_id_fk" FOREIGN KEY ("file_id") REFERENCES "file" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "item_image__item_id_fk" FOREIGN KEY ("item_id") REFERENCES "item" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "item_log";
CREATE TABLE IF NOT EXISTS "item_log" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "at" DATETIME NOT NULL,
  "document_id" INTEGER,
  "item_id" INT,
  "source_id" INT,
  "destination_id" INT,
  "count" INT NOT NULL,
  CONSTRAINT "item_log__destination_id_fk" FOREIGN KEY ("destination_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "item_log__document_id_fk" FOREIGN KEY ("document_id") REFERENCES "document" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "item_log__item_id_fk" FOREIGN KEY ("item_id") REFERENCES "item" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "item_log__source_id_fk" FOREIGN KEY ("source_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT
);

DROP TABLE IF EXISTS "item_property";
CREATE TABLE IF NOT EXISTS "item_property" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "item_id" INT NOT NULL,
  "name" VARCHAR(20) NOT NULL,
  "value" VARCHAR(50) NOT NULL
);

DROP TABLE IF EXISTS "item_stock";
CREATE TABLE IF NOT EXISTS "item_stock" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "type_flag" INT,
  "subject_id" INT NOT NULL,
  "item_id" INT NOT NULL,
  "size" VARCHAR(20) COLLATE NOCASE,
  "color" VARCHAR(50) COLLATE NOCASE,
  "quantity" FLOAT(10,3) NOT NULL,
  "produced" DATETIME,
  "expires" DATETIME,
  "batch" VARCHAR(20) COLLATE NOCASE,
  "dot" VARCHAR(4) COLLATE NOCASE,
  "version" INT,
  CONSTRAINT "item_stock__item_id_fk" FOREIGN KEY ("item_id") REFERENCES "item" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "item_stock__subject_id_fk" FOREIGN KEY ("subject_id") REFERENCES "subject" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "measure";
CREATE TABLE IF NOT EXISTS "measure" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "code" VARCHAR(10) NOT NULL COLLATE NOCASE,
  "name" VARCHAR(255) COLLATE NOCASE
);

DROP TABLE IF EXISTS "migration";
CREATE TABLE IF NOT EXISTS "migration" (
  "version" VARCHAR(180) NOT NULL COLLATE NOCASE,
  "apply_time" INT,
  "query" VARCHAR(4000) COLLATE NOCASE,
  PRIMARY KEY ("version")
);

DROP TABLE IF EXISTS "object";
CREATE TABLE IF NOT EXISTS "object" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "path" VARCHAR(45),
  "pid" INT,
  "group" VARCHAR(45) NOT NULL,
  "class" VARCHAR(45) NOT NULL,
  "name" VARCHAR(45) NOT NULL,
  "active" INT NOT NULL DEFAULT 1
);

DROP TABLE IF EXISTS "object_connection";
CREATE TABLE IF NOT EXISTS "object_connection" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "emiter_id" VARCHAR(45) NOT NULL,
  "signal" VARCHAR(50) NOT NULL,
  "receiver_id" VARCHAR(45) NOT NULL,
  "slot" VARCHAR(50) NOT NULL,
  "active" INT NOT NULL
);

DROP TABLE IF EXISTS "object_graph";
CREATE TABLE IF NOT EXISTS "object_graph" (
  "id" INT NOT NULL,
  "layer" VARCHAR(45) NOT NULL,
  "parent_id" INT,
  "child_id" INT,
  "name" VARCHAR(45),
  "weight" INT,
  PRIMARY KEY ("id"),
  CONSTRAINT "object_graph__child_id_fk" FOREIGN KEY ("child_id") REFERENCES "object" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "object_graph__parent_id_fk" FOREIGN KEY ("parent_id") REFERENCES "object" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "object_property";
CREATE TABLE IF NOT EXISTS "object_property" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "object_id" INT NOT NULL,
  "name" VARCHAR(45) NOT NULL,
  "value" VARCHAR(250) NOT NULL,
  CONSTRAINT "object_property__object_id_fk" FOREIGN KEY ("object_id") REFERENCES "object" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "payment";
CREATE TABLE IF NOT EXISTS "payment" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "document_id" INTEGER NOT NULL,
  "terminal_id" INT,
  "guarantor_id" INT,
  "payment_type_id" INT NOT NULL,
  "type" INT NOT NULL,
  "received" FLOAT(10,2),
  "price" FLOAT(10,2) NOT NULL,
  "reference" VARCHAR(45),
  "due_date" DATETIME,
  CONSTRAINT "payment__document_id_fk" FOREIGN KEY ("document_id") REFERENCES "document" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "payment__guarantor_id_fk" FOREIGN KEY ("guarantor_id") REFERENCES "subject" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "payment__payment_type_id_fk" FOREIGN KEY ("payment_type_id") REFERENCES "payment_type" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "payment__terminal_id_fk" FOREIGN KEY ("terminal_id") REFERENCES "payment_terminal" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT
);

DROP TABLE IF EXISTS "payment_terminal";
CREATE TABLE IF NOT EXISTS "payment_terminal" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "subject_id" INT,
  "name" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "version" INT,
  "deleted" SMALLINT NOT NULL DEFAULT 0
);

DROP TABLE IF EXISTS "payment_type";
CREATE TABLE IF NOT EXISTS "payment_type" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "name" VARCHAR(20) NOT NULL COLLATE NOCASE,
  "active" SMALLINT NOT NULL DEFAULT 1,
  "fiscal_id" INT,
  "terminal" SMALLINT NOT NULL DEFAULT 0,
  "reference" SMALLINT NOT NULL DEFAULT 0,
  "client" SMALLINT NOT NULL DEFAULT 0,
  "guarantor" SMALLINT NOT NULL DEFAULT 0,
  "contact" SMALLINT NOT NULL DEFAULT 0,
  "installment" SMALLINT NOT NULL DEFAULT 0,
  "change" SMALLINT NOT NULL DEFAULT 0,
  "remote_id" INT,
  "due_date" SMALLINT DEFAULT 0,
  "sole" INT NOT NULL DEFAULT 0,
  "version" INT
);

DROP TABLE IF EXISTS "property";
CREATE TABLE IF NOT EXISTS "property" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "table" VARCHAR(45) NOT NULL,
  "key" INT NOT NULL,
  "name" VARCHAR(45) NOT NULL,
  "value" VARCHAR(45) NOT NULL
);

DROP TABLE IF EXISTS "report";
CREATE TABLE IF NOT EXISTS "report" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "type" VARCHAR(45) NOT NULL COLLATE NOCASE,
  "code" VARCHAR(45) NOT NULL COLLATE NOCASE,
  "name" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "path" VARCHAR(255) NOT NULL COLLATE NOCASE
);

DROP TABLE IF EXISTS "script";
CREATE TABLE IF NOT EXISTS "script" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "name" VARCHAR(10) NOT NULL,
  "script" VARCHAR(4000) NOT NULL DEFAULT 'return false;',
  "valid_from" DATE NOT NULL,
  "valid_until" DATE
);

DROP TABLE IF EXISTS "sequence";
CREATE TABLE IF NOT EXISTS "sequence" (
  "name" CHAR(45) NOT NULL,
  "value" INTEGER NOT NULL DEFAULT 0,
  "increment" INT NOT NULL DEFAULT 1,
  PRIMARY KEY ("name")
);

DROP TABLE IF EXISTS "shift";
CREATE TABLE IF NOT EXISTS "shift" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "number" INT,
  "user_id" INTEGER NOT NULL,
  "confirm_login" SMALLINT NOT NULL DEFAULT 0,
  "start" DATETIME NOT NULL,
  "end" DATETIME,
  "remote_id" INT,
  "remote_version" INT,
  CONSTRAINT "shift__user_id_fk" FOREIGN KEY ("user_id") REFERENCES "user" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT
);

DROP TABLE IF EXISTS "shift_user";
CREATE TABLE IF NOT EXISTS "shift_user" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "shift_id" INTEGER NOT NULL,
  "user_id" INT NOT NULL,
  CONSTRAINT "shift__user_shift_id_fk" FOREIGN KEY ("shift_id") REFERENCES "shift" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT,
  CONSTRAINT "shift__user_user_id_fk" FOREIGN KEY ("user_id") REFERENCES "user" ("id") ON DELETE RESTRICT ON UPDATE RESTRICT
);

DROP TABLE IF EXISTS "subject";
CREATE TABLE IF NOT EXISTS "subject" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "type" VARCHAR(45),
  "name" VARCHAR(255) NOT NULL COLLATE NOCASE,
  "address" VARCHAR(255),
  "code" VARCHAR(45),
  "vat" VARCHAR(45),
  "due_days" INT,
  "property" TEXT,
  "status" VARCHAR(45) DEFAULT 'aktivan',
  "version" INT,
  "remote_id" INT,
  "type_id" INT
);

DROP TABLE IF EXISTS "subject_graph";
CREATE TABLE IF NOT EXISTS "subject_graph" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "layer" VARCHAR(45) NOT NULL,
  "parent_id" INT,
  "child_id" INT,
  "name" VARCHAR(255),
  "weight" INT,
  "version" INT,
  CONSTRAINT "subject__graph_child_id_fk" FOREIGN KEY ("child_id") REFERENCES "subject" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "subject__graph_parent_id_fk" FOREIGN KEY ("parent_id") REFERENCES "subject" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

DROP TABLE IF EXISTS "subject_property";
CREATE TABLE IF NOT EXISTS "subject_property" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "subject_id" INT NOT NULL,
  "name" VARCHAR(20) NOT NULL,
  "value" VARCHAR(50) NOT NULL
);

DROP TABLE IF EXISTS "tax";
CREATE TABLE IF NOT EXISTS "tax" (
  "id" INT NOT NULL,
  "name" VARCHAR(45) NOT NULL,
  "percent" FLOAT(10,2) NOT NULL,
  "tax_group" INT NOT NULL DEFAULT 0,
  "version" INT,
  PRIMARY KEY ("id")
);

DROP TABLE IF EXISTS "user";
CREATE TABLE IF NOT EXISTS "user" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "name" VARCHAR(45),
  "username" VARCHAR(50),
  "password_hash" VARCHAR(32) NOT NULL,
  "email" VARCHAR(50),
  "flags" INT NOT NULL DEFAULT 0,
  "visible" INT NOT NULL DEFAULT 1,
  "active" INT NOT NULL DEFAULT 1,
  "home_id" INT NOT NULL DEFAULT 1,
  "version" INT,
  "password_bcrypt" INT,
  "remember_token" VARCHAR(100),
  "created_at" TIMESTAMP,
  "updated_at" TIMESTAMP,
  "email_verified_at" TIMESTAMP
);

DROP TABLE IF EXISTS "variable";
CREATE TABLE IF NOT EXISTS "variable" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "name" VARCHAR(45) NOT NULL
);

DROP TABLE IF EXISTS "variable_record";
CREATE TABLE IF NOT EXISTS "variable_record" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "variable_id" INT NOT NULL,
  "record_date" DATETIME NOT NULL,
  "value" FLOAT(0,0)
);

-- Indexes

DROP INDEX IF EXISTS "access__subject_id";
CREATE INDEX IF NOT EXISTS "access__subject_id" ON "access" ("subject_id" DESC);
DROP INDEX IF EXISTS "access__document_id";
CREATE INDEX IF NOT EXISTS "access__document_id" ON "access" ("document_id" DESC);
DROP INDEX IF EXISTS "access__id";
CREATE INDEX IF NOT EXISTS "access__id" ON "access" ("access_id" DESC);
DROP INDEX IF EXISTS "access__enter_area_id";
CREATE INDEX IF NOT EXISTS "access__enter_area_id" ON "access" ("enter_area_id" DESC);
DROP INDEX IF EXISTS "access__leave_area_id";
CREATE INDEX IF NOT EXISTS "access__leave_area_id" ON "access" ("leave_area_id" DESC);
DROP INDEX IF EXISTS "access__checkpoint_id";
CREATE INDEX IF NOT EXISTS "access__checkpoint_id" ON "access" ("checkpoint_id" DESC);
DROP INDEX IF EXISTS "access__user_id";
CREATE INDEX IF NOT EXISTS "access__user_id" ON "access" ("user_id" DESC);
DROP INDEX IF EXISTS "access__card_id";
CREATE INDEX IF NOT EXISTS "access__card_id" ON "access" ("card_id" DESC);

DROP INDEX IF EXISTS "address__subject_id";
CREATE INDEX IF NOT EXISTS "address__subject_id" ON "address" ("subject_id" DESC);
DROP INDEX IF EXISTS "address__country_id";
CREATE INDEX IF NOT EXISTS "address__country_id" ON "address" ("country_id" DESC);
DROP INDEX IF EXISTS "address__city_id";
CREATE INDEX IF NOT EXISTS "address__city_id" ON "address" ("city_id" DESC);

DROP INDEX IF EXISTS "bank__subject_id";
CREATE UNIQUE INDEX IF NOT EXISTS "bank__subject_id" ON "bank" ("subject_id" DESC);

DROP INDEX IF EXISTS "card__subject_id";
CREATE INDEX IF NOT EXISTS "card__subject_id" ON "card" ("subject_id" DESC);
DROP INDEX IF EXISTS "card__code";
CREATE INDEX IF NOT EXISTS "card__code" ON "card" ("code" DESC);
DROP INDEX IF EXISTS "card__vendor_id";
CREATE INDEX IF NOT EXISTS "card__vendor_id" ON "card" ("vendor_id" DESC);

DROP INDEX IF EXISTS "city__country_id";
CREATE INDEX IF NOT EXISTS "city__country_id" ON "city" ("country_id" DESC);

DROP INDEX IF EXISTS "country__iso_alpha_2";
CREATE UNIQUE INDEX IF NOT EXISTS "country__iso_alpha_2" ON "country" ("iso_alpha_2" DESC);
DROP INDEX IF EXISTS "country__iso_alpha_3";
CREATE UNIQUE INDEX IF NOT EXISTS "country__iso_alpha_3" ON "country" ("iso_alpha_3" DESC);

DROP INDEX IF EXISTS "discount__item_id";
CREATE INDEX IF NOT EXISTS "discount__item_id" ON "discount" ("item_id" DESC);
DROP INDEX IF EXISTS "discount__collection_id";
CREATE INDEX IF NOT EXISTS "discount__collection_id" ON "discount" ("collection_id" DESC);

DROP INDEX IF EXISTS "document__customer_id";
CREATE INDEX IF NOT EXISTS "document__customer_id" ON "document" ("customer_id" DESC);
DROP INDEX IF EXISTS "document__shift_id";
CREATE INDEX IF NOT EXISTS "document__shift_id" ON "document" ("shift_id" DESC);
DROP INDEX IF EXISTS "document__supplier_id";
CREATE INDEX IF NOT EXISTS "document__supplier_id" ON "document" ("supplier_id" DESC);
DROP INDEX IF EXISTS "document__user_id";
CREATE INDEX IF NOT EXISTS "document__user_id" ON "document" ("user_id" DESC);
DROP INDEX IF EXISTS "document__number";
CREATE INDEX IF NOT EXISTS "document__number" ON "document" ("number" DESC);
DROP INDEX IF EXISTS "document__guarantor_id";
CREATE INDEX IF NOT EXISTS "document__guarantor_id" ON "document" ("guarantor_id" DESC);
DROP INDEX IF EXISTS "document__company_id";
CREATE INDEX IF NOT EXISTS "document__company_id" ON "document" ("company_id" DESC);
DROP INDEX IF EXISTS "document__type";
CREATE INDEX IF NOT EXISTS "document__type" ON "document" ("type" DESC);
DROP INDEX IF EXISTS "document__type_id";
CREATE INDEX IF NOT EXISTS "document__type_id" ON "document" ("type_id" DESC);
DROP INDEX IF EXISTS "document__contact_id_fk";
CREATE INDEX IF NOT EXISTS "document__contact_id_fk" ON "document" ("contact_id" DESC);
DROP INDEX IF EXISTS "document__fiscal_closure_id";
CREATE INDEX IF NOT EXISTS "document__fiscal_closure_id" ON "document" ("fiscal_closure_id" DESC);
DROP INDEX IF EXISTS "document__document_option_id";
CREATE INDEX IF NOT EXISTS "document__document_option_id" ON "document" ("document_option_id" DESC);
DROP INDEX IF EXISTS "document__document_id_fk";
CREATE INDEX IF NOT EXISTS "document__document_id_fk" ON "document" ("document_id" DESC);
DROP INDEX IF EXISTS "document__code";
CREATE UNIQUE INDEX IF NOT EXISTS "document__code" ON "document" ("code" DESC);

DROP INDEX IF EXISTS "document_item__item_id";
CREATE INDEX IF NOT EXISTS "document_item__item_id" ON "document_item" ("item_id" DESC);
DROP INDEX IF EXISTS "document_item__document_id";
CREATE INDEX IF NOT EXISTS "document_item__document_id" ON "document_item" ("document_id" DESC);
DROP INDEX IF EXISTS "document_item__pid";
CREATE INDEX IF NOT EXISTS "document_item__pid" ON "document_item" ("pid" DESC);
DROP INDEX IF EXISTS "document_item__tax_id";
CREATE INDEX IF NOT EXISTS "document_item__tax_id" ON "document_item" ("tax_id" DESC);
DROP INDEX IF EXISTS "document_item__item_stock_id";
CREATE INDEX IF NOT EXISTS "document_item__item_stock_id" ON "document_item" ("item_stock_id" DESC);
DROP INDEX IF EXISTS "document_item__user_id";
CREATE INDEX IF NOT EXISTS "document_item__user_id" ON "document_item" ("user_id" DESC);
DROP INDEX IF EXISTS "document_item__bundle_item_id";
CREATE INDEX IF NOT EXISTS "document_item__bundle_item_id" ON "document_item" ("bundle_item_id" DESC);
DROP INDEX IF EXISTS "document_item__tax_exempt_id";
CREATE INDEX IF NOT EXISTS "document_item__tax_exempt_id" ON "document_item" ("tax_exempt_id" DESC);

DROP INDEX IF EXISTS "document_item_discount__document_item_id";
CREATE INDEX IF NOT EXISTS "document_item_discount__document_item_id" ON "document_item_discount" ("document_item_id" DESC);
DROP INDEX IF EXISTS "document_item_discount__discount_id";
CREATE INDEX IF NOT EXISTS "document_item_discount__discount_id" ON "document_item_discount" ("discount_id" DESC);

DROP INDEX IF EXISTS "document_option__document_type_id";
CREATE INDEX IF NOT EXISTS "document_option__document_type_id" ON "document_option" ("document_type_id" DESC);

DROP INDEX IF EXISTS "installment__document_id";
CREATE INDEX IF NOT EXISTS "installment__document_id" ON "installment" ("document_id" DESC);

DROP INDEX IF EXISTS "item__tax_id";
CREATE INDEX IF NOT EXISTS "item__tax_id" ON "item" ("tax_id" DESC);
DROP INDEX IF EXISTS "item__collection_id";
CREATE INDEX IF NOT EXISTS "item__collection_id" ON "item" ("collection_id" DESC);
DROP INDEX IF EXISTS "item__discount_id";
CREATE INDEX IF NOT EXISTS "item__discount_id" ON "item" ("discount_id" DESC);
DROP INDEX IF EXISTS "item__type_id";
CREATE INDEX IF NOT EXISTS "item__type_id" ON "item" ("type_id" DESC);
DROP INDEX IF EXISTS "item__code";
CREATE UNIQUE INDEX IF NOT EXISTS "item__code" ON "item" ("code" DESC);

DROP INDEX IF EXISTS "item_barcode__item_id";
CREATE INDEX IF NOT EXISTS "item_barcode__item_id" ON "item_barcode" ("item_id" DESC);
DROP INDEX IF EXISTS "item_barcode__barcode";
CREATE UNIQUE INDEX IF NOT EXISTS "item_barcode__barcode" ON "item_barcode" ("barcode" DESC);

DROP INDEX IF EXISTS "item_graph__child_id";
CREATE INDEX IF NOT EXISTS "item_graph__child_id" ON "item_graph" ("child_id" DESC);
DROP INDEX IF EXISTS "item_graph__parent_id";
CREATE INDEX IF NOT EXISTS "item_graph__parent_id" ON "item_graph" ("parent_id" DESC);

DROP INDEX IF EXISTS "item_image__item_id";
CREATE INDEX IF NOT EXISTS "item_image__item_id" ON "item_image" ("item_id" DESC);
DROP INDEX IF EXISTS "item_image__file_id";
CREATE INDEX IF NOT EXISTS "item_image__file_id" ON "item_image" ("file_id" DESC);

DROP INDEX IF EXISTS "item_log__item_id";
CREATE INDEX IF NOT EXISTS "item_log__item_id" ON "item_log" ("item_id" DESC);
DROP INDEX IF EXISTS "item_log__document_id";
CREATE INDEX IF NOT EXISTS "item_log__document_id" ON "item_log" ("document_id" DESC);
DROP INDEX IF EXISTS "item_log__destination_id";
CREATE INDEX IF NOT EXISTS "item_log__destination_id" ON "item_log" ("destination_id" DESC);
DROP INDEX IF EXISTS "item_log__source_id";
CREATE INDEX IF NOT EXISTS "item_log__source_id" ON "item_log" ("source_id" DESC);

DROP INDEX IF EXISTS "item_property__item_id";
CREATE INDEX IF NOT EXISTS "item_property__item_id" ON "item_property" ("item_id" DESC);
DROP INDEX IF EXISTS "item_property__name";
CREATE INDEX IF NOT EXISTS "item_property__name" ON "item_property" ("name" DESC);
DROP INDEX IF EXISTS "item_property__value";
CREATE INDEX IF NOT EXISTS "item_property__value" ON "item_property" ("value" DESC);
DROP INDEX IF EXISTS "unique_item_property";
CREATE UNIQUE INDEX IF NOT EXISTS "unique_item_property" ON "item_property" ("item_id" DESC, "name" DESC, "value" DESC);

DROP INDEX IF EXISTS "item_stock__item_id_fk";
CREATE INDEX IF NOT EXISTS "item_stock__item_id_fk" ON "item_stock" ("item_id" DESC);
DROP INDEX IF EXISTS "item_stock__subject_id_fk";
CREATE INDEX IF NOT EXISTS "item_stock__subject_id_fk" ON "item_stock" ("subject_id" DESC);

DROP INDEX IF EXISTS "measure__code";
CREATE UNIQUE INDEX IF NOT EXISTS "measure__code" ON "measure" ("code" DESC);

DROP INDEX IF EXISTS "object__pid";
CREATE INDEX IF NOT EXISTS "object__pid" ON "object" ("pid" DESC);
DROP INDEX IF EXISTS "object__path";
CREATE UNIQUE INDEX IF NOT EXISTS "object__path" ON "object" ("path" DESC);

DROP INDEX IF EXISTS "object_connection__emiter_id";
CREATE INDEX IF NOT EXISTS "object_connection__emiter_id" ON "object_connection" ("emiter_id" DESC);
DROP INDEX IF EXISTS "object_connection__receiver_id";
CREATE INDEX IF NOT EXISTS "object_connection__receiver_id" ON "object_connection" ("receiver_id" DESC);

DROP INDEX IF EXISTS "object_graph__parent_id";
CREATE INDEX IF NOT EXISTS "object_graph__parent_id" ON "object_graph" ("parent_id" DESC);
DROP INDEX IF EXISTS "object_graph__child_id";
CREATE INDEX IF NOT EXISTS "object_graph__child_id" ON "object_graph" ("child_id" DESC);

DROP INDEX IF EXISTS "object_property__object_id";
CREATE INDEX IF NOT EXISTS "object_property__object_id" ON "object_property" ("object_id" DESC);
DROP INDEX IF EXISTS "object_property__name";
CREATE INDEX IF NOT EXISTS "object_property__name" ON "object_property" ("name" DESC);
DROP INDEX IF EXISTS "object_property__value";
CREATE INDEX IF NOT EXISTS "object_property__value" ON "object_property" ("value" DESC);

DROP INDEX IF EXISTS "payment__document_id";
CREATE INDEX IF NOT EXISTS "payment__document_id" ON "payment" ("document_id" DESC);
DROP INDEX IF EXISTS "payment__terminal_id";
CREATE INDEX IF NOT EXISTS "payment__terminal_id" ON "payment" ("terminal_id" DESC);
DROP INDEX IF EXISTS "payment__payment_type_id";
CREATE INDEX IF NOT EXISTS "payment__payment_type_id" ON "payment" ("payment_type_id" DESC);
DROP INDEX IF EXISTS "payment__guarantor_id";
CREATE INDEX IF NOT EXISTS "payment__guarantor_id" ON "payment" ("guarantor_id" DESC);

DROP INDEX IF EXISTS "payment_terminal__subject_id";
CREATE INDEX IF NOT EXISTS "payment_terminal__subject_id" ON "payment_terminal" ("subject_id" DESC);

DROP INDEX IF EXISTS "script__unique";
CREATE UNIQUE INDEX IF NOT EXISTS "script__unique" ON "script" ("name" DESC, "valid_from" DESC);

DROP INDEX IF EXISTS "shift__user_id";
CREATE INDEX IF NOT EXISTS "shift__user_id" ON "shift" ("user_id" DESC);

DROP INDEX IF EXISTS "shift_user__shift_id";
CREATE INDEX IF NOT EXISTS "shift_user__shift_id" ON "shift_user" ("shift_id" DESC);
DROP INDEX IF EXISTS "shift_user__user_id";
CREATE INDEX IF NOT EXISTS "shift_user__user_id" ON "shift_user" ("user_id" DESC);

DROP INDEX IF EXISTS "subject__code";
CREATE UNIQUE INDEX IF NOT EXISTS "subject__code" ON "subject" ("code" DESC);

DROP INDEX IF EXISTS "subject_graph__child_id";
CREATE INDEX IF NOT EXISTS "subject_graph__child_id" ON "subject_graph" ("child_id" DESC);
DROP INDEX IF EXISTS "subject_graph__parent_id";
CREATE INDEX IF NOT EXISTS "subject_graph__parent_id" ON "subject_graph" ("parent_id" DESC);

DROP INDEX IF EXISTS "subject_property__subject_id";
CREATE INDEX IF NOT EXISTS "subject_property__subject_id" ON "subject_property" ("subject_id" DESC);
DROP INDEX IF EXISTS "subject_property__name";
CREATE INDEX IF NOT EXISTS "subject_property__name" ON "subject_property" ("name" DESC);
DROP INDEX IF EXISTS "subject_property__value";
CREATE INDEX IF NOT EXISTS "subject_property__value" ON "subject_property" ("value" DESC);

DROP INDEX IF EXISTS "user__home_id";
CREATE INDEX IF NOT EXISTS "user__home_id" ON "user" ("home_id" DESC);
DROP INDEX IF EXISTS "user__username";
CREATE UNIQUE INDEX IF NOT EXISTS "user__username" ON "user" ("username" DESC);
DROP INDEX IF EXISTS "user__email";
CREATE UNIQUE INDEX IF NOT EXISTS "user__email" ON "user" ("email" DESC);

DROP INDEX IF EXISTS "variable__name";
CREATE UNIQUE INDEX IF NOT EXISTS "variable__name" ON "variable" ("name" DESC);

DROP INDEX IF EXISTS "variable_record__variable_id";
CREATE INDEX IF NOT EXISTS "variable_record__variable_id" ON "variable_record" ("variable_id" DESC);

COMMIT;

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
