#pragma once

#include "httptestserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>

/// The central access server on loopback HTTP. Tells each POSTed object by the members it
/// carries: "access" gets a new remote id (and its "filename" echoed, or another name),
/// "file" a success flag, "version" 0 the clone arrays, another "version" or "card" the
/// pull arrays, a bare envelope the time. A fault set by the test replaces the next
/// answers (Oversize: a JSON object of about 64 KB). Records every request body. Lives in the test's thread.
class AccessServerSim : public QObject
{
    Q_OBJECT

public:
    enum Fault { NoFault, Empty, NotJson, TopLevelArray, BadRemoteId, Stall, HangUp, Oversize };
    Q_ENUM(Fault)

    explicit AccessServerSim(QObject *parent = nullptr);

    bool listen() { return m_http.listen(); }
    /// The server's address with the route in its query.
    QString url() const { return m_http.url(QStringLiteral("/index.php?r=access/sync")); }

    /// The next `count` answers (every one with -1) go wrong the way `fault` says.
    void setFault(Fault fault, int count = -1);
    /// Arrays "subject", "card", "subject_graph" answered to a clone and to a pull.
    void setClone(const QJsonObject &arrays) { m_clone = arrays; }
    void setPull(const QJsonObject &arrays) { m_pull = arrays; }
    void setUtc(const QJsonValue &utc) { m_utc = utc; }
    /// False: an access answer names a file other than the one sent.
    void setEchoFilename(bool echo) { m_echoFilename = echo; }
    void setFileSuccess(bool success) { m_fileSuccess = success; }

    QList<QJsonObject> requests() const { return m_requests; }
    /// Requests that carried `member`.
    QList<QJsonObject> requests(const QString &member) const;
    QList<QByteArray> paths() const;

signals:
    void requestReceived();

private:
    HttpTestServer::Answer answer(const HttpTestServer::Request &request);

    HttpTestServer m_http;
    QList<QJsonObject> m_requests;
    Fault m_fault = NoFault;
    int m_faults = 0;
    QJsonObject m_clone;
    QJsonObject m_pull;
    QJsonValue m_utc = 1800000000;
    bool m_echoFilename = true;
    bool m_fileSuccess = true;
    int m_nextRemoteId = 1000;
};
