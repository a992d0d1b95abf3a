/*
 * Wraps one stock record in typed getters and setters, follows its ids to the loaded item and
 * subjects, and tells whether two copies of a lot differ. The accessors keep no state of their
 * own: each reads or inserts the record's value under its column name. price() and code() are put
 * together from these getters, and the lookups go to the shared models by id.
 */
#include "itemstock.h"

#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>

ItemStock::ItemStock()
{
    table = QStringLiteral("item_stock");
}

ItemStock::~ItemStock() = default;

int ItemStock::itemId() const { return value(QStringLiteral("item_id")).toInt(); }
int ItemStock::subjectId() const { return value(QStringLiteral("subject_id")).toInt(); }
int ItemStock::locationId() const { return value(QStringLiteral("location_id")).toInt(); }
double ItemStock::quantity() const { return value(QStringLiteral("quantity")).toDouble(); }
QString ItemStock::size() const { return value(QStringLiteral("size")).toString(); }
QString ItemStock::color() const { return value(QStringLiteral("color")).toString(); }
QString ItemStock::batch() const { return value(QStringLiteral("batch")).toString(); }
QString ItemStock::serial() const { return value(QStringLiteral("serial")).toString(); }
QString ItemStock::dot() const { return value(QStringLiteral("dot")).toString(); }
QDateTime ItemStock::produced() const { return value(QStringLiteral("produced")).toDateTime(); }
QDateTime ItemStock::expires() const { return value(QStringLiteral("expires")).toDateTime(); }

ItemStock::Options ItemStock::typeFlag() const
{
    // Bits without a name in Option survive the round trip through setTypeFlag, since the whole
    // integer is taken over.
    return Options(value(QStringLiteral("type_flag")).toInt());
}

double ItemStock::price() const
{
    // The test is for presence, not for a value above zero: a lot carrying a price of 0 costs 0
    // and does not fall back to its item's price.
    if (contains(QStringLiteral("price")))
        return value(QStringLiteral("price")).toDouble();
    const Item *lotItem = item();
    return lotItem ? lotItem->price() : 0.0;
}

void ItemStock::setItemId(int id) { insert(QStringLiteral("item_id"), id); }
void ItemStock::setSubjectId(int id) { insert(QStringLiteral("subject_id"), id); }
void ItemStock::setLocationId(int id) { insert(QStringLiteral("location_id"), id); }
void ItemStock::setQuantity(double quantity) { insert(QStringLiteral("quantity"), quantity); }
void ItemStock::setSize(const QString &size) { insert(QStringLiteral("size"), size); }
void ItemStock::setColor(const QString &color) { insert(QStringLiteral("color"), color); }
void ItemStock::setSerial(const QString &serial) { insert(QStringLiteral("serial"), serial); }
void ItemStock::setBatch(const QString &batch) { insert(QStringLiteral("batch"), batch); }
void ItemStock::setDot(const QString &dot) { insert(QStringLiteral("dot"), dot); }
void ItemStock::setProduced(const QDateTime &produced) { insert(QStringLiteral("produced"), produced); }
void ItemStock::setExpires(const QDateTime &expires) { insert(QStringLiteral("expires"), expires); }
void ItemStock::setTypeFlag(Options options) { insert(QStringLiteral("type_flag"), int(options)); }

Item *ItemStock::item() const
{
    const int id = itemId();
    // Id 0 means no item, and an id missing from the map gives null as well, so callers have to
    // test the result. The cast is unchecked and relies on the model holding Item records only.
    return id == 0 ? nullptr : static_cast<Item *>(ItemModel::instance()->map.value(id));
}

Subject *ItemStock::stock() const
{
    const int id = subjectId();
    return id == 0 ? nullptr : static_cast<Subject *>(SubjectModel::instance()->map.value(id));
}

Subject *ItemStock::location() const
{
    const int id = locationId();
    return id == 0 ? nullptr : static_cast<Subject *>(SubjectModel::instance()->map.value(id));
}

QString ItemStock::code() const
{
    auto text = [](const QDateTime &dt) { return dt.isValid() ? dt.toString(Qt::TextDate) : QString(); };
    // Empty parts keep their slash, so each part stays at its place: store 3, item 17, size M,
    // colour red, batch B1 and no dates give "3/17/M/red/B1//". Location, serial and DOT are left
    // out, so lots differing only in those share a code.
    return QStringList{ QString::number(subjectId()), QString::number(itemId()), size(), color(), batch(),
                        text(produced()), text(expires()) }
        .join(QLatin1Char('/'));
}

QDebug operator<<(QDebug debug, const ItemStock &lot)
{
    debug.nospace() << "Stanje zaliha: " << lot.id() << " - " << lot.name();
    return debug;
}

// This is a test for change, not an ordering: a > b and b > a can both be true, so it must not be
// used for sorting. Quantities 1.2341 and 1.2349 both truncate to 1234 and count as equal, while
// 1.2361 gives 1236 and counts as changed.
bool operator>(ItemStock a, ItemStock b)
{
    if (a.id() != b.id()) {
        qWarning() << "Poredjenje zapisa koji imaju razlicit ID";
        return false;
    }
    if (a.itemId() != b.itemId() || a.subjectId() != b.subjectId() || a.locationId() != b.locationId())
        return true;
    // Quantities count to three decimals, truncated.
    return qint64(a.quantity() * 1000.0) != qint64(b.quantity() * 1000.0);
}
