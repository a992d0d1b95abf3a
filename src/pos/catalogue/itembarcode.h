#pragma once

#include "db/record.h"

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
};

QDebug operator<<(QDebug debug, const ItemBarcode &barcode);
