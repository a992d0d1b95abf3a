-- The receipt printer of the e-fiscal till prints this morning's sales as its X report:
-- the report of today up to the end of the day, previewed for the cashier first.
INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(21, '', 'printReport(' || strftime('%Y-%m-%dT00:00:00', 'now', 'localtime') || ','
    || strftime('%Y-%m-%dT23:59:59', 'now', 'localtime') || ')');
