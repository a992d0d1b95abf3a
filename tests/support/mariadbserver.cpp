#include "mariadbserver.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {
QString currentUserName()
{
    const passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("root");
}

int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}
} // namespace

MariaDbServer::MariaDbServer() = default;

MariaDbServer::~MariaDbServer()
{
    stop();
}

bool MariaDbServer::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mariadbd")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("mariadb-install-db")).isEmpty()) {
        m_error = QStringLiteral("mariadbd or mariadb-install-db is not installed");
        return false;
    }
    m_port = freeLoopbackPort();
    QProcess install;
    install.start(QStringLiteral("mariadb-install-db"),
                  { "--no-defaults", "--datadir=" + m_dir.filePath("data"), "--user=" + currentUserName(),
                    "--auth-root-authentication-method=normal", "--skip-test-db" });
    if (!install.waitForFinished(120000) || install.exitCode() != 0) {
        m_error = QStringLiteral("mariadb-install-db failed: ")
            + QString::fromLocal8Bit(install.readAllStandardError()).right(500);
        return false;
    }
    if (!launch())
        return false;
    // Reached over TCP as root without a password, from loopback only.
    QProcess grant;
    grant.start(QStringLiteral("mariadb"),
                { "--no-defaults", "--socket=" + m_dir.filePath("mysqld.sock"), "-uroot", "-e",
                  "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY ''; GRANT ALL PRIVILEGES ON *.* TO "
                  "'root'@'127.0.0.1' WITH GRANT OPTION; FLUSH PRIVILEGES;" });
    if (!grant.waitForFinished(30000) || grant.exitCode() != 0) {
        m_error
            = QStringLiteral("granting root over TCP failed: ") + QString::fromLocal8Bit(grant.readAllStandardError());
        return false;
    }
    return true;
}

bool MariaDbServer::launch()
{
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.start(
        QStringLiteral("mariadbd"),
        { "--no-defaults", "--datadir=" + m_dir.filePath("data"), "--socket=" + m_dir.filePath("mysqld.sock"),
          "--port=" + QString::number(m_port), "--bind-address=127.0.0.1", "--user=" + currentUserName(),
          "--pid-file=" + m_dir.filePath("mysqld.pid"), "--log-error=" + m_dir.filePath("error.log"), "--skip-log-bin",
          "--innodb-buffer-pool-size=64M", "--innodb-flush-log-at-trx-commit=0", "--max-connections=100" });
    if (!m_server.waitForStarted(10000) || !ping(30000)) {
        m_error = QStringLiteral("mariadbd did not come up on port %1").arg(m_port);
        return false;
    }
    return true;
}

bool MariaDbServer::ping(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (m_server.state() != QProcess::Running)
            return false;
        QProcess admin;
        admin.start(QStringLiteral("mariadb-admin"),
                    { "--no-defaults", "--socket=" + m_dir.filePath("mysqld.sock"), "-uroot", "ping" });
        if (admin.waitForFinished(5000) && admin.exitCode() == 0)
            return true;
        QThread::msleep(200);
    }
    return false;
}

void MariaDbServer::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(15000))
        m_server.kill();
    m_server.waitForFinished(5000);
}

bool MariaDbServer::restart()
{
    stop();
    return launch();
}
