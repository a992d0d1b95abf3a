#include "access/control/presence.h"

#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

namespace {
Subject *subjectOf(const Record *document, const char *key)
{
    const QVariant id = document->value(QLatin1String(key));
    if (id.isNull() || id.toInt() == 0)
        return nullptr;
    return static_cast<Subject *>(SubjectModel::instance()->map.value(id.toInt()));
}

QString nameOf(const Subject *subject) { return subject ? subject->name() : QString(); }
QString codeOf(const Subject *subject) { return subject ? subject->code() : QString(); }
} // namespace

Presence::Presence(QObject *parent)
    : Document(parent)
{
}

void Presence::loadJsonObject(QJsonObject object)
{
    Document::loadJsonObject(object);
    for (const char *key : { "driver_id", "vehicle_id", "trailer_id" }) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isDouble())
            insert(QLatin1String(key), value.toInt());
    }
}

Subject *Presence::driver(const Record *document) { return subjectOf(document, "driver_id"); }
Subject *Presence::vehicle(const Record *document) { return subjectOf(document, "vehicle_id"); }
Subject *Presence::trailer(const Record *document) { return subjectOf(document, "trailer_id"); }
QString Presence::vehicleCode(const Record *document) { return codeOf(vehicle(document)); }

QString Presence::driverName() const { return nameOf(driver()); }
QString Presence::trailerCode() const { return codeOf(trailer()); }
QString Presence::vehicleName() const { return nameOf(vehicle()); }
QString Presence::trailerName() const { return nameOf(trailer()); }
