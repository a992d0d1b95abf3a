-- The access centre of a gated site on the "kelvora" shell, after the holders and cards of
-- the administration's picture: its operator screen, the list of who is inside now, is the
-- first page. Three holders came in this morning and have not left.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(103, '/ac', NULL, 'parking', 'AccessCenter', 'Kontrola pristupa', 1),
(104, '/gui/tab/00ac', NULL, 'parking', 'AccessCenterForm', 'Ko je unutra', 1);

INSERT INTO `document` (`id`, `type`, `type_id`, `number`, `code`, `user_id`, `company_id`, `customer_id`, `issue_date`, `receipt_date`, `status`) VALUES
(1, 'access', 6, 1, '1', 1, 1, 2, strftime('%Y-%m-%d 07:42:00', 'now', 'localtime'), strftime('%Y-%m-%d 07:42:00', 'now', 'localtime'), 'open'),
(2, 'access', 6, 2, '2', 1, 1, 3, strftime('%Y-%m-%d 08:05:00', 'now', 'localtime'), strftime('%Y-%m-%d 08:05:00', 'now', 'localtime'), 'open'),
(3, 'access', 6, 3, '3', 1, 1, 4, strftime('%Y-%m-%d 09:31:00', 'now', 'localtime'), strftime('%Y-%m-%d 09:31:00', 'now', 'localtime'), 'open');
