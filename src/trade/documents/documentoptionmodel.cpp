/*
 * Keeps the reasons a document can carry in one shared table that views can read but not edit. The
 * first load comes from the database, through the loader that instance passes to singleton, and
 * sets the whole map. Later JSON updates are merged into what is held.
 */
#include "trade/documents/documentoptionmodel.h"

DocumentOptionModel *DocumentOptionModel::one = nullptr;

DocumentOptionModel *DocumentOptionModel::instance()
{
    return SyncTable::singleton(one, [](DocumentOptionModel *model) { model->loadTable(); });
}

DocumentOptionModel::DocumentOptionModel(QObject *parent)
    : SyncTableTemplate<DocumentOption>(parent)
{
    setObjectName(QStringLiteral("DocumentOptionModel"));
}

DocumentOptionModel::~DocumentOptionModel()
{
    // Only the shared model clears the pointer; destroying another instance leaves it in place.
    if (one == this)
        one = nullptr;
}

int DocumentOptionModel::columnCount(const QModelIndex &) const
{
    // The four titles in headerData and the cases in data follow this count and its order.
    return 4;
}

QVariant DocumentOptionModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    if (role == Qt::DecorationRole)
        return index.column() == 1 ? QVariant(QStringLiteral("opcija")) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const DocumentOption *option = at(index.row());
    if (!option)
        return QVariant();
    switch (index.column()) {
    case 0: return option->id();
    case 1: return option->name();
    // The document type the reason belongs to.
    case 2: return option->value(QStringLiteral("document_type_id")).toInt();
    case 3: return option->value(QStringLiteral("version")).toInt();
    default: return QVariant();
    }
}

QVariant DocumentOptionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnTitle({ tr("id"), tr("naziv"), tr("tip"), tr("verzija") }, section, orientation, role);
}

bool DocumentOptionModel::setData(const QModelIndex &, const QVariant &, int)
{
    // The reasons are the server's; nothing edits them here.
    return false;
}

void DocumentOptionModel::loadTable()
{
    QList<DocumentOption *> options;
    // A failed read returns before setMap, so it is not stored as an empty table.
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM document_option order by id ASC"),
                              "Učitavanje opcija za dokumente...", "Greska ucitavanja opcija za dokumente iz baze",
                              options, SyncTable::FailureText::With))
        return;
    setMap(byId(options));
}

void DocumentOptionModel::loadJson(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    // Unlike loadTable, this goes through mergeMap, which receives the caller's replace flag
    // unchanged.
    mergeMap(jsonRecords(array), replace);
}
