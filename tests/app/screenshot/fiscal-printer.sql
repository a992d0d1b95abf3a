-- The fiscal printer's menu opens the printer's control panel. No printer answers on the
-- scenario's port, so the panel shows its status as the program last knew it.
INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(7, '', 'showInfoForm()');
