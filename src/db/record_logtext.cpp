// A row as the log shows it: its compact JSON text, written straight from the columns, and
// `operator<<` for QDebug.
// Every line the record layer writes about a row shows it through these, so a column named
// like a secret (password hashes, tokens, a card's PIN) never reaches the log in clear.
#include "db/record.h"

#include "db/jsontextwriter.h"
#include "db/record_p.h"

#include "core/secretproperty.h"

#include <QDebug>
#include <QHash>
#include <QJsonValue>

using namespace RecordPrivate;

namespace {
bool isSecretColumn(const QString &column)
{
    // Tables have few column names and every logged row asks for each of them: the answer
    // is kept per thread, so no lock is needed.
    thread_local QHash<QString, bool> known;
    auto it = known.constFind(column);
    if (it == known.constEnd()) {
        // Rows read from peers may bring names of their own: the list stays small.
        if (known.size() >= 4096)
            known.clear();
        it = known.insert(column, column == QLatin1String("pin") || SecretProperty::isSecret(column));
    }
    return it.value();
}

bool isMaskedJsonValue(const QString &column, const QJsonValue &value)
{
    return isSecretColumn(column) && !value.toVariant().toString().isEmpty();
}

// Names whose order in a QMap is surely the order QJsonObject keeps (no surrogate pairs).
bool isPlainJsonName(const QString &name)
{
    for (QChar c : name) {
        if (c.unicode() >= 0xd800)
            return false;
    }
    return true;
}

// What a row's log line needs of a column name, made once per thread: the name written as a
// JSON member name with its colon, whether it is a secret, and whether it is a plain name.
struct LoggedColumnName
{
    QString member;
    bool secret = false;
    bool plain = true;
};

// The entry stays valid until the thread's next call.
const LoggedColumnName &loggedColumnName(const QString &column)
{
    // Rows of one kind mostly share their names' very text: a name met lately is found by
    // where its text lies, without hashing it. The slot holds the name, so the text it
    // points at cannot change or go while the slot keeps it.
    struct Recent
    {
        QString name;
        LoggedColumnName entry;
    };
    thread_local Recent recent[64];
    Recent &slot = recent[(quintptr(column.constData()) >> 4) % 64];
    if (!slot.entry.member.isEmpty() && slot.name.constData() == column.constData()
        && slot.name.size() == column.size())
        return slot.entry;
    thread_local QHash<QString, LoggedColumnName> known;
    auto it = known.constFind(column);
    if (it == known.constEnd()) {
        // Rows read from peers may bring names of their own: the list stays small.
        if (known.size() >= 4096)
            known.clear();
        LoggedColumnName name;
        JsonTextWriter::appendString(name.member, column);
        name.member += QLatin1Char(':');
        name.secret = isSecretColumn(column);
        name.plain = isPlainJsonName(column);
        it = known.insert(column, name);
    }
    slot.name = column;
    slot.entry = it.value();
    return slot.entry;
}

void appendRecordColumnJson(QString &out, const QVariant &v)
{
    const int type = v.userType();
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        if (dt.isValid())
            JsonTextWriter::appendString(out, Record::isoDateTime(dt));
        else
            out += QLatin1String("null");
    } else if (isCharMetaType(type)) {
        JsonTextWriter::appendDouble(out, v.toInt());
    } else if (!JsonTextWriter::appendVariant(out, v)) {
        JsonTextWriter::appendValue(out, recordColumnJsonValue(v));
    }
}
} // namespace

namespace RecordPrivate {

QString loggable(const Record &record)
{
    return record.jsonText(true);
}

QMap<QString, QVariant> loggable(QMap<QString, QVariant> columns)
{
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        if (isSecretColumn(it.key()) && !it.value().toString().isEmpty())
            it.value() = SecretProperty::mask;
    }
    return columns;
}

} // namespace RecordPrivate

QString Record::jsonTextOf(QJsonObject object, bool maskSecrets)
{
    if (maskSecrets) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (isMaskedJsonValue(it.key(), it.value()))
                it.value() = SecretProperty::mask;
        }
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString Record::jsonText(bool maskSecrets) const
{
    return columnsJsonText(maskSecrets);
}

QString Record::columnsJsonText(bool maskSecrets, const QMap<QString, QString> &extra) const
{
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) {
        if (!isPlainJsonName(it.key()) || (maskSecrets && isSecretColumn(it.key())))
            return jsonTextOf(toJsonObject(), maskSecrets);
    }
    QString out;
    out.reserve(32 + 24 * (values.size() + extra.size()));
    out += QLatin1Char('{');
    auto name = [&out](const QString &key) {
        if (out.size() > 1)
            out += QLatin1Char(',');
        JsonTextWriter::appendString(out, key);
        out += QLatin1Char(':');
    };
    auto more = extra.constBegin();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString &key = it.key();
        const LoggedColumnName &column = loggedColumnName(key);
        if (!column.plain)
            return jsonTextOf(toJsonObject(), maskSecrets);
        for (; more != extra.constEnd() && more.key() < key; ++more) {
            name(more.key());
            out += more.value();
        }
        if (out.size() > 1)
            out += QLatin1Char(',');
        out += column.member;
        // A member the class adds under a column's name takes the column's place.
        if (more != extra.constEnd() && more.key() == key) {
            out += more.value();
            ++more;
            continue;
        }
        // A row just written has no pending changes left: no need to look for one.
        const auto change = changes.isEmpty() ? changes.constEnd() : changes.constFind(key);
        const QVariant &v = change != changes.constEnd() ? change.value() : it.value();
        if (maskSecrets && column.secret) {
            const QJsonValue shown = recordColumnJsonValue(v);
            if (isMaskedJsonValue(key, shown))
                JsonTextWriter::appendString(out, SecretProperty::mask);
            else
                JsonTextWriter::appendValue(out, shown);
            continue;
        }
        appendRecordColumnJson(out, v);
    }
    for (; more != extra.constEnd(); ++more) {
        name(more.key());
        out += more.value();
    }
    out += QLatin1Char('}');
    return out;
}

QDebug operator<<(QDebug debug, const Record &record)
{
    debug.noquote() << loggable(record);
    return debug;
}
