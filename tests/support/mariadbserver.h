#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/// A throwaway MariaDB server of a test's own, started as scripts/test.sh starts the shared
/// one (own data folder, free loopback port, root without a password), so that the test can
/// stop and start it under a program that uses it. Never touches the shared server. Lives
/// in the test's thread.
class MariaDbServer
{
public:
    MariaDbServer();
    ~MariaDbServer();

    /// Installs the data folder and starts the server; false, with the reason in
    /// `lastError()`, when the server programs are missing or it does not come up.
    bool start();
    /// Stops the server (SIGTERM, then SIGKILL after 15 s) and starts it again on the same
    /// data and port.
    bool restart();
    void stop();

    int port() const { return m_port; }
    QString lastError() const { return m_error; }

private:
    bool launch();
    bool ping(int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
    QString m_error;
};
