#pragma once

#include "db/record.h"

#include <QAtomicInt>

class QDebug;

/// One barcode of an item (table "item_barcode"): the scanned text, the item it denotes
/// and how many units one scan stands for. Belongs to `ItemBarcodeModel` once added there.
class ItemBarcode : public Record
{
public:
    ItemBarcode();
    ~ItemBarcode() override;

    /// The barcode, untrimmed, when the record has one; else the plain name.
    QString name() const override;

    /// Counted edits of "barcode" of a record a model holds, and reloads of such records:
    /// the models' lookup indexes rebuild when it moves.
    static QAtomicInt keyEdits;
    void insert(const QString &key, const QVariant &value) override;
    void loadJsonObject(QJsonObject object) override;
    void loadRecord(QSqlRecord row) override;
    void updateFrom(Record *other) override;
};

QDebug operator<<(QDebug debug, const ItemBarcode &barcode);
