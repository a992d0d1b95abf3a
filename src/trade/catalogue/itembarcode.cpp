/*
 * Holds one barcode row and raises a counter shared by such records when a change may leave a
 * lookup index out of date. The four overrides that change fields count first and then hand over
 * to `Record`; an index that compares the count rebuilds at its next search.
 */
#include "trade/catalogue/itembarcode.h"

#include <QDebug>

ItemBarcode::ItemBarcode()
{
    table = QStringLiteral("item_barcode");
}

ItemBarcode::~ItemBarcode() = default;

QAtomicInt ItemBarcode::keyEdits;

// A record no model holds yet has no observer: its loading moves no index.
void ItemBarcode::insert(const QString &key, const QVariant &value)
{
    if (observerCount() > 0 && key == QLatin1String("barcode"))
        keyEdits.ref();
    Record::insert(key, value);
}

void ItemBarcode::loadJsonObject(QJsonObject object)
{
    // A reload can bring a new barcode along with the other fields, so it counts without checking
    // for one.
    if (observerCount() > 0)
        keyEdits.ref();
    Record::loadJsonObject(object);
}

void ItemBarcode::loadRecord(QSqlRecord row)
{
    if (observerCount() > 0)
        keyEdits.ref();
    Record::loadRecord(row);
}

void ItemBarcode::updateFrom(Record *other)
{
    if (observerCount() > 0)
        keyEdits.ref();
    Record::updateFrom(other);
}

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
