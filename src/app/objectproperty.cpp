#include "objectproperty.h"

#include "db/baza.h"
#include "db/sqlquery.h"

#include <QDebug>
#include <QFont>

ObjectProperty::ObjectProperty()
{
    table = QStringLiteral("object_property");
}

ObjectProperty::~ObjectProperty() = default;

ObjectPropertyModel::ObjectPropertyModel(QObject *parent)
    : SyncTableTemplate<ObjectProperty>(parent)
{
    setObjectName(QStringLiteral("ObjectPropertyModel"));
}

void ObjectPropertyModel::load(int objectId)
{
    qDebug() << objectName() << "Učitavanje osobina za objekat" << objectId;
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT * FROM object_property WHERE object_id = :id"));
    query.bindValue(QStringLiteral(":id"), objectId);
    if (!query.exec()) {
        qCritical() << objectName() << "Greska ucitavanja osobina za objekat " << objectId;
        return;
    }
    QMap<int, Record *> loaded;
    while (query.next()) {
        auto *property = new ObjectProperty();
        property->loadRecord(query.record());
        delete loaded.value(property->id(), nullptr);
        loaded.insert(property->id(), property);
    }
    setMap(loaded);
}

int ObjectPropertyModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QVariant ObjectPropertyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() < 0 || index.column() > 2)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        if (index.row() >= rows.size()) {
            qDebug() << "invalid list index " << index.row();
            return QVariant();
        }
        const Record *record = rows.at(index.row());
        if (index.column() == 0)
            return record->id();
        return record->value(index.column() == 1 ? QStringLiteral("name") : QStringLiteral("value"));
    }
    case Qt::FontRole: {
        QFont font;
        if (index.column() == 2)
            font.setWeight(QFont::Bold);
        return font;
    }
    case Qt::TextAlignmentRole:
        return index.column() == 2 ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return QVariant();
    }
}
