-- Stock lots by location.
ALTER TABLE "item_stock" ADD COLUMN "location_id" INT;

-- Invoice and corrective types of electronic fiscalisation.
ALTER TABLE "fiscal" ADD COLUMN "invoice_type" VARCHAR(255);
ALTER TABLE "fiscal" ADD COLUMN "corrective_type" VARCHAR(255);

