-- The shop menu opens the document browser, which lists today's documents.
INSERT INTO `object_property` (`object_id`, `name`, `value`) VALUES
(22, '', 'showDocumentSearch()');
