#pragma once

#include "db/record.h"

#include <QObject>

class DocumentItemModel;

/// The sales and stock document (table "document") with its lines, which it owns as a Qt
/// child model. So far its status and total, as the customer display reads them; the
/// documents work adds the rest of the document. GUI thread only.
class Document : public QObject, public Record
{
    Q_OBJECT

public:
    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    /// Column "status" as text; a completed document carries "ok".
    QString status() const;
    /// The lines model's total; 0 without a lines model.
    double total() const;

    /// The document's lines, a child of the document.
    DocumentItemModel *documentItemModel = nullptr;
};
