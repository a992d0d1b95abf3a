/*
 * Counts occupied units against a capacity, where 0 means no limit, and keeps separate
 * reservations for space and for items. The count itself lives in a value logger. occupy and
 * vacate change it through setOccupied, which announces the transitions, without checking limits;
 * the confirm methods first check the reservation, then lower it and move the count.
 */
#include "io/devices/stock.h"

#include <QDebug>

Stock::Stock(QObject *parent)
    : QObject(parent)
    , m_occupied(QString(), QVariant(), true)
{
    // The logger's complaints name the stock they belong to.
    connect(this, &QObject::objectNameChanged, &m_occupied, &QObject::setObjectName);
}

int Stock::occupied() const
{
    return m_occupied.value().toInt();
}

void Stock::setCapacity(int capacity)
{
    if (capacity < 0) {
        qCritical() << objectName() << " Kapacitet ne moze biti negativan broj" << capacity;
        return;
    }
    if (capacity == m_capacity)
        return;
    m_capacity = capacity;
    emit capacityChanged(capacity);
}

void Stock::setOccupied(int occupied)
{
    const int old = this->occupied();
    if (occupied == old)
        return;
    // endFull and endEmpty go out before the new count is stored, so a receiver still reads the
    // old one. With capacity 10, going from 10 to 9 emits endFull; going from 0 to 1 emits
    // endEmpty.
    if (old > 0) {
        if (old == m_capacity && occupied < old)
            emit endFull();
    } else if (occupied != 0) {
        emit endEmpty();
    }
    m_occupied.setValue(occupied);
    emit occupiedChanged(occupied);
    emit engagedChanged(engaged());
    if (m_capacity != 0)
        emit vacantChanged(vacant());
    emit availableSpaceChanged(availableSpace());
    emit availableItemChanged(availableItem());
    // Only an exact landing on the limit is announced: a count driven past it by unchecked
    // occupying is full (isFull) without a second full().
    if (availableSpace() == 0)
        emit full();
    if (availableSpace() == m_capacity)
        emit empty();
}

void Stock::setReservedSpace(int reservedSpace)
{
    if (reservedSpace == m_reservedSpace)
        return;
    m_reservedSpace = reservedSpace;
    emit reservedSpaceChanged(reservedSpace);
    emit engagedChanged(engaged());
    emit availableSpaceChanged(availableSpace());
    // A reservation alone can use up the available space, so both limits are checked here as well
    // as in setOccupied.
    if (availableSpace() == 0)
        emit full();
    if (availableSpace() == m_capacity)
        emit empty();
}

void Stock::setReservedItem(int reservedItem)
{
    if (reservedItem == m_reservedItem)
        return;
    m_reservedItem = reservedItem;
    emit reservedItemChanged(reservedItem);
}

void Stock::loadOccupied()
{
    // The logger takes its name from the object, so the object name must be set before this call.
    m_occupied.setName(objectName());
}

bool Stock::canOccupy(int n) const
{
    return m_capacity == 0 || availableSpace() >= n;
}

bool Stock::canVacate(int n) const
{
    return availableItem() >= n;
}

void Stock::occupy(int n)
{
    // Does not ask canOccupy, so the count can pass the capacity.
    setOccupied(occupied() + n);
}

void Stock::vacate(int n)
{
    setOccupied(occupied() - n);
}

bool Stock::reserveSpace(int n)
{
    if (n == 0)
        return true;
    if (n > 0) {
        if (n <= availableSpace() || m_capacity == 0) {
            setReservedSpace(m_reservedSpace + n);
            return true;
        }
        qWarning() << objectName() << "slobodno " << availableSpace() << "ne moze se rezervisati" << n;
        return false;
    }
    // A negative n cancels: with 3 reserved, -2 leaves 1, while -4 is refused and changes nothing.
    if (-n <= m_reservedSpace) {
        setReservedSpace(m_reservedSpace + n);
        return true;
    }
    qWarning() << objectName() << "rezervisano " << m_reservedSpace << "ne moze se otkazati" << n;
    return false;
}

bool Stock::confirmReservedSpace(int n)
{
    if (m_reservedSpace < n) {
        qWarning() << objectName() << "rezervisano " << m_reservedSpace << "ne moze se potvrditi" << n;
        return false;
    }
    // The reservation is released before the units count as occupied, so receivers called in
    // between find them in neither count rather than in both. The check above ensures that this
    // cancellation succeeds for a positive n.
    reserveSpace(-n);
    occupy(n);
    return true;
}

bool Stock::reserveItem(int n)
{
    // Only units already present can be reserved: with 5 occupied and 3 reserved, 2 more are
    // accepted and 3 are refused, without a log line.
    if (occupied() < m_reservedItem + n)
        return false;
    setReservedItem(m_reservedItem + n);
    return true;
}

// The confirmed departures leave: their reservation goes with them. Lowering it through
// reserveItem(-n) would be refused whenever fewer units remain taken than stay reserved,
// and the reservation would outlive the departure.
bool Stock::confirmReservedItem(int n)
{
    if (m_reservedItem < n) {
        qWarning() << objectName() << "rezervisan " << m_reservedItem << "ne moze se potvrditi" << n;
        return false;
    }
    setReservedItem(m_reservedItem - n);
    vacate(n);
    return true;
}

bool Stock::cancelReservedItem(int count)
{
    if (m_reservedItem < count) {
        qWarning() << objectName() << "rezervisan " << m_reservedItem << "ne moze se otkazati" << count;
        return false;
    }
    // Unlike a confirmation, this leaves the occupied count alone: the units stay.
    setReservedItem(m_reservedItem - count);
    return true;
}

bool Stock::isFull() const
{
    // Without a limit the stock is never full, whatever the count.
    return m_capacity != 0 && availableSpace() <= 0;
}

bool Stock::isEmpty() const
{
    return engaged() == 0;
}
