#pragma once

#include <QByteArray>
#include <QNetworkCookie>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

/// An HTTP client for web services outside the back office: posts form data and downloads
/// files, waiting for each answer in a local event loop (the calling thread goes on
/// handling its other events meanwhile). HTTPS servers must present a valid certificate;
/// a certificate error fails the request like a network error. Lives in the thread that
/// uses it.
class WebReader : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit WebReader(QObject *parent = nullptr);
    ~WebReader() override;

    /// Posts `data` as form data and returns the finished reply; the caller reads it and
    /// schedules it for deletion. Errors show only in the reply's error state.
    QNetworkReply *postSync(QString url, QByteArray data);
    /// Fetches `url` into `fileName`; false when the file cannot be written or the request
    /// fails (the file is then left empty).
    bool download(QString url, QString fileName);

private:
    QNetworkReply *wait(QNetworkReply *reply);

    QNetworkAccessManager *m_manager;
    QNetworkCookie m_cookie;
};
