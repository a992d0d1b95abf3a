#include "testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

namespace {
QString env(const char *name, const QString &fallback = QString())
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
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
        m_dir
            = QDir::tempPath() + QStringLiteral("/kelvora-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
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
}

TestDatabase::~TestDatabase()
{
    for (const QString &c : m_connections) {
        if (c.startsWith(QLatin1String("kt_admin_")))
            continue;
        QSqlDatabase::database(c, false).close();
    }
    if (m_driver == MariaDB && mariaDbConfigured() && !m_connections.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(m_connections.first(), false);
        if (db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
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
