#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/documenttype.h"

/// The active document types (rows of `document_type` with `active` above 0), in id order:
/// the sales screen's type selector and the lookup of a document's type by id (`map`; a
/// missing id means the document has no type). The first row, the lowest id, is the type
/// of a new document. Loaded once by `instance()` and never changed afterwards: the server
/// does not send types. One per process, created and read on the GUI thread; it owns its
/// rows.
class DocumentTypeModel : public SyncTableTemplate<DocumentType>
{
    Q_OBJECT

public:
    static DocumentTypeModel *instance();
    explicit DocumentTypeModel(QObject *parent = nullptr);
    ~DocumentTypeModel() override;

    /// Column 0 the id, column 1 the name.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    /// Display text of both columns and the type's icon in any column.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// Reads the active types; a failed query leaves the model as it was.
    void load();

    static DocumentTypeModel *one;
};
