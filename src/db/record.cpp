#include "db/record.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "db/jsontextwriter.h"

#include "core/secretproperty.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QReadWriteLock>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlResult>
#include <QStringBuilder>
#include <QVarLengthArray>
#include <QVector>

#include <functional>
#include <memory>

namespace {

struct ColumnType
{
    QString name;
    // The name as Latin-1: a JSON object finds such a key without converting its own.
    QByteArray latin1;
    int type;
};

// What reading server rows needs of a table, made once from its column types: the typed
// columns in ascending name order, and the stored values of a record that has taken a
// row with every one of them as new fields (each one null), shared by all such records.
struct TableShape
{
    QVector<ColumnType> columns;
    QMap<QString, QVariant> nullRow;
};

// The schema cache. Other threads normally only read it, but `fields` and
// `fieldMetaType` fill in a table the cache lacks from whatever thread meets it, so every
// access takes the lock and every entry is built whole before it is stored.
struct SchemaCache
{
    QReadWriteLock lock;
    QHash<QString, QStringList> columns;
    // The table's own columns with their types, for telling a row's columns from its other
    // fields and typing them with one look-up each.
    QHash<QString, QHash<QString, int>> columnTypes;
    QHash<QString, QHash<QString, int>> types;
    // Made when first asked for and dropped whenever the table's types change.
    QHash<QString, TableShape> shapes;
};

SchemaCache &schema()
{
    static SchemaCache cache;
    return cache;
}

// The shape of `table`; without columns for a table the cache does not know.
TableShape tableShape(const QString &table)
{
    SchemaCache &cache = schema();
    {
        QReadLocker locker(&cache.lock);
        auto it = cache.shapes.constFind(table);
        if (it != cache.shapes.constEnd())
            return it.value();
    }
    QWriteLocker locker(&cache.lock);
    const QHash<QString, int> types = cache.types.value(table);
    TableShape shape;
    shape.columns.reserve(types.size());
    for (auto it = types.constBegin(); it != types.constEnd(); ++it)
        shape.columns.append({ it.key(), it.key().toLatin1(), it.value() });
    std::sort(shape.columns.begin(), shape.columns.end(),
              [](const ColumnType &a, const ColumnType &b) { return a.name < b.name; });
    for (const ColumnType &column : qAsConst(shape.columns))
        shape.nullRow.insert(shape.nullRow.constEnd(), column.name, QVariant());
    cache.shapes.insert(table, shape);
    return shape;
}

// What writing a row needs of its table, taken under one lock: its columns with their
// types. A table the cache lacks is read first.
QHash<QString, int> tableColumns(const QString &table)
{
    SchemaCache &cache = schema();
    {
        QReadLocker locker(&cache.lock);
        auto it = cache.columnTypes.constFind(table);
        if (it != cache.columnTypes.constEnd())
            return it.value();
    }
    Record::loadTableInfo(table);
    QReadLocker locker(&cache.lock);
    return cache.columnTypes.value(table);
}

// QString's ordering of two field names, at once for two copies of one name: the names of
// records read alike mostly share their text.
inline int compareKeys(const QString &a, const QString &b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return 0;
    return QString::compare(a, b);
}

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

QSqlDatabase connection()
{
    return Baza::instance()->threadConnection();
}

bool debugEnabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

// The name a table goes by in the log lines of saved rows.
QString tableLabel(const QString &table)
{
    return Baza::trTableName(table);
}

// A debug line made whole is handed to the message handler as qDebug() hands over what was
// streamed into it, without the text stream a QDebug sets up for every line.
#define RECORD_DEBUG_LINE(line)                                                                              \
    qt_message_output(QtDebugMsg,                                                                           \
                      QMessageLogContext(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, "default"), \
                      line)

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

// The record's own form of SQL NULL is the invalid QVariant; JSON null arrives as a
// std::nullptr_t variant.
QVariant fromJson(const QVariant &value)
{
    return value.userType() == QMetaType::Nullptr ? QVariant() : value;
}

// The statements a thread wrote with lately, kept so that records saved one after another
// do not each prepare their statement again (a round trip to a MySQL server, a schema
// check under SQLite). A statement is reused only on the connection it was prepared on,
// while the driver still holds it and within a short time of its last success. A MySQL
// connection that was closed and opened again, or that the client library reconnected,
// keeps its handle but has lost its server-side statements: such a statement fails when
// the driver resets it, before anything runs, and is then prepared afresh and run once
// more. Any other failure drops the connection's statements and is the caller's.
class StatementCache
{
public:
    using Bind = std::function<void(SqlQuery &)>;

    /// Runs `sql` with the values `bind` gives it; the statement stays valid until the
    /// thread's next write.
    /// `key` names the statement that `sql` makes, for the connection; the text is only
    /// made when the statement is prepared.
    static std::shared_ptr<SqlQuery> run(const QSqlDatabase &db, const QString &key,
                                         const std::function<QString()> &sql, const Bind &bind, bool *ok)
    {
        StatementCache &cache = instance();
        std::shared_ptr<Statement> statement = cache.reusable(key, db);
        const bool reused = statement != nullptr;
        if (!reused)
            statement = cache.prepare(key, db, sql);
        bind(statement->query);
        *ok = statement->query.exec();
        if (!*ok && reused && failedBeforeRunning(statement->query)) {
            statement = cache.prepare(key, db, sql);
            bind(statement->query);
            *ok = statement->query.exec();
        }
        if (*ok)
            statement->lastUsed = machineMsecs();
        else
            cache.forget(db.connectionName());
        return std::shared_ptr<SqlQuery>(statement, &statement->query);
    }

private:
    struct Statement
    {
        explicit Statement(const QSqlDatabase &db)
            : query(db)
        {
        }
        SqlQuery query;
        qint64 lastUsed = -1;
    };

    static constexpr int kLimit = 64;
    static constexpr qint64 kIdleMs = 2000;

    // Idleness is the connection's, so it is measured on the machine's monotonic clock, not
    // on the settable clock that tests and benchmarks move by seconds or hours per step.
    static qint64 machineMsecs()
    {
        static const QElapsedTimer started = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return started.elapsed();
    }

    static StatementCache &instance()
    {
        thread_local StatementCache cache;
        return cache;
    }

    std::shared_ptr<Statement> reusable(const QString &key, const QSqlDatabase &db)
    {
        auto it = m_statements.find(key);
        if (it == m_statements.end())
            return nullptr;
        std::shared_ptr<Statement> statement = it.value();
        const qint64 idle = machineMsecs() - statement->lastUsed;
        // A replaced connection has another driver; a closed SQLite connection has
        // finalised the statement.
        if (statement->lastUsed >= 0 && idle >= 0 && idle < kIdleMs && db.isOpen()
            && statement->query.driver() == db.driver() && hasHandle(statement->query))
            return statement;
        m_statements.erase(it);
        return nullptr;
    }

    std::shared_ptr<Statement> prepare(const QString &key, const QSqlDatabase &db, const std::function<QString()> &sql)
    {
        if (m_statements.size() >= kLimit)
            m_statements.clear();
        auto statement = std::make_shared<Statement>(db);
        statement->query.prepare(sql());
        m_statements.insert(key, statement);
        return statement;
    }

    void forget(const QString &connectionName)
    {
        const QString prefix = connectionName + QLatin1Char('\n');
        for (auto it = m_statements.begin(); it != m_statements.end();) {
            if (it.key().startsWith(prefix))
                it = m_statements.erase(it);
            else
                ++it;
        }
    }

    // Drivers hand out their statement handles as pointers wrapped in a QVariant.
    static bool hasHandle(const SqlQuery &query)
    {
        const QVariant handle = query.result()->handle();
        if (!handle.isValid() || QMetaType::sizeOf(handle.userType()) != int(sizeof(void *)))
            return false;
        return *static_cast<const void *const *>(handle.constData()) != nullptr;
    }

    static bool failedBeforeRunning(const SqlQuery &query)
    {
        return query.lastError().driverText().endsWith(
            QCoreApplication::translate("QMYSQLResult", "Unable to reset statement"));
    }

    QHash<QString, std::shared_ptr<Statement>> m_statements;
};

// The statement cache's key for writing `columns` of `table` on `db`: the connection's
// name first, as the cache forgets a connection's statements by it.
QString statementKey(const QSqlDatabase &db, QLatin1Char kind, const QString &table, const QStringList &columns)
{
    const QString connectionName = db.connectionName();
    int size = connectionName.size() + 2 + table.size();
    for (const QString &column : columns)
        size += column.size() + 1;
    QString key;
    key.reserve(size);
    key += connectionName;
    key += QLatin1Char('\n');
    key += kind;
    key += table;
    for (const QString &column : columns) {
        key += QLatin1Char('\n');
        key += column;
    }
    return key;
}

QString insertSql(const QSqlDriver *driver, const QString &table, const QStringList &columns)
{
    QStringList names;
    QStringList placeholders;
    for (const QString &column : columns) {
        // Quoted, as in updates: columns such as "change", "group", "key" and "signal"
        // are reserved words.
        names << driver->escapeIdentifier(column, QSqlDriver::FieldName);
        placeholders << QLatin1Char(':') + column;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES(%3)")
        .arg(driver->escapeIdentifier(table, QSqlDriver::TableName), names.join(QLatin1String(", ")),
             placeholders.join(QLatin1String(", ")));
}

// The value a column is written with. SQLite has no date-time type: the driver reports
// such columns as text and would write a local time without its offset, so date-times go
// in as offset text.
QVariant writtenValue(const QVariant &v, int columnType, bool sqlite)
{
    if (!sqlite || !v.isValid())
        return v;
    const bool dateTimeValue = v.userType() == QMetaType::QDateTime;
    if (!dateTimeValue && columnType != QMetaType::QDateTime)
        return v;
    const QDateTime dt = v.toDateTime();
    if (dt.isValid())
        return Record::isoDateTime(dt);
    // An empty date-time is NULL; a text that reads as no date-time stays as it is.
    return dateTimeValue ? QVariant(QVariant::String) : v;
}

// The pending changes of a row that are columns of its table, in ascending name order,
// with their values (pointing into the changes, which must stay as they are while these
// are used) and column types.
struct PendingColumns
{
    QStringList names;
    QVarLengthArray<const QVariant *, 32> values;
    QVarLengthArray<int, 32> types;
};

// An id that is no real key (none, 0, or a model's temporary negative number) never
// reaches the table: the database assigns one and the insert takes it back.
bool insertsId(const QMap<QString, QVariant> &changes)
{
    return changes.value(QStringLiteral("id")).toInt() > 0;
}

PendingColumns pendingColumnsOf(const QMap<QString, QVariant> &changes, const QString &table, bool withId)
{
    const QHash<QString, int> columns = tableColumns(table);
    PendingColumns pending;
    pending.names.reserve(changes.size());
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const auto column = columns.constFind(it.key());
        if (column == columns.constEnd() || (!withId && it.key() == QLatin1String("id")))
            continue;
        pending.names << it.key();
        pending.values.append(&it.value());
        pending.types.append(column.value());
    }
    return pending;
}

} // namespace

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

// ---- JSON form and comparison ------------------------------------------------------

namespace {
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
} // namespace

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

// ---- Log lines ---------------------------------------------------------------------
// Every line the record layer writes about a row shows it through these, so a column named
// like a secret (password hashes, tokens, a card's PIN) never reaches the log in clear.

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
} // namespace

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

// ---- Persistence -------------------------------------------------------------------

QStringList Record::pendingColumns() const
{
    return pendingColumnsOf(changes, table, true).names;
}

QVariant Record::boundValue(const QString &column, bool sqlite) const
{
    return writtenValue(value(column), sqlite ? fieldMetaType(table, column) : 0, sqlite);
}

QStringList Record::insertColumns() const
{
    return pendingColumnsOf(changes, table, insertsId(changes)).names;
}

bool Record::insertsColumns(const QStringList &columns) const
{
    // Pending names that are the list itself, in its order, are all columns of the table:
    // the insert writes them all, an id only when it is a real key.
    if (changes.size() == columns.size()) {
        auto column = columns.constBegin();
        bool withId = false;
        for (auto key = changes.keyBegin(); key != changes.keyEnd(); ++key, ++column) {
            if (compareKeys(*key, *column) != 0)
                return insertColumns() == columns;
            withId = withId || *key == QLatin1String("id");
        }
        return !withId || insertsId(changes);
    }
    return insertColumns() == columns;
}

QString Record::insertStatement(const QSqlDatabase &db) const
{
    return insertSql(db.driver(), table, insertColumns());
}

SqlQuery *Record::prepareInsert()
{
    QSqlDatabase db = connection();
    auto *query = new SqlQuery(db);
    query->prepare(insertStatement(db));
    return query;
}

void Record::logWriteFailure(const QSqlDatabase &db, const SqlQuery &query, bool debugFirst)
{
    // Everything is read off the query before the record's JSON form is made: a record
    // class's toJsonObject may run statements of its own.
    const QSqlError error = query.lastError();
    const QString executed = query.executedQuery();
    lastError = error.text();
    auto warning = [&] {
        qWarning().noquote() << tableLabel(table) << id() << name()
                             << QStringLiteral(", SQL Greska: ") + lastError;
    };
    auto details = [&] {
        qDebug().noquote() << "Greška čuvanja zapisa " << id() << name()
                           << "\r\nData: " << loggable(*this)
                           << "\r\nConnection: " << db.connectionName()
                           << "\r\nExecutedQuery: " << executed
                           << "\r\nError: " << lastError
                           << "\r\nErrorNumber: " << error.nativeErrorCode();
    };
    if (debugFirst) {
        details();
        warning();
    } else {
        warning();
        details();
    }
}

bool Record::dbInsert(SqlQuery *query)
{
    // A statement handed in runs on the thread's connection already: its driver tells what
    // is needed, and the connection is looked up only to report a failure.
    QSqlDatabase db = query ? QSqlDatabase() : connection();
    const QSqlDriver::DbmsType dbms = (query ? query->driver() : db.driver())->dbmsType();
    const bool sqlite = dbms == QSqlDriver::SQLite;
    const PendingColumns pending = pendingColumnsOf(changes, table, insertsId(changes));
    const QStringList &inserted = pending.names;
    auto bind = [&](SqlQuery &q) {
        for (int i = 0; i < inserted.size(); ++i)
            q.bindValue(i, writtenValue(*pending.values[i], pending.types[i], sqlite));
    };
    bool executed = false;
    std::shared_ptr<SqlQuery> own;
    if (query) {
        bind(*query);
        executed = query->exec();
    } else {
        own = StatementCache::run(db, statementKey(db, QLatin1Char('I'), table, inserted),
                                  [&] { return insertSql(db.driver(), table, inserted); }, bind, &executed);
        query = own.get();
    }
    if (!executed) {
        logWriteFailure(db.isValid() ? db : connection(), *query, true);
        return false;
    }

    // A row inserted under an id of its own (a server's row) keeps it: SQLite answers with
    // the rowid, which is another number when the key is no INTEGER PRIMARY KEY.
    const QString idColumn = QStringLiteral("id");
    QVariant newId;
    if (inserted.contains(idColumn)) {
        newId = changes.value(idColumn);
    } else if (dbms == QSqlDriver::PostgreSQL) {
        if (!db.isValid())
            db = connection();
        const QString sequence = db.driver()->escapeIdentifier(table + QStringLiteral("_id_seq"),
                                                               QSqlDriver::FieldName);
        SqlQuery current(db);
        if (!current.exec(QStringLiteral("SELECT CURRVAL('%1')").arg(sequence)) || !current.next()) {
            qWarning() << "unable to generate sequence " << sequence;
            return false;
        }
        newId = current.value(0);
    } else {
        newId = query->lastInsertId();
    }
    if (newId.toInt() != 0)
        insert(QStringLiteral("id"), newId.toInt());
    else if (id() == 0)
        qWarning() << table << "Zapis nema ID";

    storeChanges();
    m_saveState = Saved;
    if (debugEnabled())
        RECORD_DEBUG_LINE(QString(QLatin1String("Kreiran zapis  ") % tableLabel(table) % QLatin1Char(' ') % loggable(*this)));
    return true;
}

bool Record::dbUpdate()
{
    const PendingColumns pending = pendingColumnsOf(changes, table, true);
    const QStringList &columns = pending.names;
    if (columns.isEmpty())
        return true;
    QSqlDatabase db = connection();
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    auto sql = [&] {
        const QSqlDriver *driver = db.driver();
        QStringList assignments;
        for (const QString &column : columns)
            assignments << driver->escapeIdentifier(column, QSqlDriver::FieldName) + QStringLiteral(" = ?");
        // The id is bound too, so one statement serves every row written with these columns.
        return QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
            .arg(driver->escapeIdentifier(table, QSqlDriver::TableName), assignments.join(QLatin1String(", ")));
    };
    const int rowId = id();
    bool executed = false;
    auto bind = [&](SqlQuery &q) {
        for (int i = 0; i < columns.size(); ++i)
            q.bindValue(i, writtenValue(*pending.values[i], pending.types[i], sqlite));
        q.bindValue(columns.size(), rowId);
    };
    const auto query = StatementCache::run(db, statementKey(db, QLatin1Char('U'), table, columns), sql, bind, &executed);
    if (!executed) {
        logWriteFailure(db, *query, false);
        return false;
    }
    if (debugEnabled())
        qDebug().noquote() << tableLabel(table) << "Ažuriran zapis" << id() << columns << loggable(changes);
    storeChanges();
    return true;
}

void Record::storeChanges()
{
    RecordStoreWatcher *watcher = RecordStoreWatcher::current();
    if (watcher)
        watcher->aboutToStore(this);
    // One walk over both sorted maps: a stored column takes its change in place, a new one
    // goes in at the place the walk has reached.
    auto stored = values.begin();
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        int order = -1;
        while (stored != values.end() && (order = compareKeys(stored.key(), it.key())) < 0)
            ++stored;
        if (stored != values.end() && order == 0)
            stored.value() = it.value();
        else
            stored = values.insert(stored, it.key(), it.value());
        ++stored;
    }
    changes.clear();
    if (watcher)
        watcher->stored(this);
}

namespace {
thread_local RecordStoreWatcher *t_recordStoreWatcher = nullptr;
} // namespace

RecordStoreWatcher::~RecordStoreWatcher() = default;

RecordStoreWatcher *RecordStoreWatcher::current()
{
    return t_recordStoreWatcher;
}

RecordStoreWatcher *RecordStoreWatcher::set(RecordStoreWatcher *watcher)
{
    RecordStoreWatcher *previous = t_recordStoreWatcher;
    t_recordStoreWatcher = watcher;
    return previous;
}

QMap<QString, QVariant> &RecordStoreWatcher::storedValues(Record &record)
{
    return record.values;
}

const QMap<QString, QVariant> &RecordStoreWatcher::pendingChanges(const Record &record)
{
    return record.changes;
}

bool Record::dbSave()
{
    return m_saveState == New ? dbInsert(nullptr) : dbUpdate();
}

bool Record::dbDelete()
{
    if (m_saveState == New) {
        qDebug() << "Preskacem upit dbDelete " << table << "Zapis nije ucitan iz baze";
        return true;
    }
    SqlQuery query(connection());
    query.exec(QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(table).arg(id()));
    if (query.numRowsAffected() < 1) {
        lastError = QStringLiteral(" greska brisanja zapisa ") + QString::number(id())
                    + QLatin1Char(' ') + query.lastError().text();
        qWarning() << table << lastError;
        return false;
    }
    qDebug() << "Obrisan zapis " << table << loggable(*this);
    values.clear();
    changes.clear();
    return true;
}

void Record::dbSelect(int id)
{
    SqlQuery query(connection());
    // A read that failed (the server away) says nothing of the row: the record stays as
    // it was, stored or not, so that no later save inserts what is there already.
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE ID = %2").arg(table).arg(id))) {
        lastError = query.lastError().text();
        qWarning() << table << id << "nije procitan" << lastError;
        return;
    }
    if (query.next()) {
        loadRecord(query.record());
        m_saveState = Saved;
        return;
    }
    // A document not fiscalised (yet) has no fiscal row: that is no fault to report.
    if (query.lastError().isValid() || table != QLatin1String("fiscal"))
        qWarning() << table << id << "not found" << query.lastQuery() << query.lastError().text();
    m_saveState = New;
}

void Record::dbSelectWhere(QString condition)
{
    SqlQuery query(connection());
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY id DESC").arg(table, condition))) {
        lastError = query.lastError().text();
        qWarning() << table << condition << "nije procitan" << lastError;
        return;
    }
    if (query.next()) {
        loadRecord(query.record());
        m_saveState = Saved;
        return;
    }
    qWarning() << table << condition << "not found" << query.lastQuery() << query.lastError().text();
    m_saveState = New;
}

void Record::dbSelectLast()
{
    SqlQuery query(connection());
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE ID = (SELECT MAX(ID) FROM %1)").arg(table))) {
        qWarning() << table << "Greska odabira poslednjeg unosa" << query.lastError().text();
        return;
    }
    if (!query.next()) {
        qWarning() << table << " last record not found" << query.lastError().text();
        return;
    }
    loadRecord(query.record());
}

void Record::loadRecord(QSqlRecord row)
{
    changes.clear();
    values.clear();
    for (int i = 0; i < row.count(); ++i)
        values.insert(row.fieldName(i), row.isNull(i) ? QVariant() : row.value(i));
    m_saveState = Saved;
}

void Record::dbDetach()
{
    remove(QStringLiteral("id"));
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        values.remove(it.key());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        changes.insert(it.key(), it.value());
    values.clear();
    m_saveState = New;
}

// ---- Schema cache ------------------------------------------------------------------

void Record::setFieldMetaType(QString table, QString column, QMetaType::Type type)
{
    SchemaCache &cache = schema();
    QWriteLocker locker(&cache.lock);
    QHash<QString, int> &types = cache.types[table];
    // The first type recorded wins, so a column pinned before the database is read keeps
    // its type (SQLite reports every date-time column as text).
    if (!types.contains(column)) {
        types.insert(column, type);
        cache.shapes.remove(table);
    }
}

void Record::loadTableInfo(QString table)
{
    const QSqlRecord record = connection().driver()->record(table);
    QStringList names;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        names << field.name();
        setFieldMetaType(table, field.name(), QMetaType::Type(field.type()));
    }
    SchemaCache &cache = schema();
    QWriteLocker locker(&cache.lock);
    // The types as the cache holds them: a type pinned before the table was read stays.
    const QHash<QString, int> &types = cache.types[table];
    QHash<QString, int> columnTypes;
    columnTypes.reserve(names.size());
    for (const QString &name : qAsConst(names))
        columnTypes.insert(name, types.value(name, QMetaType::UnknownType));
    cache.columns.insert(table, names);
    cache.columnTypes.insert(table, columnTypes);
}

void Record::loadDbInfo()
{
    QStringList tables = connection().driver()->tables(QSql::Tables);
    for (const QString &t : qAsConst(tables))
        loadTableInfo(t);
    std::sort(tables.begin(), tables.end());
    qDebug() << "Known tables " << tables;

    QSet<QString> typeNames;
    {
        SchemaCache &cache = schema();
        QReadLocker locker(&cache.lock);
        for (const QString &t : qAsConst(tables)) {
            const QHash<QString, int> types = cache.types.value(t);
            for (const QString &column : cache.columns.value(t))
                typeNames.insert(QString::fromLatin1(QMetaType::typeName(types.value(column))));
        }
    }
    QStringList sortedTypes = typeNames.values();
    std::sort(sortedTypes.begin(), sortedTypes.end());
    qDebug() << "Known types " << sortedTypes;
}

QStringList Record::fields(QString table)
{
    {
        SchemaCache &cache = schema();
        QReadLocker locker(&cache.lock);
        auto it = cache.columns.constFind(table);
        if (it != cache.columns.constEnd())
            return it.value();
    }
    loadTableInfo(table);
    SchemaCache &cache = schema();
    QReadLocker locker(&cache.lock);
    return cache.columns.value(table);
}

int Record::fieldMetaType(QString table, QString column)
{
    {
        SchemaCache &cache = schema();
        QReadLocker locker(&cache.lock);
        auto it = cache.types.constFind(table);
        if (it != cache.types.constEnd())
            return it.value().value(column, QMetaType::UnknownType);
    }
    loadTableInfo(table);
    SchemaCache &cache = schema();
    QReadLocker locker(&cache.lock);
    return cache.types.value(table).value(column, QMetaType::UnknownType);
}

void Record::clearDbInfo()
{
    SchemaCache &cache = schema();
    QWriteLocker locker(&cache.lock);
    cache.columns.clear();
    cache.columnTypes.clear();
}

void Record::resetSchemaCache()
{
    SchemaCache &cache = schema();
    QWriteLocker locker(&cache.lock);
    cache.columns.clear();
    cache.columnTypes.clear();
    cache.types.clear();
    cache.shapes.clear();
}
