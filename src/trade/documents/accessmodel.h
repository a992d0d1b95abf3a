#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/access.h"

#include <memory>

class SqlQuery;

/// The access rows of one document, owned by the document as its Qt child and saved,
/// loaded and copied with it; a document's JSON merges rows into it by id. Shows the id
/// and the entered area; takes no server data. Also offers loaders of single rows (the
/// holder's last granted passage, the newest row, the oldest unsent row) that need no
/// model. On the document's thread.
class AccessModel : public SyncTableTemplate<Access>
{
    Q_OBJECT
    Q_PROPERTY(int documentId READ documentId WRITE setDocumentId NOTIFY documentIdChanged)

public:
    Q_INVOKABLE explicit AccessModel(QObject *parent);
    Q_INVOKABLE AccessModel();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int documentId() const { return m_documentId; }
    /// Turns every row into a new one without document, for a copy of the document.
    void dbDetach();

    // Each gives a new record the caller owns, or null (no row, or the query failed).
    static Access *loadLastGranted(int subjectId);
    static Access *loadLast();
    static Access *loadLastUnsent();
    /// The entered area (0 when none) of the holder's last granted row; `found` says
    /// whether there is one.
    static int lastGrantedArea(int subjectId, bool *found);
    /// Makes the index that finds the unsent rows without reading the whole table, when
    /// it is missing; false (logged) when it cannot be made.
    static bool ensureUnsentIndex();

signals:
    void documentIdChanged(int documentId);

public slots:
    /// The stored rows of document `documentId`, in ascending id; a failed query keeps
    /// the rows.
    void loadTable(int documentId);
    /// Writes the id into every row; signals only a change.
    void setDocumentId(int documentId);

private:
    static Access *loadOne(const QString &sql, const QVariantList &bind);
    /// The statement `sql`, prepared once per thread and connection; null when it cannot be.
    static std::shared_ptr<SqlQuery> preparedQuery(const QString &sql);

    int m_documentId = 0;
};
