-- The discount is also kept as a percent and the line total is stored. Amounts keep the
-- column types of this schema.
ALTER TABLE "document_item" ADD COLUMN "discount_percent" DECIMAL(10,2) NOT NULL DEFAULT 0;
ALTER TABLE "document_item" ADD COLUMN "total" DECIMAL(10,4) NOT NULL DEFAULT 0;
-- Lines without a quantity or a price keep the percent 0 instead of a division by zero.
UPDATE "document_item" SET "discount_percent" = ROUND(1.0 * COALESCE("discount", 0) / "quantity" / "price" * 100, 2)
  WHERE "quantity" <> 0 AND "price" <> 0;

-- The location (another subject) a document belongs to.
ALTER TABLE "document" ADD COLUMN "location_id" INT;

