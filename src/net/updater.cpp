#include "updater.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/record.h"
#include "db/serverlock.h"
#include "db/sqlquery.h"
#include "net/builtinmigrations.h"
#include "core/secretproperty.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMutexLocker>
#include <QSqlError>
#include <QSysInfo>
#include <QToolBar>
#include <QUrl>

Updater *Updater::one = nullptr;
QString Updater::targetDbVersion = QStringLiteral("20220208160546");
// The update host is an installation setting: scenarios set `url` to their own service.
const QString Updater::defaultUrl = QStringLiteral("https://update.kelvora.example/update.php");
const QString Updater::installedPrefix = QStringLiteral("app:");

namespace {

const char *const kAppVersion = "20210412225000";
// Recorded like a real version so the store renumbering happens once per database; it
// sorts below every real version and so never becomes the database version.
const char *const kStoreMigration = "20000000000000";
// How long a start waits for another till's migrations; on a large database one version
// can rebuild a table for minutes.
constexpr int kMigrationLockWaitSeconds = 30 * 60;

std::function<void()> &configMovedHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

Updater::Updater(QObject *parent)
    : Object(parent)
{
    m_url = defaultUrl;
    setAppVersion(QLatin1String(kAppVersion));
    loadMigrations();
    updateDbVersion();
    m_icon.setIcon(QIcon(QStringLiteral(":/RES/gear.png")));
    if (one) {
        qCritical() << objectName() << "Vec postoji instanca Updater, zasto je kreirana nova?";
        return;
    }
    one = this;
}

Updater::~Updater()
{
    if (one == this)
        one = nullptr;
}

Updater *Updater::instance()
{
    if (!one)
        new Updater();
    return one;
}

bool Updater::hasInstance()
{
    return one != nullptr;
}

void Updater::setConfigMovedHandler(std::function<void()> handler)
{
    configMovedHandler() = std::move(handler);
}

// --- properties ---------------------------------------------------------------------------

void Updater::setUrl(QString url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged(m_url);
}

void Updater::setScenario(QString scenario)
{
    if (m_scenario == scenario)
        return;
    m_scenario = scenario;
    emit scenarioChanged(m_scenario);
}

void Updater::setUuid(QString uuid)
{
    if (m_uuid == uuid)
        return;
    m_uuid = uuid;
    emit uuidChanged(m_uuid);
}

void Updater::setAppVersion(QString appVersion)
{
    if (m_appVersion == appVersion)
        return;
    m_appVersion = appVersion;
    emit appVersionChanged(m_appVersion);
}

void Updater::setAllowLoopbackHttp(bool allow)
{
    if (m_allowLoopbackHttp == allow)
        return;
    m_allowLoopbackHttp = allow;
    emit allowLoopbackHttpChanged(allow);
}

void Updater::setUpdatePublicKey(QString key)
{
    if (m_updatePublicKey == key)
        return;
    m_updatePublicKey = key;
    emit updatePublicKeyChanged(key);
}

QString Updater::dbVersion() const
{
    QMutexLocker locker(&m_lock);
    return m_migrations.isEmpty() ? QStringLiteral("0") : m_migrations.lastKey();
}

QString Updater::version() const
{
    const QString db = dbVersion();
    return m_appVersion < db ? db : m_appVersion;
}

// --- device report and tool bar -----------------------------------------------------------

QJsonObject Updater::jsonObjectInit()
{
    // Holding Control while the report goes out asks the service for the develop channel.
    const bool develop = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                         && QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);

    const QString program = QCoreApplication::applicationFilePath();
    const QJsonObject app{
        {QStringLiteral("qt"), QStringLiteral(QT_VERSION_STR)},
        {QStringLiteral("architecture"), QSysInfo::buildCpuArchitecture()},
        {QStringLiteral("version"), appVersion()},
        {QStringLiteral("modified"), QFileInfo(program).lastModified().toString(QStringLiteral("yyyyMMddHHmmss"))},
        {QStringLiteral("directory"), QDir::currentPath()},
        {QStringLiteral("file"), program},
    };
    const QJsonObject db{
        {QStringLiteral("driver"), Baza::dbType},
        {QStringLiteral("version"), dbVersion()},
    };
    const QJsonObject os{
        {QStringLiteral("product"), QSysInfo::productType()},
        {QStringLiteral("name"), QSysInfo::prettyProductName()},
        {QStringLiteral("architecture"), QSysInfo::currentCpuArchitecture()},
    };

    QJsonObject report{{QStringLiteral("app"), app}, {QStringLiteral("db"), db}, {QStringLiteral("os"), os}};
    const QList<QObject *> printers = Object::findClass(QStringLiteral("FiscalPrinter"));
    if (printers.size() == 1) {
        report.insert(QStringLiteral("fp"),
                      QJsonObject{{QStringLiteral("class"), QString::fromLatin1(printers.first()->metaObject()->className())}});
    }
    report.insert(QStringLiteral("version"), version());
    report.insert(QStringLiteral("scenario"), develop ? QStringLiteral("develop") : m_scenario);
    // The service tells installations apart by this constant; the real system is under "os".
    report.insert(QStringLiteral("platform"), QStringLiteral("windows"));
    report.insert(QStringLiteral("uuid"), m_uuid);
    return report;
}

QToolBar *Updater::newToolBar()
{
    auto *toolBar = new QToolBar;
    // The menu only owns the action; it is never shown and goes with the tool bar.
    auto *menu = new QMenu(objectName());
    connect(toolBar, &QObject::destroyed, menu, &QObject::deleteLater);
    auto *action = new QAction(m_icon.icon(), tr("Application update"), menu);
    menu->addAction(action);
    connect(&m_icon, &ActiveIcon::iconChanged, action, &QAction::setIcon);
    action->setStatusTip(tr("Check for application updates"));
    connect(action, &QAction::triggered, this, &Updater::update);
    toolBar->setWindowTitle(objectName());
    toolBar->setToolTip(objectName());
    toolBar->addActions(menu->actions());
    return toolBar;
}

// --- migrations ---------------------------------------------------------------------------

bool Updater::hasVersion(const QString &version) const
{
    QMutexLocker locker(&m_lock);
    return m_migrations.contains(version);
}

void Updater::loadMigrations()
{
    qDebug() << objectName() << "Ucitavanje verzija iz baze";
    SqlQuery query(Baza::instance()->threadConnection());
    const bool read = query.exec(QStringLiteral("SELECT * from migration"));
    {
        QMutexLocker locker(&m_lock);
        m_migrations.clear();
    }
    if (!read)
        return;
    while (query.next()) {
        const QString version = query.value(QStringLiteral("version")).toString();
        if (version.startsWith(installedPrefix))
            continue;
        const qint64 applied = query.value(QStringLiteral("apply_time")).toLongLong();
        {
            QMutexLocker locker(&m_lock);
            m_migrations.insert(version, applied);
        }
        if (applied == 0)
            qCritical() << objectName() << "Verzija nije primijenjena " << version;
        emit dbVersionChanged(dbVersion());
    }
}

bool Updater::isApplied(QString version)
{
    bool empty;
    {
        QMutexLocker locker(&m_lock);
        empty = m_migrations.isEmpty();
    }
    if (empty)
        loadMigrations();
    return hasVersion(version);
}

bool Updater::patchDatabase(QString v, QString sql, QString delimiter)
{
    if (hasVersion(v)) {
        qWarning() << objectName() << "Verzina je vec primijenjena" << v;
        return true;
    }
    const QString script = sql.isEmpty() ? patchResource(v) : sql;
    // The runner answers false when any statement failed: such a version stays unrecorded
    // and is tried again at the next start, instead of being taken as applied half-done.
    // SQLite changes its schema inside a transaction, so a version's statements are kept
    // or undone together. MySQL commits each schema change by itself: its patches are
    // written so that running one again after a failure does no harm.
    QSqlDatabase db = Baza::instance()->threadConnection();
    const bool atomic = db.driverName() == QLatin1String("QSQLITE");
    SqlQuery begin(db);
    if (atomic && !begin.exec(QStringLiteral("SAVEPOINT migration"))) {
        qCritical() << objectName() << "Greska primjene verzije" << v << begin.lastError().text();
        return false;
    }
    QString failed;
    bool ran = Baza::instance()->dbExecScript(script, delimiter, &failed);
    if (atomic) {
        SqlQuery end(db);
        if (ran && !end.exec(QStringLiteral("RELEASE SAVEPOINT migration"))) {
            ran = false;
            failed = QStringLiteral("RELEASE: ") + end.lastError().text();
        }
        if (!ran) {
            SqlQuery(db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT migration"));
            SqlQuery(db).exec(QStringLiteral("RELEASE SAVEPOINT migration"));
        }
    }
    if (!ran) {
        qCritical().noquote() << objectName() << "Greska primjene verzije" << v
                              << (atomic ? "(promjene ponistene), neuspjela naredba:" : "neuspjela naredba:") << failed;
        return false;
    }
    setDbVersion(v);
    return true;
}

QString Updater::patchResource(const QString &version)
{
    const QString path = QStringLiteral(":/sql/sql/") + Baza::dbType + QStringLiteral("/patch/") + version
                         + QStringLiteral(".sql");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << objectName() << "Nije pronadjen update fajl " << path;
        return QString();
    }
    QByteArray bytes = file.readAll();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

void Updater::setDbVersion(QString v)
{
    qInfo() << objectName() << "Postavljanje db verzije " << v;
    insertMigrationRow(v);
    {
        QMutexLocker locker(&m_lock);
        // Held with time 1 until the map is next read from the table.
        m_migrations.insert(v, 1);
    }
    emit dbVersionChanged(dbVersion());
}

void Updater::insertMigrationRow(const QString &v)
{
    SqlQuery insert(Baza::instance()->threadConnection());
    // SQLite keeps the program's time in milliseconds, MySQL the server's in seconds.
    if (Baza::dbType == QLatin1String("QSQLITE")) {
        insert.prepare(QStringLiteral("INSERT INTO migration (version, apply_time) VALUES (?, ?)"));
        insert.addBindValue(v);
        insert.addBindValue(SystemClock::currentMSecsSinceEpoch());
    } else {
        insert.prepare(QStringLiteral("INSERT INTO migration (version, apply_time) VALUES (?, UNIX_TIMESTAMP())"));
        insert.addBindValue(v);
    }
    if (!insert.exec())
        qCritical() << objectName() << "Verzija nije upisana u tabelu migration " << v << insert.lastError().text();
}

void Updater::resetDbVersion()
{
    {
        QMutexLocker locker(&m_lock);
        m_migrations.clear();
    }
    emit dbVersionChanged(QStringLiteral("0"));
}

QString Updater::newerDatabase() const
{
    const QString version = dbVersion();
    if (version <= targetDbVersion)
        return QString();
    return QStringLiteral("Baza je novija od programa (verzija %1): ažurirajte program").arg(version);
}

void Updater::updateDbVersion()
{
    // A version past the newest this program knows was written by a newer program: the
    // database keeps working, but the shop is told once to bring the program up to date
    // (the start shows the same words).
    const QString newer = dbVersion() > targetDbVersion ? dbVersion() : QString();
    if (!newer.isEmpty() && !m_newerReported) {
        m_newerReported = true;
        qCritical() << objectName() << qPrintable(newerDatabase());
    }
    if (dbVersion() == targetDbVersion) {
        qDebug() << objectName() << "Verzija baze azurna" << dbVersion();
        return;
    }
    const QString driver = Baza::dbType;
    // Tills that start at once on one server database would each apply every version:
    // one migrates, the others wait for it and then read what it applied.
    ServerLock lock(Baza::instance()->threadConnection(), QStringLiteral("migration"));
    if (!lock.take(kMigrationLockWaitSeconds)) {
        qCritical() << objectName() << "Baza nije azurirana: drugi uredjaj predugo azurira bazu";
        return;
    }
    if (driver == QLatin1String("QMYSQL")) {
        loadMigrations();
        if (dbVersion() == targetDbVersion) {
            qInfo() << objectName() << "Bazu je azurirao drugi uredjaj, verzija" << dbVersion();
            Record::clearDbInfo();
            Record::loadDbInfo();
            return;
        }
    }
    bool ok = true;
    for (const BuiltInMigrations::Version &step : BuiltInMigrations::list()) {
        if (hasVersion(step.version))
            continue;
        switch (step.step) {
        case BuiltInMigrations::Step::None:
            break;
        case BuiltInMigrations::Step::DeleteOldReports:
            deleteOldReports();
            break;
        case BuiltInMigrations::Step::MoveObjectConfig:
            moveObjectConfig();
            break;
        case BuiltInMigrations::Step::DeleteReports:
            deleteReports();
            break;
        }
        switch (step.source(driver)) {
        case BuiltInMigrations::Source::Carried:
            ok = patchDatabase(step.version, step.script(driver), QStringLiteral(";")) && ok;
            break;
        case BuiltInMigrations::Source::Resource:
            ok = patchDatabase(step.version, QString(), QStringLiteral(";")) && ok;
            break;
        case BuiltInMigrations::Source::Nothing:
            setDbVersion(step.version);
            break;
        }
    }
    // Records read their columns from the schema cache; the versions may have added some.
    Record::clearDbInfo();
    Record::loadDbInfo();
    if (ok && newer.isEmpty())
        qInfo() << objectName() << "Baza ažurirana na verziju " << dbVersion();
    else if (ok)
        qInfo() << objectName() << "Baza ažurirana na verziju " << targetDbVersion << "programa";
    else
        qCritical() << objectName() << "Greska zuriranja baze";
    loadMigrations();
}

void Updater::migrateStore(int oldId, int newId)
{
    const QString script = QStringLiteral("DELETE FROM `item_stock` WHERE `id` > 0;\n"
                                          "UPDATE `object_property` SET `value` = '%2' WHERE `name` = 'storeId' AND `value` = '%1';\n"
                                          "UPDATE `subject` SET `id` = %2 WHERE `id` = %1;")
                               .arg(oldId)
                               .arg(newId);
    const bool ok = patchDatabase(QLatin1String(kStoreMigration), script, QStringLiteral(";"));
    qDebug() << objectName() << "MigrateStore success " << ok;
}

// --- special steps --------------------------------------------------------------------------

void Updater::deleteOldReports()
{
    qDebug() << objectName() << "Brisanje izvjestaja, nove verzije ce se generisati po potrebi...";
    const QString folder = QDir::currentPath() + QStringLiteral("/data/report/");
    for (const char *name : {"invoice.lrxml", "return.lrxml", "invoice-tax-free.lrxml"})
        QFile::remove(folder + QLatin1String(name));
}

void Updater::deleteReports()
{
    qDebug() << objectName() << "Brisanje izvjestaja, nove verzije ce se generisati po potrebi...";
    QDebug warning = qWarning();
    warning << objectName() << "Brisanje izvještaja ";
    for (const char *name : {"invoice.lrxml", "trial.lrxml", "return.lrxml", "warranty.lrxml", "invoice-tax-free.lrxml"})
        warning << QFile::remove(QStringLiteral("./data/report/") + QLatin1String(name));
}

void Updater::moveObjectConfig()
{
    qWarning() << objectName() << "Od verzije 20181228111643 se ne koristi polje object.config ";
    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery select(db);
    if (select.exec(QStringLiteral("select id, config from object"))) {
        while (select.next()) {
            const int objectId = select.value(0).toInt();
            const QStringList parts = select.value(1).toString().split(QLatin1Char(';'));
            for (const QString &part : parts) {
                // Values may hold "=" themselves (addresses with a query), so only the
                // first one separates the name from the value. A call row has an empty
                // name, never a NULL one, which the column refuses.
                QString name = QStringLiteral("");
                QString value = part;
                const int equals = part.indexOf(QLatin1Char('='));
                if (equals >= 0) {
                    name = part.left(equals);
                    value = QUrl::fromPercentEncoding(part.mid(equals + 1).toUtf8());
                }
                if (name.isEmpty() && value.isEmpty())
                    continue;
                SqlQuery insert(db);
                insert.prepare(QStringLiteral("INSERT INTO object_property (object_id, name, value) VALUES (?,?,?)"));
                insert.addBindValue(objectId);
                insert.addBindValue(name);
                insert.addBindValue(value);
                const bool inserted = insert.exec();
                qDebug() << objectName() << "Postavljanje osobine " << name
                         << SecretProperty::loggable(name.isEmpty() ? value : name, value) << "za objekat "
                         << objectId << " u tabelu object property " << inserted;
            }
        }
    }
    if (configMovedHandler())
        configMovedHandler()();
}
