#include "trade/documents/documentgraphmodel.h"

DocumentGraphModel::DocumentGraphModel(QObject *parent)
    : SyncTableTemplate<DocumentGraph>(parent)
{
    setObjectName(QStringLiteral("DocumentGraphModel"));
}

int DocumentGraphModel::columnCount(const QModelIndex &) const
{
    return 7;
}

QVariant DocumentGraphModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const DocumentGraph *link = at(index.row());
    if (!link)
        return QVariant();
    switch (index.column()) {
    case 0: return link->id();
    case 1: return link->layer();
    case 2: return link->parentId();
    case 3: return link->childId();
    case 4: return link->name();
    case 5: return link->weight();
    case 6: return link->version();
    default: return QVariant();
    }
}

QVariant DocumentGraphModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnTitle({ tr("id"), tr("layer"), tr("parent"), tr("child"), tr("name"), tr("weight"), tr("version") },
                       section, orientation, role);
}

Qt::ItemFlags DocumentGraphModel::flags(const QModelIndex &index) const
{
    return QAbstractItemModel::flags(index);
}

void DocumentGraphModel::loadTable(int documentId)
{
    qDebug() << objectName() << "Učitavanje relacija za dokument" << documentId;
    SqlQuery query(Baza::instance()->threadConnection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT * FROM document_graph where parent_id = :id"));
    query.bindValue(QStringLiteral(":id"), documentId);
    if (!query.exec()) {
        qCritical() << objectName() << "Greska ucitavanja relacija za dokument " << documentId;
        return;
    }
    QList<DocumentGraph *> links;
    while (query.next()) {
        auto *link = new DocumentGraph;
        link->loadRecord(query.record());
        links.append(link);
    }
    setMap(byId(links));
}

void DocumentGraphModel::setDocumentId(int documentId)
{
    if (documentId == m_documentId)
        return;
    for (Record *row : qAsConst(rows))
        row->insert(QStringLiteral("parent_id"), documentId);
    m_documentId = documentId;
    emit documentIdChanged(documentId);
}

bool DocumentGraphModel::dbSave()
{
    for (Record *row : qAsConst(rows))
        static_cast<DocumentGraph *>(row)->setParentId(m_documentId);
    for (Record *row : qAsConst(rows)) {
        const int before = row->id();
        if (!row->dbSave())
            return false;
        const int after = row->id();
        if (after != before) {
            if (map.value(before) == row)
                map.remove(before);
            map.insert(after, row);
        }
    }
    dbSaveErrorCount();
    return errorCount == 0;
}
