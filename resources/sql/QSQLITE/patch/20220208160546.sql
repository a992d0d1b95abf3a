UPDATE "document_type" SET "fiscal" = 4, "stock" = 0 WHERE "id" = 14;
UPDATE "document_type" SET "report" = 1, "code" = 1 WHERE "id" IN (12, 13);

-- The active mask of the installation that made the document.
ALTER TABLE "document" ADD COLUMN "active" INT;

