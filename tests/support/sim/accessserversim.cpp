#include "accessserversim.h"

#include <QJsonDocument>

AccessServerSim::AccessServerSim(QObject *parent)
    : QObject(parent)
{
    m_http.setResponder([this](const HttpTestServer::Request &request) { return answer(request); });
    connect(&m_http, &HttpTestServer::requestReceived, this, &AccessServerSim::requestReceived);
}

void AccessServerSim::setFault(Fault fault, int count)
{
    m_fault = fault;
    m_faults = count;
}

QList<QJsonObject> AccessServerSim::requests(const QString &member) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &request : m_requests) {
        if (request.contains(member))
            found << request;
    }
    return found;
}

QList<QByteArray> AccessServerSim::paths() const
{
    QList<QByteArray> found;
    for (const HttpTestServer::Request &request : m_http.requests())
        found << request.path;
    return found;
}

HttpTestServer::Answer AccessServerSim::answer(const HttpTestServer::Request &request)
{
    const QJsonObject object = QJsonDocument::fromJson(request.body).object();
    m_requests << object;
    HttpTestServer::Answer answer;
    Fault fault = NoFault;
    if (m_faults != 0) {
        fault = m_fault;
        if (m_faults > 0)
            --m_faults;
    }
    switch (fault) {
    case Empty:
        return answer;
    case NotJson:
        answer.body = "<html>Greska</html>";
        return answer;
    case TopLevelArray:
        answer.body = "[{\"access\": {\"remote_id\": 5}}]";
        return answer;
    case Stall:
        answer.action = HttpTestServer::Answer::Stall;
        return answer;
    case HangUp:
        answer.action = HttpTestServer::Answer::HangUp;
        return answer;
    case Oversize:
        answer.body = "{\"padding\": \"" + QByteArray(64 * 1024, 'x') + "\"}";
        return answer;
    case BadRemoteId:
    case NoFault:
        break;
    }
    QJsonObject reply;
    if (object.contains(QStringLiteral("access"))) {
        const QJsonObject access = object.value(QStringLiteral("access")).toObject();
        QJsonObject stored { { QStringLiteral("remote_id"),
                               fault == BadRemoteId ? QJsonValue(QStringLiteral("x")) : QJsonValue(m_nextRemoteId++) } };
        if (access.contains(QStringLiteral("filename")))
            stored.insert(QStringLiteral("filename"), m_echoFilename ? access.value(QStringLiteral("filename"))
                                                                     : QJsonValue(QStringLiteral("./drugi.jpg")));
        reply.insert(QStringLiteral("access"), stored);
    } else if (object.contains(QStringLiteral("file"))) {
        reply.insert(QStringLiteral("file"),
                     QJsonObject { { QStringLiteral("success"), m_fileSuccess },
                                   { QStringLiteral("name"),
                                     object.value(QStringLiteral("file")).toObject().value(QStringLiteral("name")) } });
    } else if (object.contains(QStringLiteral("version")) && object.value(QStringLiteral("version")).toInt() == 0
               && !object.contains(QStringLiteral("card"))) {
        reply = m_clone;
    } else if (object.contains(QStringLiteral("version")) || object.contains(QStringLiteral("card"))) {
        reply = m_pull;
    } else {
        reply.insert(QStringLiteral("time"), QJsonObject { { QStringLiteral("utc"), m_utc } });
    }
    answer.body = QJsonDocument(reply).toJson();
    return answer;
}
