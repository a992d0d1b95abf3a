/*
 * Holds the discount definitions in memory and serves them as a table of eight columns. Rows come
 * in through load() and update(), while the filter methods change only two sets of ids. The
 * filtered view reads those sets from this model, so each change to them is wrapped in a model
 * reset that makes the view test its rows again.
 */
#include "trade/documents/discountmodel.h"

#include "trade/documents/discountmodelfiltered.h"

DiscountModel *DiscountModel::one = nullptr;

DiscountModel *DiscountModel::instance()
{
    return SyncTable::singleton(one, [](DiscountModel *model) {
        model->load();
        model->followEdits(QStringLiteral("discount"));
    });
}

DiscountModel::DiscountModel(QObject *parent)
    : SyncTableTemplate<Discount>(parent)
{
    setObjectName(QStringLiteral("DiscountModel"));
}

DiscountModel::~DiscountModel()
{
    // The filtered view goes first, while it can still ask this whole model about its rows.
    delete m_filtered;
    // The constructor is public, so a model other than the shared one may be destroyed; that must
    // not clear the shared pointer.
    if (one == this)
        one = nullptr;
}

int DiscountModel::columnCount(const QModelIndex &) const
{
    return 8;
}

QVariant DiscountModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const Discount *discount = at(index.row());
    if (!discount)
        return QVariant();
    // Columns 2 to 6 hand out the stored values unconverted. Column 7 is worked out on each call,
    // so it can change at midnight without any change signal.
    switch (index.column()) {
    case 0: return discount->id();
    case 1: return discount->name();
    case 2: return discount->value(QStringLiteral("percent"));
    case 3: return discount->value(QStringLiteral("amount"));
    case 4: return discount->value(QStringLiteral("edit"));
    case 5: return discount->value(QStringLiteral("type"));
    case 6: return discount->value(QStringLiteral("reference"));
    case 7: return discount->isActive();
    default: return QVariant();
    }
}

void DiscountModel::load()
{
    QList<Discount *> discounts;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM discount"), "Učitavanje popusta...",
                              "Greska ucitavanja popusta iz baze", discounts))
        return;
    setMap(byId(discounts));
}

void DiscountModel::update(QJsonArray array, bool replace)
{
    mergeMap(jsonRecords(array), replace);
}

QSortFilterProxyModel *DiscountModel::filterModel()
{
    if (!m_filtered)
        m_filtered = new DiscountModelFiltered(this);
    return m_filtered;
}

void DiscountModel::clearFilter()
{
    // A reset makes the filtered view judge every row again.
    beginResetModel();
    m_itemFilter.clear();
    m_collectionFilter.clear();
    endResetModel();
}

void DiscountModel::addFilterItem(int id)
{
    // Ids add up until clearFilter(): after 12 and 15, definitions for either item pass. Adding an
    // id twice leaves one entry.
    beginResetModel();
    m_itemFilter.insert(id, id);
    endResetModel();
}

void DiscountModel::addFilterCollection(int id)
{
    beginResetModel();
    m_collectionFilter.insert(id, id);
    endResetModel();
}

Discount *DiscountModel::defaultDiscount()
{
    // NULL bindings and a NULL percent read as 0 and so qualify. A definition with percent 0 and
    // amount 5 can be returned, one with percent 10 cannot.
    for (Record *row : qAsConst(rows)) {
        auto *discount = static_cast<Discount *>(row);
        if (discount->isActive() && discount->itemId() == 0 && discount->collectionId() == 0
            && discount->percent() == 0)
            return discount;
    }
    return nullptr;
}
