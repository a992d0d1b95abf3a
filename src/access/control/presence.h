#pragma once

#include "trade/documents/document.h"

class Subject;

/// A presence document: one stay of a holder (a person, or a vehicle with its driver and
/// trailer) inside the site, from the first granted entry to the exit. Adds accessors for
/// the optional `driver_id`, `vehicle_id` and `trailer_id` values; they read only the
/// document's values, so they answer alike for any document of a presence model. Owned
/// like any document; GUI thread.
class Presence : public Document
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit Presence(QObject *parent = nullptr);

    /// The document's JSON, keeping the driver, vehicle and trailer even where table
    /// "document" has no columns for them.
    void loadJsonObject(QJsonObject object) override;

    /// Looked up in the subject model; null when the value is absent or names no subject.
    static Subject *driver(const Record *document);
    static Subject *vehicle(const Record *document);
    static Subject *trailer(const Record *document);
    static QString vehicleCode(const Record *document);

    Subject *driver() const { return driver(this); }
    Subject *vehicle() const { return vehicle(this); }
    Subject *trailer() const { return trailer(this); }
    QString driverName() const;
    QString vehicleCode() const { return vehicleCode(this); }
    QString trailerCode() const;
    QString vehicleName() const;
    QString trailerName() const;
};
