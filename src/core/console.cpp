#include "console.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

Console::Console(QObject *parent)
    : Object(parent)
{
    qDebug() << "Console started:";
    m_notifier = new QSocketNotifier(fileno(stdin), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Console::readCommand);
}

void Console::setStreams(FILE *input, FILE *output)
{
    m_in = input;
    m_out = output;
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = new QSocketNotifier(fileno(input), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Console::readCommand);
}

// Reads what has arrived and answers every whole line in it. The descriptor is read
// directly: a buffered stream would swallow several piped lines at once and leave the
// notifier silent about the rest.
void Console::readCommand()
{
    char chunk[4096];
    const ssize_t n = ::read(fileno(m_in), chunk, sizeof chunk);
    if (n > 0)
        m_pending.append(chunk, int(n));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line == "quit") {
            sayGoodbye();
            return;
        }
        std::fprintf(m_out, "Echo: %s\n> ", line.constData());
        std::fflush(m_out);
    }
    if (n <= 0)
        sayGoodbye();
}

void Console::sayGoodbye()
{
    std::fputs("Good bye!\n", m_out);
    std::fflush(m_out);
    // At the end of input the descriptor stays readable for ever: stop listening, or every
    // pass of the event loop would say goodbye again.
    m_notifier->setEnabled(false);
    emit quit();
}

ResourceBrowser::ResourceBrowser(QObject *parent)
    : QObject(parent)
{
}

void ResourceBrowser::requireFile(QString dir, QString name)
{
    const QString target = QDir::currentPath() + dir + name;
    if (QFile::exists(target))
        return;
    const QString resource = QLatin1Char(':') + dir + name;
    const bool copied = QFile::copy(resource, target);
    qDebug() << "Kopiranje iz resursa " << resource << " => " << target << (copied ? "true" : "false");
}

void ResourceBrowser::extractAll()
{
    QDir root(QDir::currentPath());
    root.mkdir(QStringLiteral("resources"));
    root.cd(QStringLiteral("resources"));
    const QString rootPath = root.absolutePath();
    QDirIterator it(QStringLiteral(":"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QString target = rootPath + entry.mid(1);
        qDebug() << entry << target;
        if (it.fileInfo().isDir())
            root.mkpath(entry.mid(2));
        else if (!QFile::exists(target) && root.mkpath(QFileInfo(entry.mid(2)).path()))
            QFile::copy(entry, target);
    }
}

RemoteDevice::RemoteDevice(QObject *parent)
    : Object(parent)
{
}
