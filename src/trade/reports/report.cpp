#include "trade/reports/report.h"

#include "core/console.h"
#include "trade/reports/reportengine.h"

#include <QDir>
#include <QFile>

Report::Report(QObject *parent)
    : QObject(parent)
{
    table = QStringLiteral("report");
}

Report::~Report() = default;

QString Report::path() const
{
    return value(QStringLiteral("path")).toString();
}

void Report::setPath(const QString &path)
{
    insert(QStringLiteral("path"), path);
}

void Report::preview(int documentId)
{
    auto *engine = new ReportEngine(this);
    const QString path = this->path();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    const QString file = slash < 0 ? path : path.mid(slash + 1);
    // The stored paths begin with "/": the parts are joined to the working directory as
    // they stand.
    const QString local = QDir::currentPath() + folder + file;
    const bool existed = QFile::exists(local);
    // The copy makes no folders: a fresh installation has no "data/report" yet.
    if (!existed && !folder.isEmpty())
        QDir().mkpath(QDir::currentPath() + folder);
    ResourceBrowser::requireFile(folder, file);
    // A copy keeps the resource's read-only mode; the designer, the installation and the
    // updater must be able to change or replace it.
    if (!existed && QFile::exists(local))
        QFile::setPermissions(local, QFile::permissions(local) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    if (engine->loadFromFile(local)) {
        engine->setReportVariable(QStringLiteral("id"), QVariant(int(documentId)));
        engine->previewReport();
    } else {
        qCritical() << "greska ucitavanja definicije izvjestaja" << file;
    }
    // The engine lives exactly as long as its preview window.
    delete engine;
}
