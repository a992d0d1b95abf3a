#include "db/baza.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QThread>

QString Baza::dbType = QStringLiteral("QMYSQL");
QString Baza::dbHost = QStringLiteral("localhost");
QString Baza::dbPort = QStringLiteral("3306");
QString Baza::dbName = QStringLiteral("kelvora");
QString Baza::dbUsername = QStringLiteral("kelvora");
QString Baza::dbPassword;
QString Baza::dbScript = QStringLiteral(":/sql/sql/collector.sql");
QMap<QString, QVariant> Baza::installer;
QMap<QString, QSqlRelationalTableModel *> Baza::relationalTableModelMap;
Baza *Baza::one = nullptr;

namespace {
Baza::DialogRunner s_dialogRunner;
}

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

QSqlDatabase Baza::threadConnection()
{
    const QString name = threadConnectionName();
    if (!QSqlDatabase::contains(name)) {
        qWarning() << "Nit nema svoju db konekciju, kreiram novu" << name << QThread::currentThread()->objectName();
        openThreadConnection();
    }
    QSqlDatabase db = QSqlDatabase::database(name);
    if (db.isOpen())
        return db;
    qWarning() << objectName() << "Konekcija nije otvorena, otvaram" << name;
    if (db.open())
        return db;
    qCritical() << objectName() << "Ne mogu da otvorim novu konekciju, vracam default";
    return QSqlDatabase::database();
}

bool Baza::openThreadConnection()
{
    const QString name = threadConnectionName();
    if (QSqlDatabase::contains(name))
        return true;
    QSqlDatabase db = QSqlDatabase::addDatabase(dbType, name);
    db.setHostName(dbHost);
    db.setPort(dbPort.toInt());
    db.setDatabaseName(dbName);
    db.setUserName(dbUsername);
    db.setPassword(dbPassword);
    return db.open();
}

void Baza::closeThreadConnection()
{
    const QString name = threadConnectionName();
    if ((one && QThread::currentThread() == one->thread()) || dbType == QLatin1String("QSQLITE"))
        return;
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}
