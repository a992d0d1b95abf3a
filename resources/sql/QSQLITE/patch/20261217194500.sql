-- Stock entries get their own key, so an entry a sale books for a line without one is
-- given its id by the database. SQLite adds no key in place: the table is made again,
-- every row copied over under its own id, and its indexes made anew. Rows that share an
-- id stop the copy, and with it the whole version, until they are told apart.
DROP TABLE IF EXISTS "item_stock_new";
CREATE TABLE "item_stock_new" (
  "id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  "type_flag" INT,
  "subject_id" INT NOT NULL,
  "location_id" INT,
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
INSERT INTO "item_stock_new" ("id", "type_flag", "subject_id", "location_id", "item_id", "size", "color", "quantity", "produced", "expires", "batch", "dot", "version")
  SELECT "id", "type_flag", "subject_id", "location_id", "item_id", "size", "color", "quantity", "produced", "expires", "batch", "dot", "version" FROM "item_stock";
DROP TABLE "item_stock";
ALTER TABLE "item_stock_new" RENAME TO "item_stock";
CREATE INDEX IF NOT EXISTS "item_stock__item_id_fk" ON "item_stock" ("item_id" DESC);
CREATE INDEX IF NOT EXISTS "item_stock__subject_id_fk" ON "item_stock" ("subject_id" DESC);
