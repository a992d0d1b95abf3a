// A row's JSON form: the object sent to peers, a peer's object taken in as a row (typed by
// the table's columns) and the members of the JSON held in column "property".
#include "db/record.h"

#include "db/record_p.h"

#include <QDebug>
#include <QJsonValue>
#include <QPair>
#include <QVarLengthArray>

using namespace RecordPrivate;

namespace {

// The record's own form of SQL NULL is the invalid QVariant; JSON null arrives as a
// std::nullptr_t variant.
QVariant fromJson(const QVariant &value)
{
    return value.userType() == QMetaType::Nullptr ? QVariant() : value;
}

} // namespace

namespace RecordPrivate {

bool isCharMetaType(int type)
{
    return type == QMetaType::Char || type == QMetaType::SChar || type == QMetaType::UChar;
}

QJsonValue recordColumnJsonValue(const QVariant &v)
{
    const int type = v.userType();
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? QJsonValue(Record::isoDateTime(dt)) : QJsonValue();
    }
    // MySQL's TINYINT arrives as a char; as JSON it would be a one-character text.
    if (isCharMetaType(type))
        return v.toInt();
    return QJsonValue::fromVariant(v);
}

} // namespace RecordPrivate

QJsonObject Record::toJsonObject() const
{
    QJsonObject object;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), recordColumnJsonValue(value(it.key())));
    return object;
}

QByteArray Record::toJson(QJsonDocument::JsonFormat format) const
{
    return QJsonDocument(toJsonObject()).toJson(format);
}

void Record::loadJsonObject(QJsonObject object)
{
    // Both the members and the typed columns are in ascending name order. When every
    // member is a column, the members are taken with the column names the cache holds
    // (their text is shared, not made again per row); any other member sends the whole
    // object down the general path, which keeps the members' order too.
    const TableShape shape = tableShape(table);
    QVarLengthArray<QPair<const ColumnType *, QJsonObject::const_iterator>, 64> found;
    if (object.size() <= shape.columns.size()) {
        for (const ColumnType &column : shape.columns) {
            auto member = object.constFind(QLatin1String(column.latin1));
            if (member != object.constEnd())
                found.append({ &column, member });
        }
    }
    auto typed = [](const QJsonValue &json, int type) {
        const QVariant member = fromJson(json.toVariant());
        // A member that is no column keeps its JSON value: the server sends such keys (a
        // stock lot's "serial" and "price") for the record to carry; they are never
        // written to the table. So does every member of a table the cache does not know.
        if (type == QMetaType::UnknownType || !member.isValid())
            return member;
        return converted(member, type);
    };

    if (found.size() == object.size() && values.isEmpty() && changes.isEmpty()) {
        // A record without fields takes the row at once, as `insert` takes new keys one
        // by one: each member becomes a field with a null stored value and a pending
        // change. A row of every column shares its stored values with all such records.
        if (found.size() == shape.columns.size()) {
            values = shape.nullRow;
        } else {
            for (const auto &entry : qAsConst(found))
                values.insert(values.constEnd(), entry.first->name, QVariant());
        }
        for (const auto &entry : qAsConst(found))
            changes.insert(changes.constEnd(), entry.first->name, typed(entry.second.value(), entry.first->type));
        if (m_saveState == Saved && !found.isEmpty())
            m_saveState = Changed;
        return;
    }
    if (found.size() == object.size()) {
        for (const auto &entry : qAsConst(found))
            insert(entry.first->name, typed(entry.second.value(), entry.first->type));
        return;
    }
    QHash<QString, int> types;
    for (const ColumnType &column : shape.columns)
        types.insert(column.name, column.type);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        insert(it.key(), typed(it.value(), types.value(it.key(), QMetaType::UnknownType)));
}

QVariant Record::jsonProperty(const QString &key, const QVariant &def) const
{
    if (propertyCache.isEmpty()) {
        const QString text = value(QStringLiteral("property")).toString();
        if (!text.isEmpty()) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                qWarning() << table << "property yije JSON";
            else
                propertyCache = document.object();
        }
    }
    auto it = propertyCache.constFind(key);
    return it == propertyCache.constEnd() ? def : it.value().toVariant();
}
