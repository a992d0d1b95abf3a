#include "trade/documents/orderdocumentmodel.h"

OrderDocumentModel::OrderDocumentModel(QObject *parent)
    : DocumentModel(parent)
{
}

void OrderDocumentModel::load(QString where)
{
    qDebug() << objectName() << "Učitavanje narudžbi";
    QList<Document *> documents;
    QString error;
    if (!selectDocuments(QStringLiteral("SELECT * FROM document where ") + where
                             + QStringLiteral(" AND status = 'ok' ORDER BY id ASC"),
                         {}, documents, &error)) {
        qCritical() << objectName() << "Greska ucitavanja nezavrsenih dokumenata" << error;
        return;
    }
    setMap(byId(documents));
}
