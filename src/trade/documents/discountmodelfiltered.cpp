/*
 * Decides row by row which definitions the view shows, using the clock and the id sets kept in the
 * source model. It has no trigger of its own for a changed filter or a new day; rows are judged
 * again when the source model resets.
 */
#include "trade/documents/discountmodelfiltered.h"

#include "core/systemclock.h"
#include "trade/documents/discountmodel.h"

DiscountModelFiltered::DiscountModelFiltered(DiscountModel *model)
    : QSortFilterProxyModel(model)
    , m_model(model)
{
    setSourceModel(model);
}

bool DiscountModelFiltered::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const Discount *discount = m_model->at(sourceRow);
    if (!discount)
        return false;
    // The dates come first because the bound cases below return without asking isActive().
    const QDate today = SystemClock::now().date();
    const QDate from = discount->validFrom();
    if (from.isValid() && today < from)
        return false;
    const QDate until = discount->validUntil();
    if (until.isValid() && today > until)
        return false;
    // A bound definition is offered for its item or collection whatever its type; an
    // item binding decides alone.
    if (const int item = discount->itemId())
        return m_model->itemFilter().contains(item);
    // Reached only without an item binding: a definition bound to item 7 and collection 3 is
    // refused when the filter holds just collection 3.
    if (const int collection = discount->collectionId())
        return m_model->collectionFilter().contains(collection);
    return discount->isActive();
}
