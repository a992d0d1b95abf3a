#pragma once

#include "db/record.h"

#include <QAtomicInt>
#include <QFlags>
#include <QList>
#include <QMap>
#include <QMetaType>

class QDebug;
class ItemImage;
class Tax;

/// One row of table "item": an article with its code, names, price with tax, tax, measure,
/// flags and fiscal article number; a row with type_id 0 is a collection of the item tree.
/// Readers never fail (absent fields give 0, "" or the documented default); setters only
/// record pending changes for a later save or merge.
///
/// The three tree lists hold non-owning pointers that only the collection tree fills, for
/// collections and the root; an item of the item model keeps them empty. Records live on
/// the thread of the model that holds them, the GUI thread.
class Item : public Record
{
public:
    /// What a document line of the item must carry; bit n is member n of the MySQL SET.
    enum Flag {
        Stock = 0x01,
        Size = 0x02,
        Color = 0x04,
        Serial = 0x08,
        Expires = 0x10,
        Produced = 0x20,
        Batch = 0x40,
        DOT = 0x80,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    Item();
    ~Item() override;

    /// Counted edits of "code" or "part_number" of an item a model holds, and reloads of
    /// such items: the models' lookup indexes rebuild when it moves.
    static QAtomicInt keyEdits;
    void insert(const QString &key, const QVariant &value) override;
    void loadJsonObject(QJsonObject object) override;
    void loadRecord(QSqlRecord row) override;
    void updateFrom(Record *other) override;

    QString code() const;
    /// The measure, "kom" when empty or null.
    QString measure() const;
    int typeId() const;
    Flags flags() const;
    QString warranty() const;
    QString description() const;
    int discountId() const;
    int statusId() const;
    /// The fiscal name trimmed, else the name.
    QString fiscalName() const;
    QString partNumber() const;
    double price() const;

    /// The item's tax in `TaxModel`, null when the model has none with this tax_id.
    Tax *tax() const;
    /// The fiscal tax group of the item (not the tax row's id), see the implementation for
    /// the fall-backs when the tax is unknown.
    int taxId() const;
    double taxPercent() const;
    double priceTaxFree() const;

    void setFiscalId(int id);
    void setPrice(double price);
    void setTaxId(int id);
    void setDescription(const QString &text);
    void setFlags(Flags flags);
    void setFlag(Flag flag, bool on = true);

    /// The article number of the item at fiscal devices; an item without one gets the next
    /// number of the item model's counter, written at once. 0 when that write fails.
    int fiscalId();

    /// The item's picture: of its image rows the one with the highest sort, the earliest
    /// row among equals; null when it has none.
    ItemImage *image() const;
    /// The local path of `image()`'s file, "" without one.
    QString imagePath() const;

    /// The items of the item model that hold this one as a child in `layer`, by id.
    QMap<int, Item *> parents(const QString &layer) const;
    /// The parents in `layer` and, `depth` levels up, their own ancestors, by id.
    QMap<int, Item *> ancestors(const QString &layer, int depth) const;

    /// The first parent in the collection tree, null when none.
    Item *parent() const;
    /// The position under `parent()`: 0 without a parent, -1 when the parent lacks it.
    int row() const;
    /// The items in this collection and, recursively, in its child collections.
    int itemCount() const;
    /// The parents in the tree, each followed by its own ancestors; duplicates stay.
    QList<Item *> ancestors() const;
    /// The collections that hold the item, each followed by its ancestors.
    QList<Item *> collections() const;
    /// Whether the item or collection lies, directly or through the tree, in collection `id`.
    bool inCollection(int id) const;

    QList<Item *> parentList;
    QList<Item *> childList;
    QList<Item *> itemList;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Item::Flags)
Q_DECLARE_METATYPE(Item *)

QDebug operator<<(QDebug debug, const Item &item);
/// True when `a` is a changed version of the same item `b`: equal ids and a different
/// version or a different value in one of the compared columns.
bool operator>(const Item &a, const Item &b);
