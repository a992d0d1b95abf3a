#pragma once

#include "db/record.h"

#include <QObject>

class DocumentGraphModel;
class DocumentItemModel;

/// The sales and stock document (table "document") with its lines and its links to other
/// documents, which it owns as Qt child models. So far its status, total and return or
/// correction reason, and its defaults from the document factory; the documents work adds
/// the rest of the document. GUI thread only.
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

    /// The return or correction reason, `document_option_id`; 0 stores NULL.
    void setDocumentOptionId(int documentOptionId);
    /// The reason's name; empty without a reason, a marked text when the reason is
    /// unknown.
    QString documentOption() const;

    /// The document's lines, a child of the document.
    DocumentItemModel *documentItemModel = nullptr;
    /// The documents this one refers to, a child of the document.
    DocumentGraphModel *documentGraphModel = nullptr;

public slots:
    /// Hands the new document to the document factory for its defaults; without a
    /// factory it keeps what the constructor gave it.
    void init();
};
