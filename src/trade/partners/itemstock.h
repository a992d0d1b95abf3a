#pragma once

#include "db/record.h"

#include <QDateTime>

class Item;
class Subject;

/// One stock lot (a row of table `item_stock`): the quantity of one item a store holds,
/// told apart from the item's other lots by location, size, colour, batch, dates and the
/// tyre DOT code. A lot pulled from the back-office server comes with the server's id; one a
/// sale books here gets its id from the database (`ItemStockKey`). It may also carry "price"
/// and "serial", which are no columns.
class ItemStock : public Record
{
public:
    enum Option { Withheld = 0x1 };
    Q_DECLARE_FLAGS(Options, Option)

    ItemStock();
    ~ItemStock() override;

    int itemId() const;
    int subjectId() const;
    int locationId() const;
    double quantity() const;
    QString size() const;
    QString color() const;
    QString batch() const;
    QString serial() const;
    QString dot() const;
    QDateTime produced() const;
    QDateTime expires() const;
    Options typeFlag() const;
    /// The lot's own "price" when it carries one (null reads 0), else its item's price.
    double price() const;

    void setItemId(int id);
    void setSubjectId(int id);
    void setLocationId(int id);
    void setQuantity(double quantity);
    void setSize(const QString &size);
    void setColor(const QString &color);
    void setSerial(const QString &serial);
    void setBatch(const QString &batch);
    void setDot(const QString &dot);
    void setProduced(const QDateTime &produced);
    void setExpires(const QDateTime &expires);
    void setTypeFlag(Options options);

    /// Looked up in the shared models at every call; null when not loaded.
    Item *item() const;
    Subject *stock() const;
    Subject *location() const;
    /// Store, item, size, colour, batch, produced and expires joined by "/".
    QString code() const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ItemStock::Options)

QDebug operator<<(QDebug debug, const ItemStock &lot);
/// True for two copies of one lot differing in item, store, location or quantity (to
/// three decimals); false, with a warning, for different lots.
bool operator>(ItemStock a, ItemStock b);
