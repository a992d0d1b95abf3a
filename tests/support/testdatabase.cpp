#include "testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace {
QString env(const char *name, const QString &fallback = QString())
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}

/// Where SQLite test files go: a memory file system when there is one with room, as each
/// statement of a file on disk waits for its write to reach the disk (the schema alone is
/// seven hundred such waits), else the temporary folder.
QString sqliteTestFolder()
{
    static const QString folder = [] {
        // Benchmarks that measure the disk as a shop has it ask for the temporary folder.
        if (!qEnvironmentVariableIsEmpty("KELVORA_TEST_ON_DISK"))
            return QDir::tempPath();
        const QString memory = QStringLiteral("/dev/shm");
        const QStorageInfo storage(memory);
        const bool roomy = storage.isValid() && storage.isReady() && !storage.isReadOnly()
            && storage.bytesAvailable() >= 256LL * 1024 * 1024 && QFileInfo(memory).isWritable();
        return roomy ? memory : QDir::tempPath();
    }();
    return folder;
}

/// A MariaDB database whose fixture went, kept for a later one: its tables' definitions
/// when it went, and which of them are copies of the test schema.
struct KeptTestDatabase
{
    QString name;
    QHash<QString, QString> definitions;
    QHash<QString, bool> fromSchema;
};

std::vector<KeptTestDatabase> &keptTestDatabases()
{
    static std::vector<KeptTestDatabase> kept;
    return kept;
}

QHash<QString, TestDatabase *> &liveTestDatabases()
{
    static QHash<QString, TestDatabase *> live;
    return live;
}

/// The definitions of the tables the tests make by statements of their own, as first made.
QHash<QString, QString> &ownTestTableDefinitions()
{
    static QHash<QString, QString> definitions;
    return definitions;
}

void dropTestDatabase(QSqlDatabase &admin, const QString &name)
{
    QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
}

/// The statement that makes `table` of `database`, without its next counter value (which
/// is no part of how the table is made); empty when it cannot be read.
QString testTableDefinition(QSqlDatabase &admin, const QString &database, const QString &table)
{
    static const QRegularExpression counter(QStringLiteral(" AUTO_INCREMENT=\\d+"));
    QSqlQuery q(admin);
    if (!q.exec(QStringLiteral("SHOW CREATE TABLE `%1`.`%2`").arg(database, table)) || !q.next())
        return QString();
    return q.value(1).toString().remove(counter);
}

/// Empties the tables of the kept database `kept` that `tables` names and drops the others,
/// counters back at 1; false when a statement fails (a lock held by a late writer among them).
bool emptyKeptTestDatabase(QSqlDatabase &admin, const KeptTestDatabase &kept, const QStringList &tables)
{
    QSqlQuery q(admin);
    auto run = [&q](const QString &sql) {
        if (q.exec(sql))
            return true;
        qWarning().noquote() << "kept test database not reused:" << sql << q.lastError().text();
        return false;
    };
    // A connection still using the database (a late worker of the test before) would write
    // into the next test's tables.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = ?"));
    q.addBindValue(kept.name);
    if (!q.exec() || !q.next() || q.value(0).toInt() != 0)
        return false;
    bool ok = run(QStringLiteral("SET SESSION lock_wait_timeout = 5, innodb_lock_wait_timeout = 5, "
                                 "foreign_key_checks = 0"));
    for (auto it = kept.definitions.cbegin(); ok && it != kept.definitions.cend(); ++it) {
        ok = tables.contains(it.key()) ? run(QStringLiteral("DELETE FROM `%1`.`%2`").arg(kept.name, it.key()))
                                       : run(QStringLiteral("DROP TABLE `%1`.`%2`").arg(kept.name, it.key()));
    }
    QStringList counted;
    if (ok) {
        q.prepare(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = ? AND "
                                 "AUTO_INCREMENT > 1"));
        q.addBindValue(kept.name);
        ok = q.exec();
        while (ok && q.next())
            counted << q.value(0).toString();
    }
    for (const QString &table : qAsConst(counted)) {
        if (ok)
            ok = run(QStringLiteral("ALTER TABLE `%1`.`%2` AUTO_INCREMENT = 1").arg(kept.name, table));
    }
    run(QStringLiteral("SET SESSION lock_wait_timeout = DEFAULT, innodb_lock_wait_timeout = DEFAULT, "
                       "foreign_key_checks = DEFAULT"));
    return ok;
}
} // namespace

bool TestDatabase::mariaDbConfigured()
{
    return !qgetenv("KELVORA_TEST_MYSQL_PORT").isEmpty();
}

QString TestDatabase::host() const
{
    return m_driver == MariaDB ? env("KELVORA_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1")) : QString();
}

int TestDatabase::port() const
{
    return m_driver == MariaDB ? env("KELVORA_TEST_MYSQL_PORT").toInt() : 0;
}

QString TestDatabase::user() const
{
    return m_driver == MariaDB ? env("KELVORA_TEST_MYSQL_USER", QStringLiteral("root")) : QString();
}

QString TestDatabase::password() const
{
    return m_driver == MariaDB ? env("KELVORA_TEST_MYSQL_PASSWORD") : QString();
}

QString TestDatabase::driverName() const
{
    return m_driver == MariaDB ? QStringLiteral("QMYSQL") : QStringLiteral("QSQLITE");
}

QSqlDatabase TestDatabase::adminConnection(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(env("KELVORA_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1")));
    db.setPort(env("KELVORA_TEST_MYSQL_PORT").toInt());
    db.setUserName(env("KELVORA_TEST_MYSQL_USER", QStringLiteral("root")));
    db.setPassword(env("KELVORA_TEST_MYSQL_PASSWORD"));
    db.open();
    return db;
}

TestDatabase::TestDatabase(Driver driver, bool create)
    : m_driver(driver)
{
    static int counter = 0;
    ++counter;
    if (driver == SQLite) {
        m_dir = sqliteTestFolder() + QStringLiteral("/kelvora-test-")
            + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QDir().mkpath(m_dir);
        m_name = m_dir + QStringLiteral("/test.db");
        return;
    }
    if (!mariaDbConfigured()) {
        m_reason = QStringLiteral("no test MariaDB server (KELVORA_TEST_MYSQL_PORT unset): run scripts/test.sh");
        return;
    }
    m_name = QStringLiteral("kt_%1_%2_%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter)
                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
    const QString admin = QStringLiteral("kt_admin_") + m_name;
    m_connections << admin;
    QSqlDatabase db = adminConnection(admin);
    if (!db.isOpen()) {
        m_reason = QStringLiteral("cannot reach the test MariaDB server: ") + db.lastError().text();
        return;
    }
    if (create) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_name)))
            m_reason = QStringLiteral("cannot create the test database: ") + q.lastError().text();
    }
    liveTestDatabases().insert(m_name, this);
    // Kept databases go with the application object.
    static QCoreApplication *cleanedUpWith = nullptr;
    if (QCoreApplication::instance() && cleanedUpWith != QCoreApplication::instance()) {
        cleanedUpWith = QCoreApplication::instance();
        qAddPostRoutine(TestDatabase::dropKeptDatabases);
    }
}

TestDatabase::~TestDatabase()
{
    for (const QString &c : m_connections) {
        if (c.startsWith(QLatin1String("kt_admin_")))
            continue;
        QSqlDatabase::database(c, false).close();
    }
    if (m_driver == MariaDB && mariaDbConfigured() && !m_connections.isEmpty()) {
        if (liveTestDatabases().value(m_name) == this)
            liveTestDatabases().remove(m_name);
        QSqlDatabase db = QSqlDatabase::database(m_connections.first(), false);
        if (db.isOpen() && !keepForReuse(db))
            dropTestDatabase(db, m_name);
        db.close();
    }
    for (const QString &c : m_connections)
        QSqlDatabase::removeDatabase(c);
    if (!m_dir.isEmpty())
        QDir(m_dir).removeRecursively();
}

QSqlDatabase TestDatabase::open(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(driverName(), connectionName);
    db.setDatabaseName(m_name);
    if (m_driver == MariaDB) {
        db.setHostName(host());
        db.setPort(port());
        db.setUserName(user());
        db.setPassword(password());
    }
    db.open();
    if (!m_connections.contains(connectionName))
        m_connections << connectionName;
    return db;
}

void TestDatabase::addDriverRows()
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::newRow("sqlite") << TestDatabase::SQLite;
    QTest::newRow("mariadb") << TestDatabase::MariaDB;
}

TestDatabase *TestDatabase::live(const QString &name)
{
    return liveTestDatabases().value(name);
}

void TestDatabase::addCopiedTable(const QString &table, bool fromSchema)
{
    if (m_driver != MariaDB || m_connections.isEmpty())
        return;
    m_copied.insert(table, fromSchema);
    if (!fromSchema && !ownTestTableDefinitions().contains(table)) {
        QSqlDatabase admin = QSqlDatabase::database(m_connections.first(), false);
        ownTestTableDefinitions().insert(table, testTableDefinition(admin, m_name, table));
    }
}

bool TestDatabase::keepForReuse(QSqlDatabase &admin)
{
    // Kept only while the application object lives, whose end drops what is kept.
    if (!m_reason.isEmpty() || m_copied.isEmpty() || !QCoreApplication::instance())
        return false;
    QSqlQuery q(admin);
    if (!q.exec(QStringLiteral("SHOW FULL TABLES FROM `%1`").arg(m_name)))
        return false;
    QSet<QString> present;
    while (q.next()) {
        if (q.value(1).toString() != QLatin1String("BASE TABLE"))
            return false;
        present << q.value(0).toString();
    }
    if (present.size() != m_copied.size())
        return false;
    // Nothing made beside the tables: no triggers, routines, events or rights of a user.
    QString escaped = m_name;
    escaped.replace(QLatin1String("_"), QLatin1String("\\_"));
    q.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = ?) "
                             "+ (SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = ?) "
                             "+ (SELECT COUNT(*) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = ?) "
                             "+ (SELECT COUNT(*) FROM mysql.db WHERE Db IN (?, ?)) "
                             "+ (SELECT COUNT(*) FROM mysql.tables_priv WHERE Db IN (?, ?))"));
    for (const QString &value : { m_name, m_name, m_name, m_name, escaped, m_name, escaped })
        q.addBindValue(value);
    if (!q.exec() || !q.next() || q.value(0).toInt() != 0)
        return false;
    KeptTestDatabase kept { m_name, {}, m_copied };
    for (auto it = m_copied.cbegin(); it != m_copied.cend(); ++it) {
        if (!present.contains(it.key()))
            return false;
        const QString definition = testTableDefinition(admin, m_name, it.key());
        if (definition.isEmpty())
            return false;
        kept.definitions.insert(it.key(), definition);
    }
    keptTestDatabases().push_back(kept);
    return true;
}

bool TestDatabase::reuseKeptTables(const QStringList &tables, const QString &schema)
{
    std::vector<KeptTestDatabase> &kept = keptTestDatabases();
    if (m_driver != MariaDB || !m_reason.isEmpty() || !m_copied.isEmpty() || m_connections.isEmpty() || kept.empty())
        return false;
    // The kept database holding every table asked for with the fewest others.
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        const bool holdsAll = std::all_of(tables.cbegin(), tables.cend(),
                                          [&it](const QString &table) { return it->definitions.contains(table); });
        if (holdsAll && (best == kept.end() || it->definitions.size() < best->definitions.size()))
            best = it;
    }
    if (best == kept.end())
        return false;
    QSqlDatabase admin = QSqlDatabase::database(m_connections.first(), false);
    QSqlQuery q(admin);
    if (!admin.isOpen() || !q.exec(QStringLiteral("SHOW TABLES FROM `%1`").arg(m_name)) || q.next())
        return false;
    const KeptTestDatabase candidate = *best;
    kept.erase(best);
    // Each table still as the schema (or the tests' own statement) makes it now: a schema
    // patched since, or a table the last test altered, is no copy any more.
    bool same = true;
    for (const QString &table : tables) {
        static const QRegularExpression foreignKey(
            QStringLiteral(",\\n\\s*CONSTRAINT `[^`]*` FOREIGN KEY [^\\n]*?(?=,?\\n)"));
        // A copy of a schema table has no foreign keys.
        const QString now = candidate.fromSchema.value(table)
            ? testTableDefinition(admin, schema, table).remove(foreignKey)
            : ownTestTableDefinitions().value(table);
        same = same && !now.isEmpty() && now == candidate.definitions.value(table);
    }
    if (!same || !emptyKeptTestDatabase(admin, candidate, tables)) {
        dropTestDatabase(admin, candidate.name);
        return false;
    }
    dropTestDatabase(admin, m_name);
    liveTestDatabases().remove(m_name);
    m_name = candidate.name;
    liveTestDatabases().insert(m_name, this);
    for (const QString &table : tables)
        m_copied.insert(table, candidate.fromSchema.value(table));
    // Our own connections follow to the database taken over.
    for (const QString &c : qAsConst(m_connections)) {
        if (c.startsWith(QLatin1String("kt_admin_")))
            continue;
        QSqlDatabase db = QSqlDatabase::database(c, false);
        const bool wasOpen = db.isOpen();
        db.close();
        db.setDatabaseName(m_name);
        if (wasOpen)
            db.open();
    }
    return true;
}

void TestDatabase::dropKeptDatabases()
{
    std::vector<KeptTestDatabase> kept;
    kept.swap(keptTestDatabases());
    if (kept.empty())
        return;
    const QString connectionName = QStringLiteral("kt_drop_kept");
    {
        QSqlDatabase admin = adminConnection(connectionName);
        for (const KeptTestDatabase &database : kept)
            dropTestDatabase(admin, database.name);
        admin.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}
