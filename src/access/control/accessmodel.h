#pragma once

#include "access/control/access.h"
#include "db/synctabletemplate.h"

/// The access rows of one document, owned by the document as its Qt child and saved,
/// loaded and copied with it; a document's JSON merges rows into it by id. On the
/// document's thread.
class AccessModel : public SyncTableTemplate<Access>
{
    Q_OBJECT
    Q_PROPERTY(int documentId READ documentId WRITE setDocumentId NOTIFY documentIdChanged)

public:
    explicit AccessModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// The stored rows of document `documentId`; a failed query keeps the rows.
    void loadTable(int documentId);
    int documentId() const { return m_documentId; }
    /// Turns every row into a new one without document, for a copy of the document.
    void dbDetach();

signals:
    void documentIdChanged(int documentId);

public slots:
    /// Writes the id into every row; signals only a change.
    void setDocumentId(int documentId);

private:
    int m_documentId = 0;
};
