/*
 * Turns the fuelling that `T_Loger::takeRecord` left in `current` into a fuel document. The
 * returned outcome steers the logger: only `NotSaved` makes it set its rx index back and ask for
 * the record again.
 */
#include "core/systemclock.h"
#include "petrol/fueldocument.h"
#include "petrol/t_loger.h"
#include "trade/catalogue/itemmodel.h"

#include <QDebug>

// A document that could not be saved leaves nothing behind: the caller asks for the
// record again.
T_Pistolj::Outcome T_Pistolj::UpisiTocenje()
{
    // `takeRecord` zeroes the id before each call, so a record asked for again passes this check;
    // a second call on the same `current` writes no second document.
    if (current.documentId != 0)
        return Written;
    current.nozzleId = id;
    current.end = SystemClock::now();
    current.start = current.end;
    current.recordX = 0;
    current.itemId = itemId;

    const auto *item = static_cast<const Item *>(ItemModel::instance()->map.value(itemId));
    if (!item) {
        qCritical().noquote() << name + QStringLiteral(" Nije pronadjeno gorivo ") + QString::number(itemId);
        return NoItem;
    }
    qInfo().noquote() << name + QStringLiteral(" Tocenje ") + QString::number(current.quantity, 'g', 6) << item->name();
    qDebug().noquote() << name + QStringLiteral(" Total ") + QString::number(current.total, 'g', 6);

    FuelDocument::Written written;
    const QString lineDescription = (display ? display->name : QString()) + QStringLiteral(" P")
        + QString::number(address) + QStringLiteral(" - ") + item->name();
    if (!FuelDocument::write(*item, current.quantity, name + QStringLiteral(" - ") + item->name(), lineDescription,
                             name, &written))
        return NotSaved;
    current.documentId = written.id;
    current.price = written.price;
    // Copied only after id and price are filled in, so a failed save leaves the display's previous
    // fuelling in place.
    if (display)
        display->last = current;
    return Written;
}
