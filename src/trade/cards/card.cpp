#include "trade/cards/card.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>

namespace {
const QString kSubjectId = QStringLiteral("subject_id");
const QString kVendorId = QStringLiteral("vendor_id");
const QString kCode = QStringLiteral("code");
const QString kType = QStringLiteral("type");
const QString kPin = QStringLiteral("pin");
const QString kValidFrom = QStringLiteral("valid_from");
const QString kValidUntil = QStringLiteral("valid_until");

Subject *subjectWithId(int id)
{
    if (id == 0)
        return nullptr;
    return static_cast<Subject *>(SubjectModel::instance()->map.value(id));
}

QString nameOrUnknown(const Subject *subject)
{
    return subject ? subject->name() : QStringLiteral("?");
}
} // namespace

Card::Card()
{
    table = QStringLiteral("card");
}

Card::~Card() = default;

int Card::subjectId() const
{
    return value(kSubjectId).toInt();
}

int Card::vendorId() const
{
    return value(kVendorId).toInt();
}

QString Card::code() const
{
    return value(kCode).toString();
}

QString Card::type() const
{
    return value(kType).toString();
}

QString Card::pin() const
{
    return value(kPin).toString();
}

QDateTime Card::validFrom() const
{
    return value(kValidFrom).toDateTime();
}

QDateTime Card::validUntil() const
{
    return value(kValidUntil).toDateTime();
}

QString Card::uid() const
{
    return type() + QLatin1Char(':') + code();
}

// Bounds are instants: a window stored under SQLite as text with its offset compares the
// same as one read from MySQL as local time.
bool Card::active() const
{
    const qint64 now = SystemClock::currentMSecsSinceEpoch();
    const QDateTime from = validFrom();
    if (from.isValid() && now < from.toMSecsSinceEpoch())
        return false;
    const QDateTime until = validUntil();
    if (!until.isValid())
        return true;
    return now <= until.toMSecsSinceEpoch();
}

Subject *Card::subject() const
{
    return subjectWithId(subjectId());
}

Subject *Card::vendor() const
{
    return subjectWithId(vendorId());
}

QString Card::subjectName() const
{
    return nameOrUnknown(subject());
}

QString Card::vendorName() const
{
    return nameOrUnknown(vendor());
}

void Card::setCode(const QString &code)
{
    if (code.isEmpty())
        remove(kCode);
    else
        insert(kCode, code);
}

void Card::setType(const QString &type)
{
    if (type.isEmpty())
        remove(kType);
    else
        insert(kType, type);
}

void Card::setValidFrom(const QDateTime &validFrom)
{
    insert(kValidFrom, validFrom);
}

void Card::setValidUntil(const QDateTime &validUntil)
{
    insert(kValidUntil, validUntil);
}

void Card::setSubjectId(int subjectId)
{
    insert(kSubjectId, subjectId != 0 ? QVariant(subjectId) : QVariant());
}

void Card::setVendorId(int vendorId)
{
    insert(kVendorId, vendorId != 0 ? QVariant(vendorId) : QVariant());
}

// The rows are counted as they are read: the SQLite driver cannot tell a result's size, and
// relying on it would make every lookup there fail.
bool Card::dbFind(const QString &code, const QString &type)
{
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE code = ? AND type = ?"));
    query.addBindValue(code);
    query.addBindValue(type);
    if (!query.exec()) {
        qCritical() << table << code << query.lastQuery() << query.lastError().text();
        return false;
    }
    QSqlRecord row;
    int count = 0;
    while (query.next()) {
        if (count == 0)
            row = query.record();
        ++count;
    }
    if (count != 1) {
        qCritical() << table << "Pronadjeno kartica " << count << code;
        return false;
    }
    loadRecord(row);
    return true;
}

bool operator>(Card a, Card b)
{
    if (a.id() != b.id())
        return false;
    if (a.version() != b.version())
        return true;
    return a.name() != b.name() || a.code() != b.code() || a.type() != b.type() || a.validFrom() != b.validFrom()
           || a.validUntil() != b.validUntil() || a.pin() != b.pin() || a.subjectId() != b.subjectId();
}
