#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/documentgraph.h"

/// The links whose parent is one document, owned by that document as its Qt child,
/// loaded and saved with it; shown, never edited, and never merged from server data.
/// New links are appended with `add` and keyed by id once saved. On the document's
/// thread.
class DocumentGraphModel : public SyncTableTemplate<DocumentGraph>
{
    Q_OBJECT
    Q_PROPERTY(int documentId READ documentId WRITE setDocumentId NOTIFY documentIdChanged)

public:
    explicit DocumentGraphModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    /// The stored links of document `documentId`; a failed query keeps the rows.
    void loadTable(int documentId);
    /// Saves every link as a link of `documentId`, stopping at the first that fails.
    bool dbSave();

    int documentId() const { return m_documentId; }
    /// Writes the id into every row as its parent; signals only a change.
    void setDocumentId(int documentId);

signals:
    void documentIdChanged(int documentId);

private:
    int m_documentId = 0;
};
