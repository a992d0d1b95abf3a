#pragma once

#include "bazatestdatabase.h"
#include "db/baza.h"
#include "db/record.h"
#include "db/sqlscript.h"
#include "logcapture.h"
#include "mysqlschemacopy.h"
#include "net/updater.h"
#include "preparedsqlite.h"
#include "testdatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

/// A database as the program makes it, for tests that stand on the data that ships: the
/// schema the database manager gives a new database, a shipped scenario (when one is
/// named) installed with the defaults it offers for every question, and the updater's
/// migrations up to the program's version. Document types, ways of paying, taxes and the
/// other seeded rows are then exactly what an installation has; a test that needs another
/// row changes it on top, where a reader sees it.
///
/// Made once per test program and scenario: a SQLite file is kept and copied for every
/// later test (PreparedSqlite); on MariaDB a source database is made once per test server
/// (named by a digest of the scripts it ran) and every test database gets copies of its
/// tables and rows. Needs the updater's library (kelvora_net). Main thread only.
namespace ShippedDatabase {

/// Installs `scenario` on the manager's database, every question at the scenario's
/// default, and nothing more: the state an installation is in before its first start
/// runs the updater. False when a script is missing or a statement failed.
inline bool installScenario(const QString &scenario)
{
    LogCapture quiet;
    quiet.setQuiet(true);
    // Every question is answered beforehand with the default the scenario offers, as the
    // form would keep it: the form needs widgets, and a test program without a screen must
    // install the same database. An answer a test gave already stands.
    for (const QString &name : scenario.split(QLatin1Char(','))) {
        QFile file(QStringLiteral(":/sql/sql/%1/%2.sql").arg(Baza::dbType, name.trimmed()));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const SqlScript::Placeholder &question : SqlScript::placeholders(QString::fromUtf8(file.readAll()))) {
            if (!Baza::installer.contains(question.label))
                Baza::installer.insert(question.label, question.defaultValue);
        }
    }
    return Baza::instance()->dbInitScenario(scenario);
}

/// Installs `scenario` (nothing when empty) as installScenario does and runs the updater;
/// false when the scenario was not installed or the updater did not reach the program's
/// version.
inline bool install(const QString &scenario)
{
    if (!scenario.isEmpty() && !installScenario(scenario))
        return false;
    LogCapture quiet;
    quiet.setQuiet(true);
    Updater updater;
    return updater.dbVersion() == Updater::targetDbVersion;
}

/// The MariaDB source's name: a digest of the schema script, the scenario and the patches.
inline QString sourceName(const QString &scenario)
{
    QCryptographicHash digest(QCryptographicHash::Sha1);
    QStringList files { QStringLiteral(":/sql/sql/QMYSQL.sql") };
    if (!scenario.isEmpty())
        files << QStringLiteral(":/sql/sql/QMYSQL/%1.sql").arg(scenario);
    const QDir patches(QStringLiteral(":/sql/sql/QMYSQL/patch"));
    for (const QString &name : patches.entryList(QDir::Files, QDir::Name))
        files << patches.filePath(name);
    digest.addData(scenario.toUtf8());
    digest.addData(Updater::targetDbVersion.toUtf8());
    for (const QString &name : qAsConst(files)) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly)) {
            digest.addData(name.toUtf8());
            digest.addData(file.readAll());
        }
    }
    return QStringLiteral("kt_shipped_") + QString::fromLatin1(digest.result().toHex().left(16));
}

/// Makes the new database the manager points at what the program makes of it with
/// `scenario` (the schema and the migrations alone when empty); false (logged) when it
/// cannot be made.
inline bool prepare(const QString &scenario = QString())
{
    if (Baza::dbType == QLatin1String("QSQLITE")) {
        return PreparedSqlite::prepare(QStringLiteral("shipped-") + scenario, [&] {
            // A new SQLite file gets the schema with its first connection, as at a first start.
            return Baza::instance()->threadConnection().isOpen() && install(scenario);
        });
    }
    TestDatabase *db = TestDatabase::live(Baza::dbName);
    if (!db)
        return false;
    const QString source = sourceName(scenario);
    const QString testDb = Baza::dbName;
    const bool made = MysqlSchemaCopy::makeOnce(source, [&](const QSqlDatabase &) {
        BazaTestDatabase::forgetMainConnection();
        Baza::dbName = source;
        bool done = false;
        {
            LogCapture quiet;
            quiet.setQuiet(true);
            done = Baza::instance()->dbExecFile(QStringLiteral(":/sql/sql/QMYSQL.sql"));
        }
        done = done && install(scenario);
        BazaTestDatabase::forgetMainConnection();
        Baza::dbName = testDb;
        return done;
    });
    Record::resetSchemaCache();
    if (!made || !MysqlSchemaCopy::copyFrom(*db, source)) {
        qWarning().noquote() << "the shipped database" << scenario << "could not be made";
        return false;
    }
    BazaTestDatabase::pointAt(*db);
    return Baza::instance()->threadConnection().isOpen();
}

} // namespace ShippedDatabase
