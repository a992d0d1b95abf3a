// The kelvora program. For now it installs logging and the job centre and then serves the
// console until "quit" or the end of standard input.
#include "core/console.h"
#include "core/coremessagehandler.h"
#include "core/job.h"
#include "gui/jobform.h"

#include <QApplication>
#include <QThread>

#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    bool noGui = false;
    for (int i = 1; i < argc; ++i)
        noGui = noGui || std::strcmp(argv[i], "--no-gui") == 0;
    QThread::currentThread()->setObjectName(QStringLiteral("MainThread"));
    std::unique_ptr<QCoreApplication> app(noGui ? new QCoreApplication(argc, argv) : new QApplication(argc, argv));
    CoreMessageHandler::instance();
    JobCenter::createInstance();
    JobCenter::setFormFactory(&JobForm::openFor);

    Console console;
    QObject::connect(&console, &Console::quit, app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
    qInfo() << "kelvora started";
    return app->exec();
}
