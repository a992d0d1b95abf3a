#include "db/baza.h"

#include "core/job.h"
#include "core/systemclock.h"
#include "db/placeholderform.h"
#include "db/sqlquery.h"
#include "db/sqlscript.h"
#include "db/sqlwrite.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QTextStream>
#include <QThread>
#include <QThreadStorage>
#include <QUrl>

#include <dlfcn.h>

QString Baza::dbType = QStringLiteral("QMYSQL");
QString Baza::dbHost = QStringLiteral("localhost");
QString Baza::dbPort = QStringLiteral("3306");
QString Baza::dbName = QStringLiteral("kelvora");
QString Baza::dbUsername = QStringLiteral("kelvora");
QString Baza::dbPassword;
QString Baza::dbScript = QStringLiteral(":/sql/sql/collector.sql");
QMap<QString, QVariant> Baza::installer;
bool Baza::installSchema = true;
QMap<QString, QSqlRelationalTableModel *> Baza::relationalTableModelMap;
Baza *Baza::one = nullptr;

namespace {
Baza::DialogRunner s_dialogRunner;

const QString kJobName = QStringLiteral("Izvršavanje upita");

bool isSqlite()
{
    return Baza::dbType == QLatin1String("QSQLITE");
}

QString ownName()
{
    return Baza::one ? Baza::one->objectName() : QString();
}

void removeConnection(const QString &name)
{
    qDebug() << ownName() << "Zatvaram konekciju za nit..." << name << QThread::currentThread()->objectName()
             << "Aktivne konekcije " << QSqlDatabase::connectionNames();
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

/// Held by a worker thread once it has registered its connection; removes the connection
/// when the thread ends. Thread ids are given again to later threads (glibc reuses a
/// finished thread's descriptor; thread pools end idle threads and make new ones later),
/// and a later thread must not find the connection of one that is gone: Qt would refuse
/// it, or, where the later QThread object sits where the old one did, hand it over as the
/// later thread's own. Qt ends a thread's storage on that thread once its work has
/// returned, for threads not made by Qt as well; statements the thread kept in caches of
/// its own lose their connection then and are never run again.
class ThreadConnectionOwner
{
public:
    explicit ThreadConnectionOwner(QString name)
        : m_name(std::move(name))
    {
    }
    ~ThreadConnectionOwner()
    {
        if (QSqlDatabase::contains(m_name))
            removeConnection(m_name);
    }

private:
    const QString m_name;
};

QThreadStorage<ThreadConnectionOwner *> s_connectionOwner;

/// The password for an account the root login creates, asked when the installation gives
/// none; it becomes the application's password only once the account exists.
QString s_newUserPassword;

/// The server's code for "Unknown database": the database is still to be made.
const QString kUnknownDatabase = QStringLiteral("1049");
/// "Access denied for user": a wrong password, or an account the server does not have. On a
/// fresh server the shop's account is still to be made, and that is all a first start can
/// meet; once this till has opened the database, it means the password was changed, which
/// is for the shop's administrator, and logging in as root would only hide it.
const QString kAccessDenied = QStringLiteral("1045");
/// "Access denied for user ... to database": the account exists without rights on it.
const QString kNoRightsOnDatabase = QStringLiteral("1044");

/// What the last failed open of the main thread's connection means, in words for the
/// start-up message; main thread only.
QString s_openProblem;

/// The till's settings remember each database (account, server, name) it has opened:
/// a refusal of one never opened is a first installation, any later one is not.
QString openedKey()
{
    const QString identity = Baza::dbUsername + QLatin1Char('@') + Baza::dbHost + QLatin1Char(':') + Baza::dbPort
        + QLatin1Char('/') + Baza::dbName;
    return QStringLiteral("baza/otvorena/") + QString::fromLatin1(QUrl::toPercentEncoding(identity));
}

bool openedBefore()
{
    return QSettings().value(openedKey()).toBool();
}

void recordOpened()
{
    // Every thread's connection opens here; the settings file is written once a database.
    static QMutex mutex;
    static QString recorded;
    const QString key = openedKey();
    QMutexLocker locker(&mutex);
    if (key == recorded)
        return;
    QSettings settings;
    if (!settings.value(key).toBool()) {
        settings.setValue(key, true);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            qWarning() << ownName() << "Podesavanja ne pamte otvorenu bazu" << settings.fileName();
    }
    recorded = key;
}

/// The account a refusal names ("... for user 'kasa'@'localhost' ..."): the server gives the
/// host part of the account it matched, which a grant must name.
QString refusedAccountHost(const QSqlError &error)
{
    static const QRegularExpression account(QStringLiteral("user '[^']*'@'([^']*)'"));
    const QString host = account.match(error.databaseText()).captured(1);
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

/// The root login's dialog: its title and buttons, on top of whatever is open.
void prepareRootDialog(QInputDialog &dialog)
{
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    dialog.setOkButtonText(QStringLiteral("potvrdi"));
    dialog.setCancelButtonText(QStringLiteral("odustani"));
    dialog.setWindowTitle(QStringLiteral("MySQL Server: prijava root korisnika"));
}

/// Asks a password under `label`; false when the question is cancelled. The field is
/// emptied again, so the dialog keeps no password.
bool askPassword(QInputDialog &dialog, const QString &label, QString *password)
{
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setTextValue(QString());
    if (Baza::runDialog(&dialog) != QDialog::Accepted)
        return false;
    *password = dialog.textValue();
    dialog.setTextValue(QString());
    return true;
}

/// A function of the client library the driver plugin loaded. The program does not link
/// the client library itself: it comes with the plugin, so its functions are looked up
/// there once the plugin has opened a connection.
void *clientFunction(const char *name)
{
    for (const char *library : {"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.20"}) {
        void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            continue;
        void *function = dlsym(handle, name);
        dlclose(handle);
        if (function)
            return function;
    }
    return nullptr;
}

/// `mysql_set_character_set` and `mysql_thread_id`, looked up at the first open MySQL
/// connection, when the plugin has brought its client library.
struct ClientCharset
{
    using SetCharacterSet = int (*)(void *mysql, const char *name);
    using ThreadId = unsigned long (*)(void *mysql);
    SetCharacterSet setCharacterSet = nullptr;
    ThreadId threadId = nullptr;

    static const ClientCharset *get()
    {
        static const ClientCharset client{reinterpret_cast<SetCharacterSet>(clientFunction("mysql_set_character_set")),
                                          reinterpret_cast<ThreadId>(clientFunction("mysql_thread_id"))};
        return client.setCharacterSet && client.threadId ? &client : nullptr;
    }
};

QString leftTrimmed(const QString &text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

/// While a script runs on a MySQL connection, the session reads the clock in the till's
/// zone: a server kept in another zone would otherwise give CURRENT_TIMESTAMP and NOW()
/// its own wall time, and a DATETIME the script writes with them (the first shift's
/// start) would be read back by the program, which reads DATETIMEs as local time, hours
/// off. The session's own zone comes back afterwards.
class TillZoneForScript
{
public:
    explicit TillZoneForScript(const QSqlDatabase &db)
        : m_db(db)
    {
        if (!db.driverName().contains(QLatin1String("MYSQL")))
            return;
        SqlQuery query(m_db);
        if (!query.exec(QStringLiteral("SELECT @@session.time_zone")) || !query.next())
            return;
        const QString previous = query.value(0).toString();
        const int offset = SystemClock::now().toLocalTime().offsetFromUtc();
        const QString zone = QStringLiteral("%1%2:%3")
                                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                 .arg(qAbs(offset) / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(qAbs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
        if (setZone(zone))
            m_previous = previous;
    }
    ~TillZoneForScript()
    {
        if (!m_previous.isEmpty())
            setZone(m_previous);
    }

private:
    bool setZone(const QString &zone)
    {
        SqlQuery query(m_db);
        query.prepare(QStringLiteral("SET time_zone = ?"));
        query.addBindValue(zone);
        if (query.exec())
            return true;
        qWarning() << "time_zone" << zone << query.lastError().text();
        return false;
    }

    QSqlDatabase m_db;
    QString m_previous;
};
} // namespace

Baza::Baza(QObject *parent)
    : QObject(parent)
{
}

Baza::~Baza()
{
    closeThreadConnection();
    if (one == this)
        one = nullptr;
}

Baza *Baza::instance()
{
    if (!one)
        one = new Baza();
    return one;
}

bool Baza::isMainThread() const
{
    return QThread::currentThread() == thread();
}

QString Baza::threadConnectionName()
{
    if (one && QThread::currentThread() == one->thread())
        return QString::fromLatin1(QSqlDatabase::defaultConnection);
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
}

void Baza::setDialogRunner(DialogRunner runner)
{
    s_dialogRunner = std::move(runner);
}

int Baza::runDialog(QDialog *dialog)
{
    if (s_dialogRunner)
        return s_dialogRunner(dialog);
    return dialog->exec();
}

bool Baza::canShowDialogs()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// --- connections ----------------------------------------------------------------------------

bool Baza::hasThreadConnection(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return false;
    if (isMainThread() || s_connectionOwner.hasLocalData())
        return true;
    // Left by another thread: one that had this thread's id and ended without removing it.
    qDebug() << objectName() << "Konekcija niti pripada drugoj niti, zamjenjujem je" << name
             << QThread::currentThread()->objectName();
    QSqlDatabase::removeDatabase(name);
    return false;
}

QSqlDatabase Baza::threadConnection()
{
    const QString name = threadConnectionName();
    if (!hasThreadConnection(name)) {
        qWarning() << "Nit nema svoju db konekciju, kreiram novu" << name << QThread::currentThread()->objectName();
        openThreadConnection();
    }
    QSqlDatabase db = QSqlDatabase::database(name);
    if (db.isOpen() && SqlWrite::takeLostOutsideTransaction(name)) {
        // The client library does not reconnect by itself (a transaction must never go on
        // in another session): a session lost outside any transaction is opened anew here.
        qWarning() << objectName() << "Veza sa bazom je prekinuta, otvaram je ponovo" << name;
        db.close();
    }
    if (db.isOpen()) {
        useUtf8mb4(db);
        return db;
    }
    qWarning() << objectName() << "Konekcija nije otvorena, otvaram" << name;
    if (openConnection(db))
        return db;
    if (!isMainThread()) {
        // The default connection belongs to the main thread: a worker keeps its own
        // unopened connection, so its statements fail and their callers report them.
        qCritical() << objectName() << "Ne mogu da otvorim konekciju za nit" << name << db.lastError().text();
        return db;
    }
    qCritical() << objectName() << "Ne mogu da otvorim novu konekciju, vracam default";
    return QSqlDatabase::database();
}

bool Baza::openThreadConnection()
{
    const QString name = threadConnectionName();
    const QString threadName = QThread::currentThread()->objectName();
    if (hasThreadConnection(name)) {
        qDebug() << objectName() << "Konekcija za nit vec postoji" << name << threadName << "Aktivne konekcije "
                 << QSqlDatabase::connectionNames();
        return true;
    }
    qDebug() << objectName() << "Aktivne konekcije " << QSqlDatabase::connectionNames() << "Kreiram konekciju za nit..."
             << name << threadName;
    if (isMainThread())
        s_openProblem.clear();
    forever {
        QSqlError openError;
        bool schemaFailed = false;
        {
            QSqlDatabase db = addThreadConnection(name);
            schemaFailed = isSqlite() && !QFile::exists(dbName) && !createSqliteFile(db);
            if (!schemaFailed) {

                qDebug() << "Otvaranje konekcije sa bazom podataka" << db;
                QElapsedTimer timer;
                timer.start();
                if (openConnection(db)) {
                    qDebug() << objectName() << "Konekcija otvorena za " << timer.elapsed() << "ms";
                    if (dbName == QLatin1String(":memory:")) {
                        dbExecFile(dbScript);
                    } else if (!isSqlite()) {
                        recordOpened();
                        createMissingSchema(db);
                    }
                    return true;
                }
                openError = db.lastError();
            }
        }
        if (schemaFailed) {
            // Unregistered, so that no later use opens the file again and takes an empty
            // database for a finished one; the next use tries the creation anew.
            QSqlDatabase::removeDatabase(name);
            return false;
        }
        // A file that cannot be opened is no matter for a server administrator: only a
        // server's refusal of what is still to be made leads to the root login.
        const QString code = isSqlite() ? QString() : openError.nativeErrorCode();
        const bool firstRefusal = code == kAccessDenied && !openedBefore();
        const bool rootOffered = code == kUnknownDatabase || firstRefusal;
        bool refused = !rootOffered || !dbConnectRoot();
        if (!refused && firstRefusal && accountExists()) {
            // The account is somebody's, with the password given to it: never changed here.
            sayOpenProblem(QStringLiteral("Server je odbio lozinku korisnika %1: korisnik vec postoji na serveru i "
                                          "nije mijenjan. Pokrenite program sa njegovom lozinkom (--db-password).")
                               .arg(dbUsername));
            refused = true;
        } else if (!refused && dbPassword.isEmpty()) {
            refused = !askNewUserPassword();
        } else if (code == kAccessDenied && !firstRefusal) {
            sayOpenProblem(QStringLiteral("Server je odbio prijavu korisnika %1, a ova kasa je bazu %2 vec otvarala: "
                                          "lozinka je promijenjena. Pokrenite program sa ispravnom lozinkom "
                                          "(--db-password).")
                               .arg(dbUsername, dbName));
        } else if (code == kNoRightsOnDatabase) {
            sayOpenProblem(QStringLiteral("Korisnik %1 nema prava na bazu %2. Administrator servera treba da dodijeli "
                                          "prava: GRANT ALL PRIVILEGES ON `%2`.* TO '%1'@'%3'")
                               .arg(dbUsername, dbName, refusedAccountHost(openError)));
        }
        if (refused) {
            // The root login took the main thread's connection: it is the application's
            // again, so whoever opens it next meets the account's own refusal, not the
            // administrator's.
            if (rootOffered && isMainThread())
                addThreadConnection(name);
            qCritical() << "Greska povezivanja sa serverom" << openError.text();
            return false;
        }
        qDebug() << objectName() << "Povezan root korisnik... kreiram bazu";
        if (dbCreateDatabase()) {
            qDebug() << objectName() << "Baza kreirana... pravim korisnika";
            if (dbCreateUser() && dbGrantUser())
                qDebug() << objectName() << "Kreiran korisnik i dodijeljena prava";
        }
        s_newUserPassword.clear();
        closeThreadConnection();
    }
}

QSqlDatabase Baza::addThreadConnection(const QString &name)
{
    qDebug() << "Podesavanje baze podataka - " << dbType;
    QSqlDatabase db = QSqlDatabase::addDatabase(dbType, name);
    if (!isMainThread() && !s_connectionOwner.hasLocalData())
        s_connectionOwner.setLocalData(new ThreadConnectionOwner(name));
    // No MYSQL_OPT_RECONNECT: reconnected inside a transaction, the library would run the
    // rest of it in a new session, each statement committed on its own. A lost session is
    // opened anew by the program, between transactions.
    if (dbType == QLatin1String("QMYSQL"))
        db.setConnectOptions(QStringLiteral("CLIENT_FOUND_ROWS"));
    qDebug() << "Podesavanje parametara za povezivanje";
    db.setHostName(dbHost);
    db.setPort(dbPort.toInt());
    db.setDatabaseName(dbName);
    db.setUserName(dbUsername);
    db.setPassword(dbPassword);
    return db;
}

bool Baza::openConnection(QSqlDatabase &db)
{
    if (!db.open())
        return false;
    if (isSqlite())
        applySqliteSettings(db);
    useUtf8mb4(db);
    if (db.driverName().contains(QLatin1String("MYSQL"))) {
        QSqlQuery wait(db);
        if (!wait.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(kLockWaitSeconds)))
            qWarning() << ownName() << "innodb_lock_wait_timeout" << db.connectionName() << wait.lastError().text();
    }
    return true;
}

void Baza::useUtf8mb4(const QSqlDatabase &db)
{
    // Qt's driver asks for utf8mb4 only from client libraries it knows by their version,
    // and takes MariaDB's own (3.x) for an old one: the session would keep three-byte
    // utf8 and refuse, or turn into "?", every character beyond it. Each server session
    // (its thread id) is set once, however the connection was opened.
    QSqlDriver *driver = db.driver();
    if (!driver || !db.isOpen())
        return;
    const QVariant handle = driver->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "MYSQL*") != 0)
        return;
    void *mysql = *static_cast<void *const *>(handle.constData());
    const ClientCharset *client = ClientCharset::get();
    if (!mysql || !client) {
        qCritical() << ownName() << "Ne mogu da postavim utf8mb4 za konekciju" << db.connectionName();
        return;
    }
    const char *const property = "kelvoraCharsetSession";
    const qulonglong session = client->threadId(mysql);
    if (driver->property(property).toULongLong() == session)
        return;
    if (client->setCharacterSet(mysql, "utf8mb4") != 0) {
        qCritical() << ownName() << "Ne mogu da postavim utf8mb4 za konekciju" << db.connectionName();
        return;
    }
    driver->setProperty(property, session);
}

void Baza::createMissingSchema(const QSqlDatabase &db)
{
    if (!installSchema || db.tables(QSql::Tables).contains(QStringLiteral("object")))
        return;
    // An administrator who made the shop's database and account leaves it empty; the
    // account holds every right on it, so the schema needs no root login.
    qDebug() << objectName() << "Baza nema tabelu object, kreiram semu" << dbName;
    if (!dbExecFile(QStringLiteral(":/sql/sql/") + dbType + QStringLiteral(".sql")))
        qCritical() << objectName() << "Sema baze nije kreirana" << dbName;
}

bool Baza::createSqliteFile(QSqlDatabase &db)
{
    qDebug() << "Kreiram bazu is upita";
    // The schema goes into a file already in its journal mode.
    bool created = db.open();
    if (created) {
        applySqliteSettings(db);
        created = dbExecFile(QStringLiteral(":/sql/sql/QSQLITE.sql"));
    }
    db.close();
    if (created || dbName == QLatin1String(":memory:"))
        return true;
    // A half-made file would be taken for a finished database at the next start.
    qCritical() << objectName() << "Sema baze nije kreirana, brisem nedovrsenu bazu" << dbName;
    removeSqliteFiles(dbName);
    return false;
}

bool Baza::removeSqliteFiles(const QString &path)
{
    bool removed = true;
    for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") }) {
        if (QFile::exists(path + suffix) && !QFile::remove(path + suffix)) {
            qCritical() << "Ne mogu da obrisem fajl baze" << path + suffix;
            removed = false;
        }
    }
    return removed;
}

bool Baza::applySqliteSettings(QSqlDatabase &db)
{
    // An in-memory database has no log to write ahead; SQLite answers "memory" and stays so.
    QSqlQuery query(db);
    const bool wal = query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && query.next();
    const QString mode = wal ? query.value(0).toString() : QString();
    if (!wal || (mode != QLatin1String("wal") && mode != QLatin1String("memory"))) {
        qCritical() << "Baza ne prelazi na WAL zurnal" << db.databaseName() << mode << query.lastError().text();
        return false;
    }
    query.finish();
    if (!query.exec(QStringLiteral("PRAGMA synchronous = FULL"))) {
        qCritical() << "Baza ne prihvata synchronous = FULL" << db.databaseName() << query.lastError().text();
        return false;
    }
    return true;
}

int Baza::setWalAutoCheckpoint(const QSqlDatabase &db, int pages)
{
    if (db.driverName() != QLatin1String("QSQLITE"))
        return -1;
    QSqlQuery query(db);
    // An in-memory database keeps no log to checkpoint.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode")) || !query.next()
        || query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return -1;
    query.finish();
    if (!query.exec(QStringLiteral("PRAGMA wal_autocheckpoint")) || !query.next()) {
        qWarning() << "Ne citam wal_autocheckpoint" << db.databaseName() << query.lastError().text();
        return -1;
    }
    const int before = query.value(0).toInt();
    query.finish();
    if (!query.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(pages))) {
        qWarning() << "Ne postavljam wal_autocheckpoint" << db.databaseName() << query.lastError().text();
        return -1;
    }
    return before;
}

bool Baza::checkpointWal(const QSqlDatabase &db)
{
    if (db.driverName() != QLatin1String("QSQLITE"))
        return true;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"))) {
        qWarning() << "Checkpoint WAL zurnala nije uspio" << db.databaseName() << query.lastError().text();
        return false;
    }
    return true;
}

bool Baza::threadsShareDatabase()
{
    return !isSqlite() || (!dbName.isEmpty() && dbName != QLatin1String(":memory:"));
}

void Baza::closeThreadConnection()
{
    const QString name = threadConnectionName();
    const QString threadName = QThread::currentThread()->objectName();
    if (isMainThread() || isSqlite()) {
        qWarning() << objectName() << "Pokrenuto zatvaranje glavne konekcije, greska?? Aktivne konekcije "
                   << QSqlDatabase::connectionNames();
        return;
    }
    if (!QSqlDatabase::contains(name)) {
        qWarning() << objectName() << "Konekcija za nit NE postoji" << name << threadName << "Aktivne konekcije "
                   << QSqlDatabase::connectionNames();
        return;
    }
    removeConnection(name);
}

// --- server administration ------------------------------------------------------------------

bool Baza::dbConnectRoot()
{
    qDebug() << "Povezivanje sa bazom (root) " << dbType;
    s_newUserPassword.clear();
    if (!canShowDialogs()) {
        qCritical() << objectName()
                    << "Prijava root korisnika trazi dijalog, a on se ovdje ne moze prikazati (bez grafickog "
                       "interfejsa ili van njegove niti)";
        return false;
    }
    QSqlDatabase::addDatabase(dbType);

    QInputDialog dialog;
    prepareRootDialog(dialog);
    QString user = QStringLiteral("root");
    QString reason;
    forever {
        // A refused login says why on the next pass, where the operator can read it.
        dialog.setLabelText(reason.isEmpty() ? QStringLiteral("Unesi korisnicko ime")
                                             : reason + QStringLiteral("\n\nUnesi korisnicko ime"));
        dialog.setTextEchoMode(QLineEdit::Normal);
        dialog.setTextValue(user);
        if (runDialog(&dialog) != QDialog::Accepted)
            return false;
        user = dialog.textValue();

        QString password;
        if (!askPassword(dialog, QStringLiteral("Unesi loziknu"), &password))
            return false;

        QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(QSqlDatabase::defaultConnection), false);
        db.setHostName(dbHost);
        db.setPort(dbPort.toInt());
        db.setDatabaseName(QString());
        db.setUserName(user);
        db.setPassword(password);
        qDebug() << "Otvaranje konekcije sa bazom podataka (root)" << db;
        if (openConnection(db))
            return true;
        reason = db.lastError().text();
        qCritical() << objectName() << reason;
    }
}

bool Baza::askNewUserPassword()
{
    // The account is made with a password of its own: one with none would let anybody on
    // the machine into the shop's database.
    s_newUserPassword.clear();
    QInputDialog dialog;
    prepareRootDialog(dialog);
    QString reason;
    forever {
        QString password;
        if (!askPassword(dialog, reason + QStringLiteral("Unesi lozinku za korisnika ") + dbUsername, &password))
            return false;
        if (!password.isEmpty()) {
            s_newUserPassword = password;
            return true;
        }
        reason = QStringLiteral("Lozinka ne smije biti prazna.\n\n");
    }
}

bool Baza::accountExists()
{
    SqlQuery existing(threadConnection());
    existing.prepare(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = ? AND Host = 'localhost'"));
    existing.addBindValue(dbUsername);
    return existing.exec() && existing.next() && existing.value(0).toInt() > 0;
}

void Baza::sayOpenProblem(const QString &words)
{
    qCritical().noquote() << objectName() << words;
    if (isMainThread())
        s_openProblem = words;
}

QString Baza::openProblem()
{
    return s_openProblem;
}

bool Baza::quoteName(const QSqlDatabase &db, const QString &name, QString *quoted)
{
    // Names go into statements that cannot take bound values, so only plain identifiers
    // are accepted, and they are quoted all the same.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_$]{1,64}$"));
    if (!identifier.match(name).hasMatch() || !db.driver()) {
        qCritical() << objectName() << "Neispravno ime baze ili korisnika:" << name;
        return false;
    }
    *quoted = db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
    return true;
}

QString Baza::passwordLiteral(const QSqlDatabase &db) const
{
    QSqlField field(QStringLiteral("password"), QVariant::String);
    const QString &password = dbPassword.isEmpty() ? s_newUserPassword : dbPassword;
    field.setValue(password.isNull() ? QStringLiteral("") : password);
    return db.driver()->formatValue(field);
}

QString Baza::maskPassword(const QString &text) const
{
    return SqlScript(true).mask(text, {dbPassword.isEmpty() ? s_newUserPassword : dbPassword});
}

bool Baza::dbCreateDatabase()
{
    QSqlDatabase db = threadConnection();
    QString name;
    if (!quoteName(db, dbName, &name))
        return false;
    SqlQuery create(db);
    const bool created
        = create.exec(QStringLiteral("CREATE database ") + name + QStringLiteral(" DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"));
    if (!created)
        qCritical() << objectName() << create.lastError().text();

    SqlQuery use(db);
    if (!use.exec(QStringLiteral("USE ") + name)) {
        qCritical() << objectName() << use.lastError().text();
        return false;
    }
    if (!created) {
        // A database that already holds tables was made by an earlier installation; its
        // schema is the updater's business, and running the schema again would only fail.
        SqlQuery tables(db);
        tables.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = ?"));
        tables.addBindValue(dbName);
        if (tables.exec() && tables.next() && tables.value(0).toInt() > 0) {
            qDebug() << objectName() << "Baza vec postoji i ima tabele, sema se ne pokrece" << dbName;
            return true;
        }
    }
    const bool ok = dbExecFile(QStringLiteral(":/sql/sql/") + dbType + QStringLiteral(".sql"));
    if (!ok && created) {
        // Dropped again, so that the next attempt starts from an empty database instead of
        // taking a half-made one for finished.
        qCritical() << objectName() << "Sema baze nije kreirana, brisem nedovrsenu bazu" << dbName;
        SqlQuery drop(db);
        drop.exec(QStringLiteral("DROP DATABASE ") + name);
    }
    return ok;
}

bool Baza::dbCreateUser()
{
    QSqlDatabase db = threadConnection();
    QString user;
    if (!quoteName(db, dbUsername, &user))
        return false;
    // An account that exists belongs to the administrator, with the password and rights
    // given to it: it is used as it stands.
    if (accountExists()) {
        qDebug() << objectName() << "Korisnik vec postoji, ne mijenjam ga" << dbUsername;
        return true;
    }
    if (dbPassword.isEmpty() && s_newUserPassword.isEmpty()) {
        qCritical() << objectName() << "Korisnik se ne pravi bez lozinke" << dbUsername;
        return false;
    }
    const QString account = user + QStringLiteral("@'localhost'");
    SqlQuery create(db);
    const bool ok = create.exec(QStringLiteral("CREATE USER ") + account + QStringLiteral(" IDENTIFIED BY ")
                                + passwordLiteral(db) + QStringLiteral(";"));
    if (!ok) {
        qCritical() << objectName() << maskPassword(create.lastError().text());
        return false;
    }
    if (dbPassword.isEmpty())
        dbPassword = s_newUserPassword;
    return true;
}

bool Baza::dbGrantUser()
{
    QSqlDatabase db = threadConnection();
    QString user;
    QString database;
    if (!quoteName(db, dbUsername, &user) || !quoteName(db, dbName, &database))
        return false;
    // The shop's own database and nothing more: the account cannot reach another shop's
    // data on a shared server nor hand rights on.
    SqlQuery grant(db);
    if (grant.exec(QStringLiteral("GRANT ALL PRIVILEGES ON ") + database + QStringLiteral(".* TO ") + user
                   + QStringLiteral("@'localhost'")))
        return true;
    qCritical() << objectName() << maskPassword(grant.lastError().text());
    return false;
}

void Baza::dbDropUser()
{
    QString user;
    if (quoteName(threadConnection(), dbUsername, &user))
        dbExec(QStringLiteral("DROP USER ") + user + QStringLiteral("@localhost"), QStringLiteral(";"));
}

void Baza::dbDropDatabase()
{
    QString name;
    if (quoteName(threadConnection(), dbName, &name))
        dbExec(QStringLiteral("DROP database ") + name, QStringLiteral(";"));
}

bool Baza::dbDrop()
{
    if (isSqlite()) {
        if (!canShowDialogs()) {
            qCritical() << objectName() << "Brisanje baze trazi potvrdu, a dijalog se ovdje ne moze prikazati";
            return false;
        }
        QMessageBox confirm(QMessageBox::Question, QStringLiteral("Brisanje baze podataka"),
                            QStringLiteral("Obrisati bazu podataka %1? Svi podaci ce biti izgubljeni, a program "
                                           "ce se zatvoriti.")
                                .arg(dbName),
                            QMessageBox::Yes | QMessageBox::No);
        confirm.setDefaultButton(QMessageBox::No);
        if (runDialog(&confirm) != QMessageBox::Yes) {
            qDebug() << objectName() << "Brisanje baze otkazano" << dbName;
            return false;
        }
        if (!removeSqliteFiles(dbName))
            qCritical() << objectName() << "Ne mogu da obrisem bazu" << dbName;
        QCoreApplication::exit(0);
        return false;
    }
    if (!dbConnectRoot())
        return false;
    const QString own = threadConnectionName();
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name != own)
            QSqlDatabase::removeDatabase(name);
    }
    dbDropUser();
    dbDropDatabase();
    QCoreApplication::exit(0);
    return false;
}

bool Baza::importDatabase()
{
    QFile file(dbName + QStringLiteral(".sql"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical() << objectName() << "greska prilikom importa baze" << file.errorString();
        return false;
    }
    QSqlDatabase db = threadConnection();
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString statement;
    int executed = 0;
    int failed = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1String("--")))
            continue;
        // A line break is white space to SQL; without it "a\nFROM" would become "aFROM".
        if (!statement.isEmpty())
            statement += QLatin1Char('\n');
        statement += line;
        if (!line.trimmed().endsWith(QLatin1Char(';')))
            continue;
        SqlQuery query(db);
        if (query.exec(statement)) {
            ++executed;
        } else {
            ++failed;
            qCritical() << objectName() << " Greska izvrsavanja upita \r\n" << statement << "\r\n"
                        << query.lastError().text();
        }
        statement.clear();
    }
    qDebug() << objectName() << "izvseni upiti (uspjeli/neuspjeli) " << executed << "/" << failed;
    return failed == 0;
}

void Baza::migrate()
{
    QSqlDatabase db = threadConnection();
    SqlQuery select(QStringLiteral("select * from migration"), db);
    while (select.next()) {
        if (select.value(QStringLiteral("version")).toString() == QLatin1String("init"))
            return;
    }
    if (!dbExecFile(QStringLiteral(":/sql/schema.sql")))
        return;
    // The table's unit for the driver, as the updater writes it: SQLite has no NOW() and
    // keeps the program's milliseconds, MySQL the server's seconds.
    SqlQuery insert(db);
    if (isSqlite()) {
        insert.prepare(QStringLiteral("INSERT INTO migration (version, apply_time) VALUES ('init', ?)"));
        insert.addBindValue(SystemClock::currentMSecsSinceEpoch());
    } else {
        insert.prepare(QStringLiteral("INSERT INTO migration (version, apply_time) VALUES ('init', UNIX_TIMESTAMP())"));
    }
    if (!insert.exec())
        qCritical() << objectName() << insert.lastError().text();
}

void Baza::showFeatures()
{
    static const QList<QPair<QSqlDriver::DriverFeature, const char *>> features{
        {QSqlDriver::Transactions, "Transactions"},
        {QSqlDriver::QuerySize, "QuerySize"},
        {QSqlDriver::BLOB, "BLOB"},
        {QSqlDriver::Unicode, "Unicode"},
        {QSqlDriver::PreparedQueries, "PreparedQueries"},
        {QSqlDriver::NamedPlaceholders, "NamedPlaceholders"},
        {QSqlDriver::PositionalPlaceholders, "PositionalPlaceholders"},
        {QSqlDriver::LastInsertId, "LastInsertId"},
        {QSqlDriver::BatchOperations, "BatchOperations"},
        {QSqlDriver::SimpleLocking, "SimpleLocking"},
        {QSqlDriver::LowPrecisionNumbers, "LowPrecisionNumbers"},
        {QSqlDriver::EventNotifications, "EventNotifications"},
        {QSqlDriver::FinishQuery, "FinishQuery"},
        {QSqlDriver::MultipleResultSets, "MultipleResultSets"},
        {QSqlDriver::CancelQuery, "CancelQuery"},
    };
    QSqlDatabase db = threadConnection();
    qDebug() << objectName() << "Driver features:";
    for (const auto &feature : features) {
        const bool has = db.driver() && db.driver()->hasFeature(feature.first);
        const QString line = QLatin1String(has ? " + QSqlDriver::" : " - QSqlDriver::") + QLatin1String(feature.second);
        if (!has && feature.first == QSqlDriver::Transactions)
            qCritical().noquote() << line;
        else
            qDebug().noquote() << line;
    }
}

void Baza::dumpConnectionNames()
{
}

// --- scripts ----------------------------------------------------------------------------------

bool Baza::failRun(const QStringList &reasons)
{
    Job *job = new Job(kJobName);
    job->setTotal(1);
    for (const QString &reason : reasons) {
        qCritical() << objectName() << "Skripta nije pokrenuta:" << reason;
        job->setErrorCount(job->errorCount() + 1);
        job->setLastError(reason);
    }
    job->finish();
    job->release();
    return false;
}

bool Baza::dbExec(QString file, QString delimiter)
{
    return dbExecScript(file, delimiter, nullptr);
}

bool Baza::dbExecScript(const QString &file, const QString &delimiter, QString *failedStatement)
{
    const QStringList unclosed = SqlScript::unclosedPlaceholders(file);
    if (!unclosed.isEmpty()) {
        QStringList reasons;
        for (const QString &line : unclosed)
            reasons << QStringLiteral("placeholder bez zatvarajucih }}: ") + line;
        return failRun(reasons);
    }

    // The script is cut before it is filled, so no answer can move a statement boundary,
    // and a script that cannot be cut asks nothing.
    QStringList errors;
    const QStringList statements = SqlScript::split(file, delimiter, &errors);
    if (!errors.isEmpty())
        return failRun(errors);

    QStringList labels;
    QMap<QString, QString> defaults;
    for (const SqlScript::Placeholder &placeholder : SqlScript::placeholders(file)) {
        QCoreApplication::processEvents();
        if (!labels.contains(placeholder.label))
            labels << placeholder.label;
        defaults[placeholder.label] = placeholder.defaultValue;
    }

    QMap<QString, QString> values;
    QStringList secrets;
    if (!labels.isEmpty()) {
        QStringList asked;
        for (const QString &label : labels) {
            if (!installer.contains(label))
                asked << label;
        }
        if (!asked.isEmpty()) {
            if (!canShowDialogs()) {
                qCritical() << objectName() << "Skripta trazi vrijednosti koje se ovdje ne mogu pitati" << asked;
                return false;
            }
            PlaceholderForm form;
            for (const QString &label : asked)
                form.addRow(label, defaults.value(label));
            form.finish();
            if (runDialog(&form) != QDialog::Accepted)
                return false;
            for (const QString &label : asked)
                values[label] = form.value(label);
        }
        for (const QString &label : labels) {
            if (installer.contains(label))
                values[label] = installer.value(label).toString();
            if (SqlScript::isSecret(label) && !values.value(label).isEmpty())
                secrets << values.value(label);
        }
    }

    QSqlDatabase db = threadConnection();
    const SqlScript script(db.driverName().contains(QLatin1String("MYSQL")));
    for (const QString &label : labels) {
        qDebug() << objectName() << "Sql variabla :" << label << " postavljena na "
                 << script.mask(values.value(label), secrets);
    }
    QString misplaced;
    const QString filled = script.fill(file, values, &misplaced);
    if (!misplaced.isEmpty())
        return failRun({QStringLiteral("vrijednost za \"%1\" nije broj ni rijec, a stoji van navodnika").arg(misplaced)});
    if (!labels.isEmpty())
        installer.clear();
    qDebug().noquote() << objectName() << " Execute init script:\r\n" << script.mask(filled, secrets);

    const TillZoneForScript tillZone(db);
    Job *job = new Job(kJobName);
    job->setTotal(statements.size());
    int failures = 0;
    auto fail = [&](const QString &statement, const QString &error) {
        if (failedStatement && failures == 0)
            *failedStatement = script.mask(statement, secrets);
        job->setErrorCount(++failures);
        job->setLastError(script.mask(error, secrets));
        qCritical() << objectName() << "Error executing query " << script.mask(statement, secrets)
                    << script.mask(error, secrets);
    };
    auto run = [&](const QString &text) {
        QString unused;
        const QString statement = script.fill(text, values, &unused);
        SqlQuery query(db);
        if (query.exec(statement)) {
            qDebug() << objectName() << " Executed SQL: " << script.mask(statement, secrets);
            return;
        }
        const QString error = query.lastError().text();
        // Pieces holding only a comment, which a server may reject as an empty query.
        if (script.isCommentOnly(text))
            qWarning() << objectName() << "Skip executing query " << script.mask(statement, secrets)
                       << script.mask(error, secrets);
        else
            fail(statement, error);
    };

    QString pending;
    for (const QString &piece : statements) {
        QCoreApplication::processEvents();
        if (pending.isEmpty()) {
            pending = leftTrimmed(piece);
        } else {
            // Inside a literal or comment: the piece is part of it, blanks and all.
            pending += piece;
        }
        if (!pending.isEmpty()) {
            if (script.contextAtEnd(pending) != SqlScript::Code) {
                pending += delimiter;
            } else {
                run(pending.trimmed());
                pending.clear();
            }
        }
        job->nextTask();
    }
    if (!pending.isEmpty()) {
        pending.chop(delimiter.size());
        if (script.contextAtEnd(pending) == SqlScript::LineComment)
            run(pending.trimmed());
        else
            fail(pending.trimmed(), QStringLiteral("navodnik ili komentar nije zatvoren do kraja skripte"));
    }
    job->finish();
    job->release();
    return failures == 0;
}

bool Baza::dbExecFile(QString fileName)
{
    return dbExec(SqlScript::read(fileName), QStringLiteral(";"));
}

bool Baza::dbInitScenario(QString names)
{
    return dbExec(SqlScript::scenarios(names, dbType), QStringLiteral(";"));
}

// --- labels and the shared relational models -----------------------------------------------

namespace {
struct Label
{
    const char *name;
    const char *text;
};

const Label kTableLabels[] = {
    { "access_record", "Access Record" }, { "document", "Document" },
    { "document_item", "Document Item" }, { "fiscal_closure", "Fiscal Closure" },
    { "item", "Item" },                   { "collection", "Item Group" },
    { "language", "Language" },           { "object", "Object" },
    { "payment", "Payment" },             { "property", "Property" },
    { "script", "Script" },               { "sequence", "Sequence" },
    { "subject", "Subject" },             { "tax", "Tax" },
    { "translation", "Translation" },     { "user", "User" },
    { "shift", "Shift" },                 { "variable", "Variable" },
};

// Tried in this order, so "x_property_history" is the history of x's properties.
const Label kCompanionEndings[] = {
    { "_graph", " [Graph]" },
    { "_history", " [History]" },
    { "_property", " [Property]" },
    { "_translation", " [Translation]" },
};

struct FieldLabel
{
    const char *table;
    const char *field;
    const char *text;
};

// "crud" is no table: it names the kinds of access to one.
const FieldLabel kFieldLabels[] = {
    { "subject_graph", "id", "ID" },
    { "subject_graph", "layer", "Layer" },
    { "subject_graph", "parent_id", "Parent ID" },
    { "subject_graph", "parent", "Parent" },
    { "subject_graph", "child_id", "Child ID" },
    { "subject_graph", "child", "Child" },
    { "subject_graph", "name", "Name" },
    { "subject_graph", "weight", "Weight" },
    { "crud", "insert", "Insert" },
    { "crud", "update", "Update" },
    { "crud", "delete", "Delete" },
    { "crud", "select", "Select" },
    { "crud", "revert", "Revert" },
    { "crud", "commit", "Commit" },
    { "document", "type", "Type" },
    { "document", "customer_id", "Customer ID" },
    { "document", "supplier_id", "Supplier ID" },
    { "document", "description", "Decription" },
    { "document", "issue_date", "Issue Date" },
    { "document", "receipt_date", "Receipt Date" },
    { "document", "due_date", "Due Date" },
    { "document", "payment_date", "Payment Date" },
    { "document", "status", "Status" },
    { "document_item", "document_id", "Document ID" },
    { "document_item", "item_id", "Item ID" },
    { "document_item", "description", "Decription" },
    { "document_item", "quantity", "Quantity" },
    { "document_item", "price", "Price" },
    { "document_item", "discount", "Discount" },
    { "fiscal_closure", "closure", "Closure seq" },
    { "fiscal_closure", "total", "Total" },
    { "fiscal_closure", "closed_at", "Close Date" },
    { "fiscal_closure", "started_at", "Start Date" },
    { "item", "collection_id", "Collection ID" },
    { "item", "tax_id", "Tax ID" },
    { "item", "type", "Type" },
    { "item", "name", "Name" },
    { "item", "measure", "Measure" },
    { "item", "price", "Price" },
    { "language", "code", "Code" },
    { "language", "name", "Name" },
    { "object", "class", "Class" },
    { "object", "name", "Name" },
    { "object", "config", "Config" },
    { "object", "active", "Active" },
    { "subject", "address", "Address" },
    { "subject", "code", "Code" },
    { "subject", "vat", "VAT" },
    { "subject", "type", "Type" },
    { "subject", "name", "Name" },
    { "subject", "status", "Status" },
    { "tax", "name", "Name" },
    { "tax", "percent", "Percent" },
    { "tax", "tax_group", "Tax Group" },
    { "translation", "language_code", "language Code" },
    { "translation", "context", "Context" },
    { "translation", "text", "Text" },
    { "translation", "translation", "Translation" },
    { "user", "name", "Name" },
    { "user", "password", "Password" },
    { "user", "username", "Username" },
    { "user", "email", "e-mail" },
    { "user", "visible", "Visible" },
    { "user", "active", "Active" },
    { "user", "flags", "Flags" },
    { "shift", "end", "End" },
    { "shift", "start", "Start" },
    { "shift", "user_id", "User ID" },
    { "card", "vendor", "Vendor" },
    { "card", "subject", "Subject" },
    { "card", "vendor_id", "Vendor ID" },
    { "card", "subject_id", "Subject ID" },
    { "card", "type", "Type" },
    { "card", "code", "Code" },
    { "card", "name", "Name" },
    { "card", "pin", "PIN" },
    { "card", "valid_until", "Valid until" },
    { "card", "valid_from", "Valid from" },
    { "card", "remote_id", "Remote ID" },
    { "card", "version", "Version" },
};

const Label kItemTypeLabels[] = { { "service", "Service" }, { "money", "Money" }, { "good", "Good" } };

QString translated(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("Baza", text, disambiguation);
}

// Table labels are looked up without disambiguation: "Translation" is the label of table
// `translation` ("Prevodi") and, under that table's name, the label of its column
// `translation` ("Prevod").
QString translatedTableLabel(const QString &table)
{
    for (const Label &label : kTableLabels) {
        if (table == QLatin1String(label.name))
            return translated(label.text);
    }
    for (const Label &ending : kCompanionEndings) {
        const QLatin1String suffix(ending.name);
        if (table.endsWith(suffix))
            return translatedTableLabel(table.left(table.size() - suffix.size())) + translated(ending.text);
    }
    return table;
}

// Every saved row's log line shows its table's label, so each thread keeps the labels it
// made. They are kept only while the application object is watched for a change of its
// translations (installing or removing a translator sends it a LanguageChange): every
// change, and the application's end, moves the generation on, which empties each
// thread's labels at its next look-up.
QAtomicInt s_tableLabelGeneration;
QAtomicInt s_tableLabelsWatched;

class TableLabelLanguageWatcher : public QObject
{
public:
    explicit TableLabelLanguageWatcher(QCoreApplication *app)
        : QObject(app)
    {
        app->installEventFilter(this);
        s_tableLabelGeneration.fetchAndAddOrdered(1);
        s_tableLabelsWatched.storeRelease(1);
    }
    ~TableLabelLanguageWatcher() override
    {
        s_tableLabelsWatched.storeRelease(0);
        s_tableLabelGeneration.fetchAndAddOrdered(1);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange && watched == parent())
            s_tableLabelGeneration.fetchAndAddOrdered(1);
        return false;
    }
};

// Whether labels may be kept: the watcher is put on the application from its own thread
// the first time that thread asks for a label.
bool tableLabelsWatched()
{
    if (s_tableLabelsWatched.loadAcquire())
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread() || app->closingDown())
        return false;
    new TableLabelLanguageWatcher(app);
    return true;
}

} // namespace

QString Baza::trTableName(QString table)
{
    if (!tableLabelsWatched())
        return translatedTableLabel(table);
    struct Kept
    {
        int generation = -1;
        QHash<QString, QString> labels;
    };
    thread_local Kept kept;
    // Read before a label is made: a change meanwhile leaves it under the old generation.
    const int generation = s_tableLabelGeneration.loadAcquire();
    if (kept.generation != generation) {
        kept.labels.clear();
        kept.generation = generation;
    }
    auto it = kept.labels.constFind(table);
    if (it == kept.labels.constEnd()) {
        // Rows read from peers may name tables of their own: the list stays small.
        if (kept.labels.size() >= 1024)
            kept.labels.clear();
        it = kept.labels.insert(table, translatedTableLabel(table));
    }
    return it.value();
}

QString Baza::trFieldName(QString table, QString field)
{
    for (const FieldLabel &label : kFieldLabels) {
        if (table == QLatin1String(label.table) && field == QLatin1String(label.field))
            return translated(label.text, label.table);
    }
    return field;
}

QString Baza::trFieldValue(QString table, QString field, QString value)
{
    if (table != QLatin1String("item") || field != QLatin1String("type"))
        return value;
    for (const Label &label : kItemTypeLabels) {
        if (value == QLatin1String(label.name))
            return translated(label.text, "Item.Type");
    }
    return value;
}

void Baza::trHeaderData(QAbstractItemModel *model, QString table)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString name = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        model->setHeaderData(column, Qt::Horizontal, trFieldName(table, name), Qt::EditRole);
    }
}

QSqlRelationalTableModel *Baza::relationalTableModel(QString table)
{
    if (QSqlRelationalTableModel *model = relationalTableModelMap.value(table))
        return model;
    if (isMainThread())
        threadConnection(); // opens the default connection when nothing has yet
    auto *model = new QSqlRelationalTableModel(nullptr, QSqlDatabase::database());
    model->setTable(table);
    // Rows whose key is empty or points nowhere must still show.
    model->setJoinMode(QSqlRelationalTableModel::LeftJoin);
    const QSqlRecord columns = model->record();
    for (int i = 0; i < columns.count(); ++i)
        model->setHeaderData(i, Qt::Horizontal, trFieldName(table, columns.fieldName(i)), Qt::EditRole);
    detectRelations(model);
    if (!model->select())
        qWarning() << objectName() << "Tabela se ne moze procitati" << table << model->lastError().text();
    relationalTableModelMap.insert(table, model);
    return model;
}

namespace {
// A relation shows the referenced row's "name"; a table without one would make the whole
// model's query fail and the screen show no rows at all, so its key stays a plain number.
bool hasNameColumn(const QSqlDatabase &db, const QString &table)
{
    return db.record(table).indexOf(QStringLiteral("name")) >= 0;
}

void setNameRelation(QSqlRelationalTableModel *model, int column, const QString &table, const QString &key)
{
    model->setRelation(column, QSqlRelation(table, key, QStringLiteral("name")));
    qDebug() << column << table << key << (model->relation(column).isValid() ? "true" : "false")
             << model->relationModel(column);
}
} // namespace

void Baza::detectRelations(QSqlRelationalTableModel *m_table)
{
    QSqlDatabase db = threadConnection();
    const QSqlRecord columns = m_table->record();
    if (db.driverName() == QLatin1String("QMYSQL")) {
        SqlQuery query(db);
        query.prepare(QStringLiteral("SELECT * FROM `information_schema`.`KEY_COLUMN_USAGE` fk where fk.TABLE_SCHEMA = ? "
                                     "and fk.TABLE_NAME = ? and fk.REFERENCED_TABLE_SCHEMA = ?"));
        query.addBindValue(dbName);
        query.addBindValue(m_table->tableName());
        query.addBindValue(dbName);
        if (!query.exec()) {
            qCritical() << "detect relations error " << query.lastError().text();
            return;
        }
        while (query.next()) {
            const int column = columns.indexOf(query.value(QStringLiteral("COLUMN_NAME")).toString());
            const QString table = query.value(QStringLiteral("REFERENCED_TABLE_NAME")).toString();
            if (column >= 0 && hasNameColumn(db, table))
                setNameRelation(m_table, column, table, query.value(QStringLiteral("REFERENCED_COLUMN_NAME")).toString());
        }
        return;
    }
    const QStringList tables = db.tables(QSql::Tables);
    for (int column = 0; column < columns.count(); ++column) {
        const QString name = columns.fieldName(column);
        if (!name.endsWith(QLatin1String("_id")))
            continue;
        const QString table = name.left(name.size() - 3);
        if (!tables.contains(table) || !hasNameColumn(db, table))
            continue;
        qDebug() << " Podesavam relaciju za polje " << m_table->tableName() + QLatin1Char('.') + name;
        setNameRelation(m_table, column, table, QStringLiteral("id"));
    }
}
