#include "access/control/accessmodel.h"

#include "pos/payments/documentrows.h"

AccessModel::AccessModel(QObject *parent)
    : SyncTableTemplate<Access>(parent)
{
    setObjectName(QStringLiteral("AccessModel"));
}

int AccessModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant AccessModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const Access *row = at(index.row());
    if (!row)
        return QVariant();
    switch (index.column()) {
    case 0: return row->id();
    case 1: return row->value(QStringLiteral("access_time"));
    case 2: return row->value(QStringLiteral("card_code"));
    case 3: return row->value(QStringLiteral("granted"));
    default: return QVariant();
    }
}

void AccessModel::loadTable(int documentId)
{
    QList<Access *> rowsRead;
    QString error;
    if (!selectRows(QStringLiteral("SELECT * FROM access where document_id = ") + QString::number(documentId), rowsRead,
                    &error)) {
        qCritical() << objectName() << "Greska ucitavanja pristupa za dokument" << documentId << error;
        return;
    }
    setMap(byId(rowsRead));
    setDocumentId(documentId);
}

void AccessModel::setDocumentId(int documentId)
{
    DocumentRows::writeDocumentId(rows, documentId);
    if (documentId == m_documentId)
        return;
    m_documentId = documentId;
    emit documentIdChanged(documentId);
}

void AccessModel::dbDetach()
{
    DocumentRows::detach(rows);
}
