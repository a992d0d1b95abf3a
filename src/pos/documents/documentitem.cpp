#include "pos/documents/documentitem.h"

DocumentItem::DocumentItem()
{
    table = QStringLiteral("document_item");
}

DocumentItem::~DocumentItem() = default;

// The catalogue item's name takes over for an empty description once lines know their
// item; until then an empty description reads as empty.
QString DocumentItem::description() const
{
    return value(QStringLiteral("description")).toString();
}

void DocumentItem::setDescription(const QString &description)
{
    insert(QStringLiteral("description"), description);
}

double DocumentItem::price() const
{
    return value(QStringLiteral("price")).toDouble();
}

void DocumentItem::setPrice(double price)
{
    insert(QStringLiteral("price"), price);
}

double DocumentItem::total() const
{
    return value(QStringLiteral("total")).toDouble();
}
