-- Advance and corrective invoices.
INSERT OR IGNORE INTO "document_type" ("id", "name", "type", "customer", "stock", "item", "payment", "code", "report", "fiscal", "sync", "contact", "installment", "price", "note", "active")
  VALUES (13, 'AVANSNI RAČUN', 'advance', 1, -1, 2, 1, 13, 0, 3, 0, 0, 1, 0, NULL, 1);
INSERT OR IGNORE INTO "document_type" ("id", "name", "type", "customer", "stock", "item", "payment", "code", "report", "fiscal", "sync", "contact", "installment", "price", "note", "active")
  VALUES (14, 'KOREKTIVNI RAČUN', 'corrective', 0, 0, 1, 1, 1, 1, 4, 0, 0, 1, 0, NULL, 1);

-- Numbering: every type numbers on its own unless it shares the sequence of the invoices.
UPDATE "document_type" SET "item" = 3 WHERE "id" = 1;
UPDATE "document_type" SET "code" = "id" WHERE "code" = 0;
UPDATE "document_type" SET "code" = 1 WHERE "id" IN (2, 3, 11);
UPDATE "document_type" SET "code" = 9 WHERE "id" = 9;
UPDATE "document_type" SET "code" = 10 WHERE "id" = 10;
UPDATE "document_type" SET "code" = 12 WHERE "id" = 12;
UPDATE "document_type" SET "code" = 13 WHERE "id" = 13;

