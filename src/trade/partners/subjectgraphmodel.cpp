#include "trade/partners/subjectgraphmodel.h"

#include "db/baza.h"
#include "db/sqlquery.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QThread>

SubjectGraphModel *SubjectGraphModel::one = nullptr;

namespace {
enum GraphColumn { GraphIdColumn, GraphNameColumn, GraphLayerColumn, GraphParentColumn, GraphChildColumn, GraphWeightColumn, GraphColumnCount };

QString translated(const char *text)
{
    return QCoreApplication::translate("SyncTableModel", text);
}
} // namespace

SubjectGraphModel::SubjectGraphModel(QObject *parent)
    : SyncTableTemplate<SubjectGraph>(parent)
{
    setObjectName(QStringLiteral("SubjectGraphModel"));
}

SubjectGraphModel::~SubjectGraphModel() = default;

SubjectGraphModel *SubjectGraphModel::instance()
{
    return SyncTable::singleton(one, [](SubjectGraphModel *model) { model->loadTable(QStringLiteral("%")); });
}

void SubjectGraphModel::loadTable(const QString &layer)
{
    qDebug() << objectName() << QStringLiteral("Učitavanje ") + layer + QStringLiteral(" subjekata...");
    SqlQuery query(Baza::instance()->threadConnection());
    query.setForwardOnly(true);
    bool ok;
    if (layer == QLatin1String("%")) {
        ok = query.exec(QStringLiteral("SELECT * FROM subject_graph"));
    } else {
        query.prepare(QStringLiteral("SELECT * FROM subject_graph WHERE layer = ?"));
        query.addBindValue(layer);
        ok = query.exec();
    }
    if (!ok) {
        qCritical() << objectName() << QStringLiteral("Greska ucitavanja ") + layer + QStringLiteral(" subjekata iz baze");
        return;
    }
    QList<SubjectGraph *> relations;
    while (query.next()) {
        auto *relation = new SubjectGraph;
        relation->loadRecord(query.record());
        relations.append(relation);
    }
    setMap(byId(relations));
}

QSortFilterProxyModel *SubjectGraphModel::childLayerModel(int childId, const QString &layer)
{
    auto *outer = new QSortFilterProxyModel(this);
    auto *inner = new QSortFilterProxyModel(outer);
    inner->setSourceModel(this);
    inner->setFilterRole(Qt::EditRole);
    // Anchored and escaped: the layer text must equal the row's, not just occur in it.
    inner->setFilterRegularExpression(
        QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(layer) + QLatin1Char('$')));
    inner->setFilterKeyColumn(GraphLayerColumn);
    outer->setSourceModel(inner);
    outer->setFilterRole(Qt::EditRole);
    outer->setFilterRegularExpression(QRegularExpression(QStringLiteral("^%1$").arg(childId)));
    outer->setFilterKeyColumn(GraphChildColumn);
    qDebug() << objectName()
             << translated("Generating proxy model for layer %1, child %2, found %3 of %4 rows")
                    .arg(layer)
                    .arg(childId)
                    .arg(outer->rowCount())
                    .arg(rowCount());
    return outer;
}

int SubjectGraphModel::columnCount(const QModelIndex &) const
{
    return GraphColumnCount;
}

QVariant SubjectGraphModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const SubjectGraph *relation = at(index.row());
    if (!relation)
        return QVariant();
    const bool display = role == Qt::DisplayRole;
    switch (index.column()) {
    case GraphIdColumn:
        return relation->id();
    case GraphNameColumn:
        return relation->name();
    case GraphLayerColumn:
        return relation->layer();
    case GraphParentColumn:
        return display ? QVariant(relation->parentName()) : QVariant(relation->parentId());
    case GraphChildColumn:
        return display ? QVariant(relation->childName()) : QVariant(relation->childId());
    case GraphWeightColumn:
        return relation->weight();
    default:
        return QVariant();
    }
}

QVariant SubjectGraphModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const char *const headers[GraphColumnCount] = { QT_TRANSLATE_NOOP("SyncTableModel", "id"),
                                                      QT_TRANSLATE_NOOP("SyncTableModel", "name"),
                                                      QT_TRANSLATE_NOOP("SyncTableModel", "layer"),
                                                      QT_TRANSLATE_NOOP("SyncTableModel", "parent_id"),
                                                      QT_TRANSLATE_NOOP("SyncTableModel", "child_id"),
                                                      QT_TRANSLATE_NOOP("SyncTableModel", "weight") };
    if (section < 0 || section >= GraphColumnCount)
        return QVariant();
    return translated(headers[section]);
}

void SubjectGraphModel::loadJson(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    mergeMap(jsonRecords(array), replace);
}
