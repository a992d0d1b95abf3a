/*
 * Presents stock lots as table rows and fills them from the database, from a synchronisation array
 * or from a list handed in. Each way builds records, passes them to setMap or mergeMap, and brings
 * m_byItem into line so that it leads only to lots still held. load and update rebuild that index;
 * loadRemote and setStockList only prune it, so itemStock finds no lots that came in through those
 * two. The store and item filters take effect at the next load.
 */
#include "itemstockmodel.h"

#include "trade/catalogue/item.h"
#include "trade/partners/subject.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QLocale>
#include <QSet>
#include <QSqlRecord>

ItemStockModel *ItemStockModel::one = nullptr;

ItemStockModel::ItemStockModel(QObject *owner)
    : SyncTableTemplate<ItemStock>(owner)
{
    setObjectName(QStringLiteral("ItemStockModel"));
}

ItemStockModel *ItemStockModel::instance()
{
    // Store 0, the item filter's initial 0 and an empty excludeFlag switch off all three
    // conditions of the query in load, so the shared model reads the whole table.
    return SyncTable::singleton(one, [](ItemStockModel *model) { model->load(0); });
}

int ItemStockModel::columnCount(const QModelIndex &) const
{
    // Has to agree with the cases in headerData and data; a new column also needs a look at the
    // column numbers in the icon, font and alignment roles.
    return 11;
}

QVariant ItemStockModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return tr("ID");
    case 1: return tr("Artikal");
    case 2: return tr("Magacin");
    case 3: return tr("Lokacija");
    case 4: return tr("Serija");
    case 5: return tr("Boja");
    case 6: return tr("Veličina");
    case 7: return tr("Proizvodnja");
    case 8: return tr("DOT");
    case 9: return tr("Cijena");
    case 10: return tr("Količina");
    default: return QVariant();
    }
}

namespace {
// The production date and, as a tyre DOT code reads, its ISO week and two-digit year.
QString producedText(const QDateTime &produced)
{
    if (!produced.isValid() || produced.isNull())
        return QString();
    const QDate date = produced.date();
    // 15 March 2023 lies in week 11, so the date is followed by "(1123)"; both numbers are padded
    // with zeros to two digits.
    return QLocale::system().toString(date, QLocale::ShortFormat) + QStringLiteral(" (")
           + QStringLiteral("%1%2").arg(date.weekNumber(), 2, 10, QLatin1Char('0')).arg(date.year() - 2000, 2, 10, QLatin1Char('0'))
           + QStringLiteral(")");
}
} // namespace

QVariant ItemStockModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return QVariant();
    const ItemStock *lot = at(index.row());
    if (!lot)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        // A lot without an id yet shows an empty cell instead of 0.
        case 0: return lot->id() == 0 ? QVariant() : QVariant(lot->id());
        case 1: { const Item *item = lot->item(); return item ? QVariant(item->name()) : QVariant(); }
        case 2: { const Subject *store = lot->stock(); return store ? QVariant(store->name()) : QVariant(); }
        case 3: { const Subject *place = lot->location(); return place ? QVariant(place->name()) : QVariant(); }
        case 4: return lot->batch();
        case 5: return lot->color();
        case 6: return lot->size();
        case 7: { const QString text = producedText(lot->produced()); return text.isEmpty() ? QVariant() : QVariant(text); }
        case 8: return lot->dot();
        case 9: return QString::number(lot->price(), 'f', 2);
        case 10: return QString::number(lot->quantity(), 'f', 2);
        default: return QVariant();
        }
    case Qt::DecorationRole:
        if (column == 3)
            return QIcon(lot->typeFlag() & ItemStock::Withheld ? QStringLiteral(":/RES/Settings.png")
                                                               : QStringLiteral(":/RES/pallet.png"));
        // The icon follows the exact quantity, not the rounded text: 0.004 is displayed as 0.00
        // and still gets the Apply icon.
        if (column == 10)
            return QIcon(lot->quantity() > 0.0 ? QStringLiteral(":/RES/Apply.png") : QStringLiteral(":/RES/Erase.png"));
        return QVariant();
    case Qt::FontRole: {
        QFont font;
        if (column == 2 && lot->quantity() > 0.0)
            font.setWeight(75);
        return font;
    }
    case Qt::TextAlignmentRole:
        if (column == 0 || column == 9 || column == 10)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column >= 1 && column <= 8)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

void ItemStockModel::setItemId(int itemId)
{
    // Setting the same value again emits nothing, which keeps connected views from notifying each
    // other in circles. A new value leaves the rows alone until the next load; setStockId works
    // the same way.
    if (itemId == m_itemId)
        return;
    m_itemId = itemId;
    emit itemIdChanged(itemId);
}

void ItemStockModel::setStockId(int stockId)
{
    if (stockId == m_stockId)
        return;
    m_stockId = stockId;
    emit stockIdChanged(stockId);
}

void ItemStockModel::load(int stockId)
{
    qDebug() << objectName() << "Učitavanje zaliha za"
             << (stockId != 0 ? QStringLiteral(" magacin%1,").arg(stockId) : QString())
             << (m_itemId != 0 ? QStringLiteral(" artikal %1").arg(m_itemId) : QStringLiteral(" sve artikle"));
    // Comes before the query, which binds m_stockId; the store filter therefore changes even when
    // the read fails.
    setStockId(stockId);
    SqlQuery query(Baza::instance()->threadConnection());
    // A filter of 0 makes its condition true for every row: store 3 with item 0 gives all items of
    // store 3. COALESCE is needed because a null type_flag would make the comparison null and drop
    // the row. With an exclude mask of 1, a flag of 3 is left out (3 & 1 = 1) and a flag of 2
    // stays.
    query.prepare(QStringLiteral("SELECT * FROM item_stock WHERE ((subject_id = :subject_id) OR (:subject_id = 0)) AND "
                                 "((item_id = :item_id) or (:item_id = 0)) AND ((COALESCE(type_flag,0) & :exclude) = 0)"));
    query.bindValue(QStringLiteral(":subject_id"), m_stockId);
    query.bindValue(QStringLiteral(":item_id"), m_itemId);
    query.bindValue(QStringLiteral(":exclude"), int(excludeFlag));
    if (!query.exec()) {
        qCritical() << objectName() << "Greska ucitavanja stanja artikala za magacin " << m_stockId;
        return;
    }
    QList<ItemStock *> lots;
    while (query.next()) {
        auto *lot = new ItemStock;
        lot->loadRecord(query.record());
        lots.append(lot);
    }
    // A later lot with the same id replaces (and frees) an earlier one: only the lots the
    // map keeps go into the index, in the order they were read. A failed query above left
    // the rows and their index as they were.
    const QMap<int, Record *> byLot = byId(lots);
    const QList<Record *> keptList = byLot.values();
    const QSet<Record *> kept(keptList.cbegin(), keptList.cend());
    // The index changes over before setMap replaces the rows, so it never leads to a lot that is
    // being let go.
    m_byItem.clear();
    for (ItemStock *lot : qAsConst(lots)) {
        // The list still has the addresses of replaced lots that are already freed, so membership
        // must be tested before itemId() reads the lot.
        if (kept.contains(lot))
            m_byItem.insert(lot->itemId(), lot);
    }
    setMap(byLot);
}

void ItemStockModel::reread(const QList<ItemStock *> &lots)
{
    // By id: a lot given twice is read once, two records of one row both take it.
    QHash<int, QList<ItemStock *>> byId;
    QStringList ids;
    for (ItemStock *lot : lots) {
        if (!lot)
            continue;
        // The list is empty only at the first lot of an id, so each id enters the statement once.
        // Lots A and B with id 5, A again, and C with id 7 give "5,7", with A and B both waiting
        // under 5.
        QList<ItemStock *> &same = byId[lot->id()];
        if (same.isEmpty())
            ids << QString::number(lot->id());
        if (!same.contains(lot))
            same << lot;
    }
    if (ids.isEmpty())
        return;
    SqlQuery query(Baza::instance()->threadConnection());
    // Whole numbers only, joined: nothing of the statement comes from outside.
    if (query.exec(QStringLiteral("SELECT * FROM item_stock WHERE id IN (%1)").arg(ids.join(QLatin1Char(','))))) {
        while (query.next()) {
            const QSqlRecord row = query.record();
            // take removes the id as its row arrives, so whatever remains in byId after the loop
            // was not found.
            for (ItemStock *lot : byId.take(query.value(QStringLiteral("id")).toInt())) {
                lot->loadRecord(row);
                lot->setSaveState(Record::Saved);
            }
        }
    }
    // After a failed statement byId is still complete, and every lot is then read singly through
    // dbSelect.
    for (auto left = byId.cbegin(); left != byId.cend(); ++left) {
        for (ItemStock *lot : left.value())
            lot->dbSelect(left.key());
    }
}

void ItemStockModel::loadRemote(int itemId)
{
    qDebug() << objectName() << "Učitavanje stanja artikla " << itemId << "po magacinima";
    setItemId(itemId);
    QList<ItemStock *> lots;
    QString error;
    if (!selectRows(QStringLiteral("SELECT * FROM item_stock where item_id = ") + QString::number(itemId), lots,
                    &error)) {
        qCritical() << objectName() << "Greska ucitavanja stanja artikla" << itemId << " po magacinima ";
        return;
    }
    // One row per store: the lot read last stays.
    QMap<int, Record *> byStore;
    for (ItemStock *lot : qAsConst(lots)) {
        // A store seen for the first time gets a null slot, and deleting null does nothing. For
        // lots of stores 2, 3 and 2 the first lot is freed and the third takes its place. The
        // map's keys are store ids here, not lot ids.
        Record *&slot = byStore[lot->subjectId()];
        delete slot;
        slot = lot;
    }
    setMap(byStore);
    // Must follow setMap, because pruning compares the index with the new rows.
    pruneIndex();
}

void ItemStockModel::setStockList(QList<ItemStock *> lst)
{
    QMap<int, Record *> byPosition;
    // Keys count down from -1 and the map sorts upwards, so three lots get -1, -2 and -3 and the
    // third comes first. Keys by position also keep lots apart that share an id, such as several
    // with id 0.
    int key = -1;
    for (ItemStock *lot : qAsConst(lst))
        byPosition.insert(key--, lot);
    setMap(byPosition);
    pruneIndex();
}

void ItemStockModel::update(QJsonArray array, bool replace)
{
    // The lambda holds array and replace by reference, so it has to run before this call returns.
    if (handedOver([&] { update(array, replace); }))
        return;
    mergeMap(jsonRecords(array), replace);
    // Every held lot, the ones kept from before the merge too, and none that left.
    m_byItem.clear();
    for (Record *record : qAsConst(rows)) {
        auto *lot = static_cast<ItemStock *>(record);
        m_byItem.insert(lot->itemId(), lot);
    }
}

void ItemStockModel::clear()
{
    // Emptied ahead of the rows, so that no entry outlasts its lot.
    m_byItem.clear();
    SyncTableTemplate<ItemStock>::clear();
}

void ItemStockModel::pruneIndex()
{
    // Lots the model let go may be freed: the index must not lead to them. Compared by
    // address only, never read.
    const QSet<Record *> held(rows.cbegin(), rows.cend());
    // erase returns the following entry, so the iterator is advanced by hand only when an entry is
    // kept.
    for (auto it = m_byItem.begin(); it != m_byItem.end();) {
        if (held.contains(it.value()))
            ++it;
        else
            it = m_byItem.erase(it);
    }
}

ItemStockModel *ItemStockModel::itemStock(int itemId)
{
    // Each call creates another child, which lives as long as this model unless it is deleted
    // sooner. It gets the same lot pointers, not copies, so a change to a lot concerns both
    // models.
    auto *model = new ItemStockModel(this);
    // QMultiMap gives the lots of one key newest first.
    for (ItemStock *lot : m_byItem.values(itemId))
        model->add(lot);
    return model;
}

double ItemStockModel::stockValue() const
{
    double sum = 0;
    // Reads the lot's own price directly, without the fallback to the item's price that
    // ItemStock::price() has. Three pieces at 2.50 and four without a price add up to 7.50.
    for (Record *lot : rows)
        sum += lot->value(QStringLiteral("quantity")).toDouble() * lot->value(QStringLiteral("price")).toDouble();
    return sum;
}
