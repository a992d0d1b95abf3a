#pragma once

#include "trade/documents/documentmodel.h"

/// Closed documents that match a condition, oldest first: the sales engine's orders.
/// GUI thread.
class OrderDocumentModel : public DocumentModel
{
    Q_OBJECT

public:
    explicit OrderDocumentModel(QObject *parent = nullptr);

    /// Replaces the rows with the closed documents that match `where`, SQL written by the
    /// configuration or the code, never typed input: it goes into the statement as it is.
    void load(QString where);
};
