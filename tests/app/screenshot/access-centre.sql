-- The access centre of a gated car park on the "kelvora" shell, after the holders and cards
-- of the administration's picture and after the database update: its operator screen, the
-- list of who is inside now, is the first page. Three holders came in this morning and have
-- not left. The centre is set up as the shipped "parking" scenario sets it: the car park's
-- own store numbers its stays, which are documents of a kind of their own ("PRISUSTVO").
-- No central access server runs here, so no address is set and nothing is synchronised.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(103, '/ac', NULL, 'parking', 'AccessCenter', 'Kontrola pristupa', 1),
(104, '/gui/tab/00ac', NULL, 'parking', 'AccessCenterForm', 'Ko je unutra', 1);

INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(103, 'storeId', '5'),
(103, 'presenceTypeId', '20');

-- The store, the car park's one area, in which the stays are shown with its colour, and two
-- vehicles by their plates.
INSERT INTO `subject` (`id`, `type`, `name`, `address`, `code`, `status`, `property`) VALUES
(5, 'magacin', 'Parking', 'Cetinjski put bb', 'P', 'aktivan', NULL),
(6, 'lokacija', 'Parking P1', 'Cetinjski put bb', 'P1', 'aktivan', '{"color": "green"}'),
(7, 'vozilo', 'Škoda Octavia', NULL, 'PG-123-AB', 'aktivan', NULL),
(8, 'vozilo', 'Dostavno vozilo', NULL, 'CT-456-LV', 'aktivan', NULL);

-- This site records the vehicle of a stay, in a column of its own.
ALTER TABLE `document` ADD COLUMN `vehicle_id` INT;

INSERT INTO `document_type` (`id`, `name`, `type`, `customer`, `stock`, `item`, `payment`, `code`, `report`, `fiscal`, `sync`, `contact`, `installment`, `price`, `note`, `active`) VALUES
(20, 'PRISUSTVO', 'access', 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, NULL, 1);

-- Open stays, as the centre opens them at the first entry: in the store, in the area, with
-- the installation's active mask (3 unless the program is started with another).
INSERT INTO `document` (`id`, `type`, `type_id`, `user_id`, `company_id`, `customer_id`, `supplier_id`, `location_id`, `vehicle_id`, `issue_date`, `status`, `active`) VALUES
(1, 'access', 20, 1, 1, 2, 5, 6, 7, strftime('%Y-%m-%d 07:42:00', 'now', 'localtime'), 'open', 3),
(2, 'access', 20, 1, 1, 3, 5, 6, NULL, strftime('%Y-%m-%d 08:05:00', 'now', 'localtime'), 'open', 3),
(3, 'access', 20, 1, 1, 4, 5, 6, 8, strftime('%Y-%m-%d 09:31:00', 'now', 'localtime'), 'open', 3);
