#include "databasehealth.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>

namespace {
// SQLite's primary result codes; the driver reports the extended code, whose low byte is
// the primary one.
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoError = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteNotADatabase = 26;
// MariaDB: the server's disk or a table is full, the server runs read-only, a table is
// marked crashed.
constexpr int kMysqlDiskFull = 1021;
constexpr int kMysqlTableFull = 1114;
constexpr int kMysqlReadOnly = 1290;
constexpr int kMysqlReadOnlyTransaction = 1792;
constexpr int kMysqlCrashed = 1194;
constexpr int kMysqlCrashedRepairFailed = 1195;

thread_local DatabaseHealth::Fault t_fault = DatabaseHealth::Fault::None;
thread_local QString t_report;

QString tr(const char *text)
{
    return QCoreApplication::translate("DatabaseHealth", text);
}
} // namespace

DatabaseHealth::Fault DatabaseHealth::faultOf(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return Fault::None;
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    const QString text = error.databaseText().toLower() + QLatin1Char(' ') + error.driverText().toLower();
    if (numeric) {
        switch (code & 0xff) {
        case kSqliteFull: return Fault::DiskFull;
        case kSqliteReadOnly: return Fault::ReadOnly;
        case kSqliteCorrupt:
        case kSqliteNotADatabase: return Fault::Damaged;
        case kSqliteIoError:
            // A write that found no room comes back as an I/O error on some systems.
            return text.contains(QLatin1String("disk is full")) ? Fault::DiskFull : Fault::None;
        default: break;
        }
        switch (code) {
        case kMysqlDiskFull:
        case kMysqlTableFull: return Fault::DiskFull;
        case kMysqlReadOnly:
        case kMysqlReadOnlyTransaction: return Fault::ReadOnly;
        case kMysqlCrashed:
        case kMysqlCrashedRepairFailed: return Fault::Damaged;
        default: break;
        }
    }
    // The texts, for a driver that gives no code.
    if (text.contains(QLatin1String("database or disk is full")))
        return Fault::DiskFull;
    if (text.contains(QLatin1String("readonly database")) || text.contains(QLatin1String("read-only")))
        return Fault::ReadOnly;
    if (text.contains(QLatin1String("malformed")) || text.contains(QLatin1String("not a database")))
        return Fault::Damaged;
    return Fault::None;
}

QString DatabaseHealth::words(Fault fault)
{
    switch (fault) {
    case Fault::None: return QString();
    case Fault::DiskFull:
        return tr("Disk je pun: oslobodite prostor na disku (stari dnevnici u folderu log, kopije) i pokušajte ponovo");
    case Fault::ReadOnly:
        return tr("Baza je samo za čitanje: dajte programu pravo pisanja u fajl baze i njegov folder, "
                  "pa pokrenite program ponovo");
    case Fault::Damaged:
        return tr("Baza je oštećena: zatvorite program i vratite bazu iz rezervne kopije ili pozovite podršku");
    }
    return QString();
}

QString DatabaseHealth::words(const QSqlError &error)
{
    return words(faultOf(error));
}

void DatabaseHealth::note(const QSqlError &error)
{
    const Fault fault = faultOf(error);
    if (fault != Fault::None)
        t_fault = fault;
}

DatabaseHealth::Fault DatabaseHealth::takeFault()
{
    const Fault fault = t_fault;
    t_fault = Fault::None;
    t_report.clear();
    return fault;
}

bool DatabaseHealth::reportFault()
{
    const QString text = words(takeFault());
    if (text.isEmpty())
        return false;
    t_report = text;
    qCritical().noquote() << text;
    return true;
}

QString DatabaseHealth::lastReport()
{
    return t_report;
}

bool DatabaseHealth::rollback(QSqlDatabase &db)
{
    if (db.rollback())
        return true;
    // SQLite ends the transaction itself after a full disk or an I/O error; what is left
    // to roll back is nothing, and saying it failed would hide the real cause.
    return db.driverName() == QLatin1String("QSQLITE")
        && db.lastError().text().contains(QLatin1String("no transaction is active"));
}

QString DatabaseHealth::sqliteStartProblem(QSqlDatabase &db, const QString &path, qint64 quickCheckMaxSize)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return QString();
    const QFileInfo file(path);
    const QStorageInfo disk(file.absolutePath());
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < kMinimumFreeBytes)
        return words(Fault::DiskFull);
    if (file.exists() && !file.isWritable())
        return words(Fault::ReadOnly);
    // A write that is undone: it needs the lock, the journal and the file, as a sale does.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return words(probe.lastError()).isEmpty() ? probe.lastError().text() : words(probe.lastError());
    const bool wrote = probe.exec(QStringLiteral("CREATE TABLE kelvora_write_probe (id INTEGER)"));
    const QSqlError writeError = probe.lastError();
    probe.exec(QStringLiteral("ROLLBACK"));
    if (!wrote)
        return words(writeError).isEmpty() ? writeError.text() : words(writeError);

    if (quickCheckMaxSize > 0 && file.size() > quickCheckMaxSize) {
        qInfo() << "Provjera baze (quick_check) preskocena: fajl ima" << file.size() << "bajtova, granica"
                << quickCheckMaxSize;
        return QString();
    }
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return words(check.lastError()).isEmpty() ? check.lastError().text() : words(check.lastError());
    QStringList found;
    while (check.next() && found.size() < 5)
        found << check.value(0).toString();
    if (found == QStringList{QStringLiteral("ok")})
        return QString();
    qCritical() << "PRAGMA quick_check" << found;
    return words(Fault::Damaged);
}
