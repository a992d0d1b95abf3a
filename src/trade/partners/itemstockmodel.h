#pragma once

#include "db/synctabletemplate.h"
#include "trade/partners/itemstock.h"

#include <QMultiMap>

/// Stock lots in eleven columns, with an index of the lots by item and three filters
/// (store, item, excluded options). The shared one (`instance()`) holds every lot of every
/// store; the engine, the lot chooser and `itemStock` make others. Lives on the GUI thread;
/// `emitLoading`/`emitSuccess`/`emitError` may be called from any thread.
class ItemStockModel : public SyncTableTemplate<ItemStock>
{
    Q_OBJECT
    Q_PROPERTY(double stockValue READ stockValue NOTIFY valueChanged)
    Q_PROPERTY(int stockId READ stockId WRITE setStockId NOTIFY stockIdChanged)
    Q_PROPERTY(int itemId READ itemId WRITE setItemId NOTIFY itemIdChanged)

public:
    explicit ItemStockModel(QObject *owner = nullptr);

    static ItemStockModel *instance();
    static ItemStockModel *one;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// A new child model sharing this model's lots of `itemId`, the last read first.
    ItemStockModel *itemStock(int itemId);
    /// Quantity times the lot's own price, summed; lots without a price add nothing.
    double stockValue() const;
    int stockId() const { return m_stockId; }
    int itemId() const { return m_itemId; }
    /// Empties the rows and the item index, also when called through the template.
    void clear() override;
    /// Reads `lots` back from the table in one statement, each as `dbSelect` reads one (a
    /// lot no longer stored is left to `dbSelect`, which logs it and marks it new).
    static void reread(const QList<ItemStock *> &lots);

    /// Lots whose options share a bit with it are left out by `load`.
    ItemStock::Options excludeFlag;

signals:
    void valueChanged(double stockValue);
    void loading();
    void success();
    void error();
    void stockIdChanged(int stockId);
    void itemIdChanged(int itemId);

public slots:
    /// Takes the lots over as the rows, the last of the list first.
    void setStockList(QList<ItemStock *> lst);
    void setItemId(int itemId);
    void setStockId(int stockId);
    /// The lots of store `stockId` (0: every store) and of `itemId` (0: every item).
    void load(int stockId);
    /// The lots of `itemId`, one per store.
    void loadRemote(int itemId);
    void update(QJsonArray array, bool replace) override;
    void emitLoading() { emit loading(); }
    void emitSuccess() { emit success(); }
    void emitError() { emit error(); }

private:
    /// Drops index entries whose lots are no rows any more (and may be freed).
    void pruneIndex();

    QMultiMap<int, ItemStock *> m_byItem;
    int m_stockId = 0;
    int m_itemId = 0;
};

Q_DECLARE_METATYPE(QList<ItemStock *>)
