#include "pos/catalogue/itembarcode.h"

#include <QDebug>

ItemBarcode::ItemBarcode()
{
    table = QStringLiteral("item_barcode");
}

ItemBarcode::~ItemBarcode() = default;

QString ItemBarcode::name() const
{
    const QString key = QStringLiteral("barcode");
    return contains(key) ? value(key).toString() : Record::name();
}

QDebug operator<<(QDebug debug, const ItemBarcode &barcode)
{
    debug << "ArtikalBarkod: " << barcode.value(QStringLiteral("item_id")) << " - "
          << barcode.value(QStringLiteral("barcode"));
    return debug;
}
