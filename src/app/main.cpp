// The kelvora program: prepares the process, reads the command line, keeps a single
// instance, and builds the configured system through the application object.
#include "app/commandline.h"
#include "app/mainapp.h"
#include "app/mylocale.h"
#include "app/objectmodel.h"
#include "core/job.h"
#include "db/baza.h"
#include "gui/jobform.h"
#include "io/cp852textcodec.h"
#include "io/net/tcpserver.h"
#include "io/net/tcpsocket.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace {
constexpr quint16 kInstancePort = 11979;
const char kCodeWord[] = "kelvora";
// The Qt version the program's texts and data were made with, as the log has always shown.
constexpr int kBuiltQtVersion = 330762;

void logLocale(const QLocale &locale, bool withCurrency)
{
    auto line = qDebug();
    line << locale.name() << locale.bcp47Name() << locale.uiLanguages();
    if (withCurrency)
        line << locale.currencySymbol();
    line << locale.language() << locale.script() << locale.country();
}

// Shows a start-up message for 10 seconds; false when there are no widgets to show it.
bool showStartupMessage(QCoreApplication *app, const QString &text)
{
    if (!qobject_cast<QApplication *>(app))
        return false;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("kelvora"), text);
    QTimer timer;
    timer.setInterval(10000);
    QObject::connect(&timer, &QTimer::timeout, &box, &QMessageBox::close);
    timer.start();
    qDebug() << "Poruka pri pokretanju:" << text;
    box.exec();
    return true;
}

// A start-up failure: shown (logged only when there are no widgets), then the program ends.
int showError(std::unique_ptr<QCoreApplication> &app, const QString &text)
{
    if (!showStartupMessage(app.get(), text))
        qCritical().noquote() << text;
    qDebug() << text;
    app.reset();
    return 1;
}

void applyDatabaseSettings(const CommandLine &c)
{
    if (!c.dbPort.isEmpty())
        Baza::dbPort = c.dbPort;
    if (!c.dbType.isEmpty())
        Baza::dbType = c.dbType;
    if (!c.dbName.isEmpty())
        Baza::dbName = c.dbName;
    if (!c.dbHost.isEmpty())
        Baza::dbHost = c.dbHost;
    if (!c.dbUsername.isEmpty())
        Baza::dbUsername = c.dbUsername;
    if (c.dbPasswordGiven)
        Baza::dbPassword = c.dbPassword;
}

void installStyle(QApplication *app, const QString &qss)
{
    app->setStyle(new MyProxyStyle());
    QFile file(qss);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Nije pronadjen fajl " << qss;
        return;
    }
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    app->setStyleSheet(QString::fromLatin1(bytes));
}
} // namespace

int main(int argc, char *argv[])
{
    // The database, the logs and the fiscal code journal hold password hashes, tokens and
    // sales: what the program makes is its user's alone (files 0600, folders 0700). Files
    // that exist keep the mode they were given.
    umask(077);
    CP852TextCodec codec;
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    qputenv("QT_USE_ANDROID_NATIVE_DIALOGS", "0");
    QThread::currentThread()->setObjectName(QStringLiteral("MainThread"));

    QTextStream echo(stdout);
    const CommandLine options = CommandLine::parse(CommandLine::words(argc, argv), &echo);
    if (options.help) {
        qDebug() << "Help nije zavrsen, imas --active --qss --db-password --db-username --db-host --db-type --single "
                    "--no-gui --db-init";
        return 0;
    }
    applyDatabaseSettings(options);
    ObjectModel::active = options.active;

    std::unique_ptr<QCoreApplication> app(options.noGui ? new QCoreApplication(argc, argv)
                                                        : new QApplication(argc, argv));
    if (auto *widgets = qobject_cast<QApplication *>(app.get()))
        installStyle(widgets, options.qss);

    qDebug() << "Working dir: " << QDir::currentPath();
    qDebug() << "Application: " << QCoreApplication::applicationFilePath() << kBuiltQtVersion
             << QCoreApplication::applicationPid();
    qDebug() << "QThread: " << QThread::currentThread();
    logLocale(QLocale::system(), true);
    QLocale::setDefault(QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Montenegro));
    logLocale(QLocale(), false);
    qDebug() << "Version: "
             << "5.12.10";
    auto *translator = new QTranslator();
    translator->load(QStringLiteral(":/translation/sr_ME.qm"));
    app->installTranslator(translator);
    logLocale(QLocale(), true);

    TcpServer *instanceServer = nullptr;
    if (options.single) {
        instanceServer = new TcpServer(nullptr);
        instanceServer->setPort(kInstancePort);
        if (!instanceServer->isListening()) {
            delete instanceServer;
            TcpSocket peer(nullptr);
            peer.setAddress(QStringLiteral("localhost"));
            peer.setPort(kInstancePort);
            peer.waitForConnected();
            peer.write(QByteArray(kCodeWord));
            peer.socket()->flush();
            peer.socket()->waitForBytesWritten(3000);
            return showError(app, QStringLiteral("Aplikacija je vec pokrenuta"));
        }
    } else {
        app->setProperty("multiple", true);
    }

    options.applyProperties(app.get());

    JobCenter::createInstance();
    JobCenter::setFormFactory(&JobForm::openFor);
    auto *mainApp = new MainApp(nullptr);
    if (instanceServer)
        QObject::connect(instanceServer, SIGNAL(received(QByteArray)), mainApp, SLOT(serverCommand(QByteArray)));
    mainApp->init();

    if (!mainApp->property("error").isValid()) {
        // Shown as a failure is, but the program goes on selling; without widgets its
        // source's own log line says it.
        if (mainApp->property("notice").isValid())
            showStartupMessage(app.get(), mainApp->property("notice").toString());
        const int code = app->exec();
        delete mainApp;
        return code;
    }
    const QString error = mainApp->property("error").toString();
    delete mainApp;
    return showError(app, error);
}
