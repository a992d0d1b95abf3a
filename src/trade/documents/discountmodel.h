#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/discount.h"

#include <QMap>

class QSortFilterProxyModel;
class DiscountModelFiltered;

/// Every discount definition of table `discount`, in id order, loaded once and afterwards
/// changed only by the server's merge, with the filtered view the discount dialog lists:
/// the definitions usable today for the items and collections the caller put in the
/// filter. One per process (`instance()`), on the GUI thread; a merge called from another
/// thread runs on the model's thread while the caller waits. Lookups hand out the model's own
/// records, which callers must not delete.
class DiscountModel : public SyncTableTemplate<Discount>
{
    Q_OBJECT

public:
    static DiscountModel *instance();
    explicit DiscountModel(QObject *parent = nullptr);
    ~DiscountModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// Reads the whole table; a failed query leaves the model as it was.
    void load();

    /// The ids the filtered view offers item-bound definitions for (id to the same id).
    const QMap<int, int> &itemFilter() const { return m_itemFilter; }
    /// The same, for collection-bound definitions.
    const QMap<int, int> &collectionFilter() const { return m_collectionFilter; }

    static DiscountModel *one;

public slots:
    /// Merges the server's rows; `replace` deletes the definitions `array` lacks.
    void update(QJsonArray array, bool replace) override;
    /// The filtered view, made on the first call and shared by every caller.
    QSortFilterProxyModel *filterModel();
    void clearFilter();
    void addFilterItem(int id);
    void addFilterCollection(int id);
    /// The first active definition bound to nothing with no percent (an amount is
    /// allowed); null when there is none.
    Discount *defaultDiscount();

private:
    QMap<int, int> m_itemFilter;
    QMap<int, int> m_collectionFilter;
    DiscountModelFiltered *m_filtered = nullptr;
};
