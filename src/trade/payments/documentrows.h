#pragma once

#include "db/record.h"

#include <QList>

/// What the row models of a document (payments, instalments) do alike when the document
/// saves or is copied.
namespace DocumentRows {
/// Writes `documentId` into every row (a pending change where it differs).
inline void writeDocumentId(const QList<Record *> &rows, int documentId)
{
    for (Record *row : rows)
        row->insert(QStringLiteral("document_id"), documentId);
}

/// Turns every row into a new one without document, inserted anew by the next save.
inline void detach(const QList<Record *> &rows)
{
    for (Record *row : rows) {
        row->remove(QStringLiteral("document_id"));
        row->dbDetach();
    }
}
} // namespace DocumentRows
