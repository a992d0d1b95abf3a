#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

/// An HTTP client for web services outside the back office. `get` and `post` run
/// asynchronously: a finished reply is announced by `replyFinished` (a "Location" redirect
/// is followed first). `postSync` and `download` wait for their answer in a local event
/// loop (the calling thread goes on handling its other events meanwhile). Every cookie a
/// service sets is kept and sent back to that host only, redirects included. A request
/// that receives nothing for `timeout` milliseconds is aborted and fails with
/// OperationCanceledError. HTTPS servers must present a valid certificate; a certificate
/// error fails the request like a network error. Lives in the thread that uses it.
class WebReader : public QObject
{
    Q_OBJECT
    /// Milliseconds a request may go without receiving anything before it fails.
    Q_PROPERTY(int timeout MEMBER m_timeout)

public:
    Q_INVOKABLE explicit WebReader(QObject *parent = nullptr);
    ~WebReader() override;

    /// Posts `data` as form data and returns the finished reply; the caller reads it and
    /// schedules it for deletion. Errors show only in the reply's error state. The data
    /// (a login, often) is not logged.
    QNetworkReply *postSync(QString url, QByteArray data);
    /// Fetches `url` into `fileName`; false when the file cannot be written or the request
    /// fails (the file is then left empty).
    bool download(QString url, QString fileName);

signals:
    /// A finished reply of `get` or `post` that is no redirect; the receiver reads it, the
    /// reader deletes it later.
    void replyFinished(QNetworkReply *reply);
    /// A received page with its address, for readers that report pages as text.
    void received(QByteArray body, QString url);

public slots:
    void get(QString url);
    /// The data (a login, often) is not logged.
    void post(QString url, QByteArray data);
    void processReply(QNetworkReply *reply);
    void checkSslErrors(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    QNetworkReply *wait(QNetworkReply *reply);
    QNetworkRequest request(const QString &url) const;
    void reportTimeout(QNetworkReply *reply) const;

    QNetworkAccessManager *m_manager;
    int m_timeout = 30000;
};
