/*
 * Keeps the payment types whose active bits meet the installation's mask and offers them as a
 * three-column table and as a lookup by fiscal type. The shared instance loads once and then
 * follows edits of the table, re-reading an edited row through a select with the same mask test.
 * Server rows come in separately as JSON and are merged. The lookup walks the same rows the views
 * show.
 */
#include "paymenttypemodel.h"

#include "core/activemask.h"

#include <QIcon>

PaymentTypeModel *PaymentTypeModel::one = nullptr;

PaymentTypeModel *PaymentTypeModel::instance()
{
    // The load comes first, so edits are followed on a model that already has its rows.
    return SyncTable::singleton(one, [](PaymentTypeModel *model) {
        model->load();
        model->followEdits(QStringLiteral("payment_type"));
    });
}

PaymentTypeModel::PaymentTypeModel(QObject *parent)
    : SyncTableTemplate<PaymentType>(parent)
{
    setObjectName(QStringLiteral("PaymentTypeModel"));
}

int PaymentTypeModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QVariant PaymentTypeModel::data(const QModelIndex &index, int role) const
{
    // Checked here because the pointer from at() is used below without a null test.
    if (!index.isValid() || index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    const PaymentType *type = at(index.row());
    // The column is not asked, so every cell of the row carries the icon.
    if (role == Qt::DecorationRole)
        return QIcon(PaymentType::iconPath(type->value(QStringLiteral("fiscal_id")).toInt()));
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0: return type->id();
    case 1: return type->value(QStringLiteral("name"));
    case 2: return type->value(QStringLiteral("fiscal_id")).toInt();
    default: return QVariant();
    }
}

void PaymentTypeModel::load()
{
    qDebug() << objectName() << "Učitavanje vrsta placanja...";
    SqlQuery query(Baza::instance()->threadConnection());
    // One shared bit is enough: active 6 with mask 2 gives 2 and the row is read, active 4 with
    // mask 2 gives 0 and it is not. A NULL active compares to NULL and is left out too.
    query.prepare(QStringLiteral("SELECT * FROM payment_type WHERE (active & :mask) <> 0"));
    query.bindValue(QStringLiteral(":mask"), ActiveMask::value());
    if (!query.exec()) {
        qCritical() << objectName() << "Greska ucitavanja vrsta placanja iz baze";
        // Leaves before setMap, so a failed query does not empty the model.
        return;
    }
    QList<PaymentType *> types;
    while (query.next()) {
        auto *type = new PaymentType;
        type->loadRecord(query.record());
        types.append(type);
    }
    setMap(byId(types));
}

QString PaymentTypeModel::editedRowSelect(int id) const
{
    // Mask 2 and id 7 give "(active & 2) <> 0 AND id = 7"; a row edited out of the mask therefore
    // selects nothing.
    return QStringLiteral("SELECT * FROM payment_type WHERE (active & %1) <> 0 AND id = %2")
        .arg(QString::number(ActiveMask::value()), QString::number(id));
}

PaymentType *PaymentTypeModel::firstOf(PaymentType::FiscalType fiscalType) const
{
    for (Record *row : rows) {
        // Holds because load() fills the model with PaymentType objects only.
        auto *type = static_cast<PaymentType *>(row);
        if (type->fiscalId() == fiscalType)
            return type;
    }
    return nullptr;
}

PaymentType *PaymentTypeModel::defaultPayment(PaymentType::FiscalType fiscalType) const
{
    if (PaymentType *type = firstOf(fiscalType))
        return type;
    qCritical() << objectName() << "Nije pronadjeno podrazumjevano placanje za " << int(fiscalType)
                << "Postavljam podrazumjevano na CASH";
    // Null when no cash type is loaded either, so callers must test the result.
    return firstOf(PaymentType::CASH);
}

void PaymentTypeModel::update(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    mergeMap(jsonRecords(array), replace);
}
