UPDATE "document_type" SET "sync" = 0, "active" = 1, "fiscal" = 3, "code" = 1, "exempt" = 3 WHERE "id" = 2;

-- Links between documents: a summary invoice and the invoices it covers, a corrective
-- invoice and the one it corrects.
CREATE TABLE IF NOT EXISTS "document_graph" (
  "id" INT NOT NULL,
  "parent_id" BIGINT NOT NULL,
  "child_id" BIGINT NOT NULL,
  "layer" VARCHAR(255) NOT NULL,
  "name" VARCHAR(255) NOT NULL,
  "weight" INT NOT NULL,
  "version" INT NOT NULL,
  CONSTRAINT "document_graph__parent_id_fk" FOREIGN KEY ("parent_id") REFERENCES "document" ("id") ON DELETE CASCADE ON UPDATE CASCADE,
  CONSTRAINT "document_graph__child_id_fk" FOREIGN KEY ("child_id") REFERENCES "document" ("id") ON DELETE CASCADE ON UPDATE CASCADE
);

-- SQLite cannot add a constraint to an existing table: the column goes in without one.
ALTER TABLE "document" ADD COLUMN "tax_exempt_id" INT;

