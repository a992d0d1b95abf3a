-- Fiscal records keep the user who fiscalised and the error text of the service.
ALTER TABLE "fiscal" ADD COLUMN "user" VARCHAR(255);
ALTER TABLE "fiscal" ADD COLUMN "error" VARCHAR(1000);

-- Orders. A type the installation already has under this id is kept as it is.
INSERT OR IGNORE INTO "document_type" ("id", "name", "type", "customer", "stock", "item", "payment", "code", "report", "fiscal", "sync", "contact", "installment", "price", "note", "active")
  VALUES (11, 'NARUDŽBA', 'order', 0, -1, 1, 0, 1, 1, 3, 0, 0, 0, 0, NULL, 1);

UPDATE "document_type" SET "type" = 'invoice', "active" = 1 WHERE "id" = 2;
UPDATE "document_type" SET "active" = 1, "type" = 'invoice' WHERE "id" = 3;
UPDATE "document_type" SET "sync" = 0 WHERE "id" IN (9, 10);
UPDATE "document_type" SET "sync" = 1, "active" = 1, "fiscal" = 0, "code" = 0 WHERE "id" = 7;
UPDATE "document_type" SET "sync" = 0, "active" = 1, "fiscal" = 3, "code" = 1, "type" = 'invoice' WHERE "id" = 8;

-- Tax-exempt invoices.
ALTER TABLE "document_type" ADD COLUMN "exempt" INT NOT NULL DEFAULT 0;
UPDATE "document_type" SET "exempt" = 1 WHERE "id" = 2;

-- The signing cipher is the OpenSSL one.
UPDATE "object" SET "class" = 'OpenSSLCipher', "name" = 'Cipher' WHERE "path" = '/cipher';

