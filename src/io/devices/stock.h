#pragma once

#include "io/devices/valuelogger.h"

#include <QObject>

/// Counts the taken units of a limited place: the spaces of a car park, the places of an
/// access-controlled area. Holds a capacity (0: unlimited), the occupied count, which
/// survives restarts through an inner value logger named after the stock once
/// `loadOccupied()` has run, space reserved for announced arrivals and taken units reserved
/// for announced departures. A pure counter: access points ask `canOccupy`/`canVacate`
/// before they `occupy`/`vacate`; nothing keeps the count inside 0..capacity by itself.
/// Reservations live in memory only. GUI thread.
class Stock : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int capacity READ capacity WRITE setCapacity NOTIFY capacityChanged)
    Q_PROPERTY(int occupied READ occupied WRITE setOccupied NOTIFY occupiedChanged)
    Q_PROPERTY(int reservedSpace READ reservedSpace WRITE setReservedSpace NOTIFY reservedSpaceChanged)
    Q_PROPERTY(int reservedItem READ reservedItem WRITE setReservedItem NOTIFY reservedItemChanged)
    Q_PROPERTY(int vacant READ vacant NOTIFY vacantChanged)
    Q_PROPERTY(int availableSpace READ availableSpace NOTIFY availableSpaceChanged)
    Q_PROPERTY(int availableItem READ availableItem NOTIFY availableItemChanged)
    Q_PROPERTY(int engaged READ engaged NOTIFY engagedChanged)

public:
    Q_INVOKABLE explicit Stock(QObject *parent = nullptr);

signals:
    void capacityChanged(int capacity);
    void occupiedChanged(int occupied);
    void vacantChanged(int vacant);
    void engagedChanged(int engaged);
    void reservedSpaceChanged(int reservedSpace);
    void availableSpaceChanged(int availableSpace);
    void availableItemChanged(int availableItem);
    void reservedItemChanged(int reservedItem);
    void empty();
    void full();
    void endFull();
    void endEmpty();

public slots:
    int capacity() const { return m_capacity; }
    int occupied() const;
    /// capacity - occupied
    int vacant() const { return m_capacity - occupied(); }
    int reservedSpace() const { return m_reservedSpace; }
    /// capacity - occupied - reservedSpace
    int availableSpace() const { return m_capacity - occupied() - m_reservedSpace; }
    /// occupied + reservedSpace
    int engaged() const { return m_capacity - availableSpace(); }
    int reservedItem() const { return m_reservedItem; }
    /// occupied - reservedItem
    int availableItem() const { return occupied() - m_reservedItem; }

    /// A negative capacity is refused. The derived values are signalled only at the next
    /// change of occupied or reservedSpace.
    void setCapacity(int capacity);
    void setOccupied(int occupied);
    void setReservedSpace(int reservedSpace);
    void setReservedItem(int reservedItem);
    /// Names the inner logger after the stock and takes its last recorded count, without
    /// signals.
    void loadOccupied();
    bool canOccupy(int n = 1) const;
    bool canVacate(int n = 1) const;
    void occupy(int n = 1);
    void vacate(int n = 1);
    /// Reserves (n > 0) or releases (n < 0) space for arrivals.
    bool reserveSpace(int n = 1);
    /// Turns n reserved units into occupied ones.
    bool confirmReservedSpace(int n = 1);
    /// Reserves n taken units for departures; refused silently when fewer are taken.
    bool reserveItem(int n = 1);
    /// Turns n reserved items into freed units.
    bool confirmReservedItem(int n = 1);
    bool cancelReservedItem(int count);
    /// Never for an unlimited stock; else when no space is left.
    bool isFull() const;
    bool isEmpty() const;

private:
    int m_capacity = 0;
    int m_reservedSpace = 0;
    int m_reservedItem = 0;
    ValueLogger m_occupied;
};
