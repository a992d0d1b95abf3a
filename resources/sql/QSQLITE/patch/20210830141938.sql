-- The amounts of every line again from quantity, price and tax, one column after the other:
-- the discount is taken from its percent, the total after the discount, the tax out of
-- the total. Lines without a value keep a percent of 0. SQLite divides whole numbers
-- as whole numbers, hence the factor 1.0.
UPDATE "document_item" SET "discount_percent" = CASE WHEN "quantity" * "price" = 0 THEN 0
  ELSE ROUND(1.0 * COALESCE("discount", 0) / ("quantity" * "price") * 100, 2) END;
UPDATE "document_item" SET "discount" = ROUND("discount_percent" * "quantity" * "price" / 100, 4);
UPDATE "document_item" SET "total" = ROUND("quantity" * "price" - "discount", 4);
UPDATE "document_item" SET "tax_amount" = ROUND(1.0 * "total" / (100 + COALESCE("tax_percent", 0)) * COALESCE("tax_percent", 0), 4)
  WHERE 100 + COALESCE("tax_percent", 0) <> 0;

