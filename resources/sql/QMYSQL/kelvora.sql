-- kelvora: the minimal shell of an installation: the log, the window with its tools and
-- table administration, and the company the installation works for.
-- The tray icon is made before the message forms: a desktop without a notification area
-- is a line of the log, not an error to show the operator.
INSERT INTO `object` (`id`, `path`, `pid`, `group`, `class`, `name`, `active`) VALUES
(1, '/log', NULL, 'kelvora', 'MessageHandler', 'Log', 1),
(2, '/tray', NULL, 'kelvora', 'SystemTrayIcon', 'Kelvora', 1),
(3, '/gui', NULL, 'kelvora', 'MainWindow', 'Kelvora', 1),
(4, '/gui/tab', NULL, 'kelvora', 'StackedWidget', 'Ekrani', 1),
(5, '/gui/tab/1log', NULL, 'kelvora', 'MessageLoggerForm', 'Sistemske poruke', 1),
(6, '/popup', NULL, 'kelvora', 'MessagePopupForm', 'Greške', 1),
(7, '/tools', NULL, 'kelvora', 'ToolsMenu', 'Alati', 1);

-- Critical messages also show in the tray's balloon.
INSERT INTO `object_connection` (`id`, `emiter_id`, `signal`, `receiver_id`, `slot`, `active`) VALUES
(1, '/log', '2onCritical(QString)', '/tray', '1showWarningMessage(QString)', 1);

-- The window assembles itself from the paths under "/gui" and fills the screen; the tray
-- icon hides and shows it.
INSERT INTO `object_property` (`id`, `object_id`, `name`, `value`) VALUES
(1, 3, 'icon', ':/RES/Corvalen.png'),
(2, 3, '', 'init()'),
(3, 3, '', 'fitScreen()'),
(4, 3, '', 'show()'),
(5, 2, 'defaultIcon', ':/RES/Corvalen.png'),
(6, 2, 'widget', '/gui'),
(7, 2, 'visible', 'true');

INSERT INTO `subject` (`id`, `type`, `name`, `address`, `code`, `vat`, `status`) VALUES
(1, 'preduzece', '{{Naziv preduzeca~Kelvora d.o.o.}}', '{{Adresa preduzeca~}}', '{{PIB preduzeca~}}', '{{PDV broj~}}', 'aktivan');
