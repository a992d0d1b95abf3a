#include "db/record.h"

#include "db/record_p.h"

using namespace RecordPrivate;

namespace {

// True when every key of `inner` is a key of `outer`; one walk over both sorted maps.
bool keysWithin(const QMap<QString, QVariant> &inner, const QMap<QString, QVariant> &outer)
{
    auto it = outer.constBegin();
    for (auto key = inner.keyBegin(); key != inner.keyEnd(); ++key) {
        int order = -1;
        while (it != outer.constEnd() && (order = compareKeys(it.key(), *key)) < 0)
            ++it;
        if (order != 0)
            return false;
    }
    return true;
}

// QVariant equality, with whole numbers of different integer types compared directly:
// a driver gives 64-bit integers where the column type says int.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const int ta = a.userType();
    const int tb = b.userType();
    if (ta != tb && (ta == QMetaType::Int || ta == QMetaType::LongLong)
        && (tb == QMetaType::Int || tb == QMetaType::LongLong))
        return a.toLongLong() == b.toLongLong();
    return a == b;
}

// The current values of a record's fields met in ascending key order: the pending change
// when there is one, else the stored value. Keys must be asked for in ascending order.
class ValueCursor
{
public:
    explicit ValueCursor(const QMap<QString, QVariant> &changes)
        : m_it(changes.constBegin())
        , m_end(changes.constEnd())
    {
    }
    const QVariant &value(const QString &key, const QVariant &stored)
    {
        int order = -1;
        while (m_it != m_end && (order = compareKeys(m_it.key(), key)) < 0)
            ++m_it;
        return order == 0 ? m_it.value() : stored;
    }

private:
    QMap<QString, QVariant>::const_iterator m_it;
    QMap<QString, QVariant>::const_iterator m_end;
};

} // namespace

namespace RecordPrivate {

// A value converted to a column type; no type (0) leaves nothing to compare.
QVariant converted(QVariant value, int type)
{
    if (type == QMetaType::UnknownType)
        return QVariant();
    // MySQL reports TINYINT columns as chars; a char bound to a statement goes as a
    // one-character text, which the server refuses for an integer column.
    if (type == QMetaType::Char || type == QMetaType::SChar || type == QMetaType::UChar)
        type = QMetaType::Int;
    value.convert(type);
    return value;
}

} // namespace RecordPrivate

Record::Record() = default;

Record::~Record() = default;

bool Record::isModified()
{
    return !changes.isEmpty();
}

QVariant Record::value(const QString &key, const QVariant &def) const
{
    auto change = changes.constFind(key);
    if (change != changes.constEnd())
        return change.value();
    auto stored = values.constFind(key);
    if (stored != values.constEnd())
        return stored.value();
    return def;
}

void Record::insert(const QString &key, const QVariant &value)
{
    auto stored = values.constFind(key);
    if (stored != values.constEnd()) {
        // Setting a field back to its stored value cancels the pending change (looked up
        // first: removing detaches a map shared with a snapshot even when the key is absent).
        if (stored.value() == value) {
            if (changes.contains(key))
                changes.remove(key);
        } else
            changes.insert(key, value);
        return;
    }
    values.insert(key, QVariant());
    changes.insert(key, value);
    if (m_saveState == Saved)
        m_saveState = Changed;
}

int Record::remove(const QString &key)
{
    changes.remove(key);
    return values.remove(key);
}

void Record::revert()
{
    changes.clear();
}

void Record::setError(const QString &key, const QVariant &error)
{
    if (error.isNull())
        errors.remove(key);
    else
        errors.insert(key, error);
}

QVariant Record::error(QString key) const
{
    return errors.value(key);
}

void Record::validate()
{
}

bool Record::isValid()
{
    validate();
    return errors.isEmpty();
}

bool Record::readOnly() const
{
    return m_readOnly;
}

int Record::id() const
{
    return value(QStringLiteral("id")).toInt();
}

int Record::version() const
{
    return value(QStringLiteral("version")).toInt();
}

QString Record::name() const
{
    return value(QStringLiteral("name")).toString().trimmed();
}

void Record::setId(int id)
{
    if (id != 0)
        insert(QStringLiteral("id"), id);
    else
        remove(QStringLiteral("id"));
}

void Record::setVersion(int version)
{
    if (version != 0)
        insert(QStringLiteral("version"), version);
    else
        remove(QStringLiteral("version"));
}

void Record::setName(QString name)
{
    if (!name.isEmpty())
        insert(QStringLiteral("name"), name);
    else
        remove(QStringLiteral("name"));
}

void Record::setStatus(QString status)
{
    if (!status.isEmpty())
        insert(QStringLiteral("status"), status);
    else
        remove(QStringLiteral("status"));
}

void Record::setActive(int active)
{
    insert(QStringLiteral("active"), active);
}

QVariant Record::property(QString) const
{
    return QVariant();
}

void Record::setProperty(QString, QVariant)
{
}

QString Record::isoDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    // A local time written with Qt::ISODate carries no offset; fixing the offset on it
    // makes the text say which moment it is wherever it is read.
    if (dateTime.timeSpec() == Qt::UTC)
        return dateTime.toString(Qt::ISODate);
    return dateTime.toOffsetFromUtc(dateTime.offsetFromUtc()).toString(Qt::ISODate);
}

bool Record::checkUpdate(Record *other)
{
    if (!other || table != other->table || id() != other->id())
        return false;
    const QString version = QStringLiteral("version");
    if (values.contains(version) && value(version).toInt() < other->value(version).toInt())
        return true;
    // Stored keys of both records in ascending order: one walk pairs the common ones.
    ValueCursor mineNow(changes);
    ValueCursor theirsNow(other->changes);
    auto mine = values.constBegin();
    for (auto it = other->values.constBegin(); it != other->values.constEnd(); ++it) {
        const QString &key = it.key();
        int order = -1;
        while (mine != values.constEnd() && (order = compareKeys(mine.key(), key)) < 0)
            ++mine;
        if (mine == values.constEnd())
            break;
        if (order != 0)
            continue;
        const QVariant &a = mineNow.value(key, mine.value());
        const QVariant &b = theirsNow.value(key, it.value());
        if ((a.isNull() && b.isNull()) || sameValue(a, b) || (!a.isValid() && !b.isValid()))
            continue;
        const int type = fieldMetaType(table, key);
        const QVariant ca = converted(a, type);
        const QVariant cb = converted(b, type);
        if (ca != cb && (ca.isValid() || cb.isValid()))
            return true;
    }
    return false;
}

void Record::updateFrom(Record *other)
{
    if (!other || other == this)
        return;
    // Every stored value of `other` replaces this record's. When this record holds no key
    // that `other` lacks, that is `other`'s map itself, shared rather than copied.
    if (keysWithin(values, other->values)) {
        values = other->values;
    } else {
        for (auto it = other->values.constBegin(); it != other->values.constEnd(); ++it)
            values.insert(it.key(), it.value());
    }
    for (auto it = other->changes.constBegin(); it != other->changes.constEnd(); ++it) {
        if (other->values.contains(it.key()))
            changes.insert(it.key(), it.value());
    }
}

void Record::addMissingFields(Record *other)
{
    if (!other)
        return;
    for (auto it = other->values.constBegin(); it != other->values.constEnd(); ++it) {
        if (!values.contains(it.key()))
            insert(it.key(), other->value(it.key()));
    }
}
