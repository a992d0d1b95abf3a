#include "mainapp.h"

#include "app/objectmodel.h"
#include "app/registration.h"
#include "core/coremessagehandler.h"
#include "db/baza.h"
#include "db/databasehealth.h"
#include "db/record.h"
#include "fiscal/efi/fiscalcodejournal.h"
#include "gui/toolsmenu.h"
#include "installer/corvaleninstaller.h"
#include "io/legacy/cport.h"
#include "net/updater.h"
#include "trade/users/korisnici.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QThread>
#include <QWidget>

MainApp *MainApp::one = nullptr;
uchar MainApp::sumatx = 0;

namespace {
bool runInstallerWizard()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCritical() << "Instalacija nije moguca bez grafickog interfejsa (--no-gui)";
        return false;
    }
    auto *installer = new CorvalenInstaller(nullptr);
    const bool accepted = installer->exec() == QDialog::Accepted;
    installer->deleteLater();
    return accepted;
}

MainApp::InstallerRunner s_installerRunner = &runInstallerWizard;

QString defaultConnectionError()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).lastError().text();
}
} // namespace

MainApp::MainApp(QObject *parent)
    : Object(parent)
{
    setObjectName(QStringLiteral("Aplikacija"));
    if (!one)
        one = this;
}

MainApp::MainApp()
    : MainApp(nullptr)
{
}

MainApp *MainApp::instance()
{
    if (!one) {
        one = new MainApp(nullptr);
        one->init();
    }
    return one;
}

void MainApp::setInstallerRunner(InstallerRunner runner)
{
    s_installerRunner = runner;
}

QString MainApp::getClipboardText() const
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QString();
    return QGuiApplication::clipboard()->text();
}

void MainApp::setClipboardText(QString text)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || getClipboardText() == text)
        return;
    QGuiApplication::clipboard()->setText(text);
    qDebug() << objectName() << " Kopiran tekst u clipboard " << text;
    emit clipboardTextChanged(text);
}

void MainApp::callMethod(QString path, QString call)
{
    Object::invoke(path, call);
}

void MainApp::makeConnection(QString sender, QString signal, QString receiver, QString slot)
{
    QObject *from = Object::findObject(sender);
    QObject *to = Object::findObject(receiver);
    if (!from || !to)
        return;
    qDebug() << "Uspostavljanje konekcije" << from->objectName() << to->objectName();
    QObject::connect(from, signal.toUtf8().constData(), to, slot.toUtf8().constData(), Qt::AutoConnection);
}

void MainApp::registerObjects()
{
    qDebug() << objectName() << "Registracija objekata";
    Registration::registerAll();
}

void MainApp::serverCommand(QByteArray command)
{
    if (command == "kelvora") {
        const QList<QObject *> windows = Object::findClass(QStringLiteral("MainWindow"));
        auto *window = qobject_cast<QWidget *>(windows.value(0));
        if (!window) {
            qDebug() << objectName() << "Druga instanca pokrenuta, nema prozora za prikaz";
            return;
        }
        window->show();
        window->raise();
        window->show();
        window->setWindowState(Qt::WindowActive);
        qDebug() << objectName() << "Druga instanca pokrenuta, prozor podignut:" << window->objectName();
        return;
    }
    qDebug() << objectName() << "nepoznata naredba za instancu" << command;
}

void MainApp::salji(uchar ch)
{
    if (ch == '~') {
        sumatx = 0;
    } else if (ch == '\r') {
        if (sumatx < 32)
            sumatx += 32;
        else if (sumatx == 126)
            sumatx = 'a';
        else if (sumatx == 127)
            sumatx = 'b';
        qDebug() << "Suma tx" << sumatx << char(sumatx);
    } else {
        sumatx ^= ch;
    }
}

QString MainApp::sqliteFileProblem(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return QString();
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return QStringLiteral("folder %1 ne postoji").arg(QDir::toNativeSeparators(info.absolutePath()));
    if (!info.exists())
        return QString();
    if (info.isDir())
        return QStringLiteral("to je folder, a ne fajl baze");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("fajl se ne moze citati: ") + file.errorString();
    // An empty file is an empty database to SQLite.
    if (info.size() == 0)
        return QString();
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return QStringLiteral("fajl nije SQLite baza podataka");
    // The page count in the header is valid when the two change counters agree. A file
    // shorter than those pages has been cut, unless a journal is there to mend it.
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    const quint32 pageSizeField = qFromBigEndian<quint16>(bytes + 16);
    const qint64 pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    const quint32 pages = qFromBigEndian<quint32>(bytes + 28);
    const bool countValid = qFromBigEndian<quint32>(bytes + 24) == qFromBigEndian<quint32>(bytes + 92);
    // An empty log (a checkpoint emptied it, or SQLite keeps it between connections) holds
    // nothing that could mend the file.
    const bool journal = QFileInfo(path + QStringLiteral("-journal")).size() > 0
                         || QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    if (countValid && pages > 0 && !journal && info.size() < pages * pageSize)
        return QStringLiteral("fajl je skracen: ima %1 bajtova, a baza zauzima %2").arg(info.size()).arg(pages * pageSize);
    return QString();
}

void MainApp::init()
{
    // A database file that cannot be one is reported as it is; the schema and the
    // installer would only write into it and end in a misleading error.
    if (Baza::dbType.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0) {
        const QString problem = sqliteFileProblem(Baza::dbName);
        if (!problem.isEmpty()) {
            const QString error = QStringLiteral("Baza podataka %1 se ne moze otvoriti: %2")
                                      .arg(QDir::toNativeSeparators(QFileInfo(Baza::dbName).absoluteFilePath()), problem);
            qCritical().noquote() << error;
            setProperty("error", error);
            return;
        }
    }
    for (const QChar c : QStringLiteral("~AV pg\r"))
        salji(uchar(c.unicode() > 0xFF ? 0 : c.unicode()));

    ObjectModel *model = ObjectModel::instance();
    // The updater moves old configuration strings into property rows while it migrates,
    // which may happen while the configuration is being built.
    Updater::setConfigMovedHandler([] { ObjectModel::loadConfig = false; });
    registerObjects();
    ToolsMenu::setAdministrationLogin(&Korisnici::requestAdministrationLogin);
    Baza *baza = Baza::instance();
    baza->setObjectName(QStringLiteral("Database"));
    Object::registerObject(QStringLiteral("/"), this);
    Object::registerObject(QStringLiteral("/db"), baza);

    if (!baza->threadConnection().isOpen()) {
        QString error = QStringLiteral("Greska povezivanja sa bazom podataka\r\n") + defaultConnectionError();
        if (!Baza::openProblem().isEmpty())
            error += QStringLiteral("\r\n") + Baza::openProblem();
        qCritical() << error;
        setProperty("error", error);
        return;
    }
    if (!checkSqliteAtStart())
        return;
    Registration::prepareDatabase();
    Record::setFieldMetaType(QStringLiteral("document"), QStringLiteral("issue_date"), QMetaType::QDateTime);
    Record::loadDbInfo();

    for (;;) {
        model->loadTable();
        if (!model->widgetClassWithoutGui().isEmpty()) {
            const QString error = QStringLiteral("Konfiguracija ima prozore (klasa %1); pokrenite program bez --no-gui")
                                      .arg(model->widgetClassWithoutGui());
            setProperty("error", error);
            return;
        }
        if (Object::objectMap.size() > 2) {
            baza->showFeatures();
            model->loadConnections();
            model->configureObjects();
            // Codes the tax service gave to documents that were not saved afterwards.
            FiscalCodeJournal::apply();
            for (QObject *o : Object::findClass(QStringLiteral("QThread"))) {
                if (!static_cast<QThread *>(o)->isRunning())
                    qWarning() << o->objectName() + QStringLiteral(" - nit nije pokrenuta");
            }
            collectStartupNotice();
            return;
        }
        if (s_installerRunner && s_installerRunner())
            continue;
        const QString error = QStringLiteral("Greska instalacije:\r\n") + defaultConnectionError()
            + QStringLiteral("\r\nbroj objekata: ") + QString::number(qMax(0, Object::objectMap.size() - 2));
        setProperty("error", error);
        qCritical() << objectName() << error;
        return;
    }
}

// Faults the program sells on with, shown once the start has finished: a log folder it
// cannot write, a database a newer program has migrated.
void MainApp::collectStartupNotice()
{
    QStringList notices;
    for (QObject *o : Object::findClass(QStringLiteral("MessageHandler"))) {
        auto *handler = qobject_cast<MessageHandler *>(o);
        if (handler && !handler->logProblem().isEmpty())
            notices << handler->logProblem();
    }
    if (Updater::one && !Updater::one->newerDatabase().isEmpty())
        notices << Updater::one->newerDatabase();
    if (!notices.isEmpty())
        setProperty("notice", notices.join(QStringLiteral("\r\n\r\n")));
}

// A file the program cannot write, or a damaged one, is found before anything is sold, not
// at the first close: the start ends as for a file that cannot be opened.
bool MainApp::checkSqliteAtStart()
{
    if (Baza::dbType.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) != 0)
        return true;
    bool sized = false;
    qint64 limit = QCoreApplication::instance()->property("quickCheckMaxSize").toLongLong(&sized);
    if (!sized)
        limit = DatabaseHealth::kDefaultQuickCheckMaxSize;
    QSqlDatabase db = Baza::instance()->threadConnection();
    const QString problem = DatabaseHealth::sqliteStartProblem(db, Baza::dbName, limit);
    if (problem.isEmpty())
        return true;
    const QString error = QStringLiteral("Baza podataka %1 se ne moze otvoriti: %2")
                              .arg(QDir::toNativeSeparators(QFileInfo(Baza::dbName).absoluteFilePath()), problem);
    qCritical().noquote() << error;
    setProperty("error", error);
    return false;
}

// Plays the test sound through the outside player, as the legacy terminal port runs programs.
// The port lives as long as its player: it goes once the player has ended, failed to start
// or been stopped by the port's time-out.
void MainApp::testAudio()
{
    auto *port = new CPort;
    port->setVrsta(5);
    port->setAdresa(QStringLiteral("./audio/laser.wav"));
    port->setOpis(m_audioPlayer);
    port->Otvori();
    if (QProcess *player = port->process())
        connect(player, &QObject::destroyed, port, &QObject::deleteLater);
    else
        port->deleteLater();
}
