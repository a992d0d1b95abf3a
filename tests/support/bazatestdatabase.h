#pragma once

#include "db/baza.h"
#include "db/record.h"
#include "testdatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <functional>

/// Points the database manager's main-thread connection at a test database and empties
/// the record schema cache, so each test meets only its own tables; undone again when it
/// goes. Declare it after the `TestDatabase`, so it goes first.
class BazaTestDatabase
{
public:
    explicit BazaTestDatabase(const TestDatabase &db)
    {
        pointAt(db);
        Record::resetSchemaCache();
    }
    ~BazaTestDatabase()
    {
        forgetMainConnection();
        Record::resetSchemaCache();
    }

    /// Makes `db` the manager's database, logged in as `userName` without a password when
    /// one is given, else as the test database's user; an empty database gets no schema
    /// of its own at the first open. The main thread's connection goes,
    /// so the next use opens the new database.
    static void pointAt(const TestDatabase &db, const QString &userName = QString())
    {
        forgetMainConnection();
        Baza::dbType = db.driverName();
        Baza::dbName = db.name();
        Baza::dbHost = db.host();
        Baza::dbPort = QString::number(db.port());
        Baza::dbUsername = userName.isEmpty() ? db.user() : userName;
        Baza::dbPassword = userName.isEmpty() ? db.password() : QString();
        // Test databases start empty and tests build the tables they need themselves.
        Baza::installSchema = false;
    }

    /// Closes and forgets the connection the main thread was given, as the next test must
    /// not inherit it.
    static void forgetMainConnection()
    {
        const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }

    static QSqlDatabase connection() { return Baza::instance()->threadConnection(); }

    /// A connection of its own, named `name`, to the manager's database, as a second till
    /// has; opened on and for the calling thread.
    static QSqlDatabase tillConnection(const QString &name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Baza::dbType, name);
        db.setDatabaseName(Baza::dbName);
        db.setHostName(Baza::dbHost);
        db.setPort(Baza::dbPort.toInt());
        db.setUserName(Baza::dbUsername);
        db.setPassword(Baza::dbPassword);
        db.open();
        return db;
    }
    /// Runs `work(till, connection)` on `tills` threads at once, each on a connection of its
    /// own to the manager's database (a till of a shared server), all let go together once
    /// every connection is open. False when a thread has not finished within `waitMs`.
    static bool onTillsAtOnce(int tills, const std::function<void(int till, QSqlDatabase &connection)> &work,
                              unsigned long waitMs = 60000)
    {
        std::atomic<int> ready { 0 };
        QList<QThread *> threads;
        for (int till = 0; till < tills; ++till) {
            threads << QThread::create([&, till] {
                const QString name = QStringLiteral("till%1").arg(till);
                {
                    QSqlDatabase connection = tillConnection(name);
                    ++ready;
                    while (ready.load() < tills)
                        QThread::yieldCurrentThread();
                    work(till, connection);
                }
                QSqlDatabase::removeDatabase(name);
            });
        }
        for (QThread *thread : qAsConst(threads))
            thread->start();
        bool finished = true;
        for (QThread *thread : qAsConst(threads)) {
            finished = thread->wait(waitMs) && finished;
            if (thread->isFinished())
                delete thread;
        }
        return finished;
    }
    static bool isSqlite() { return connection().driverName() == QLatin1String("QSQLITE"); }

    /// Runs `sql` on the manager's connection; fails the calling test when it fails.
    static bool exec(const QString &sql)
    {
        QSqlQuery query(connection());
        if (query.exec(sql))
            return true;
        qWarning().noquote() << "test statement failed:" << sql << query.lastError().text();
        return false;
    }

    /// The rows of `sql` as lists of column values, NULL as an invalid QVariant.
    static QList<QVariantList> rows(const QString &sql)
    {
        QList<QVariantList> result;
        QSqlQuery query(connection());
        if (!query.exec(sql))
            qWarning().noquote() << "test query failed:" << sql << query.lastError().text();
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << (query.isNull(i) ? QVariant() : query.value(i));
            result << row;
        }
        return result;
    }
};
