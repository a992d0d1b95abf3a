#include "backofficeserver.h"

#include "pos/sync/backofficemessages.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

BackOfficeServer::BackOfficeServer()
{
    m_thread.setObjectName(QStringLiteral("BackOfficeServer"));
    m_thread.start();
}

BackOfficeServer::~BackOfficeServer()
{
    stopListening();
    m_thread.quit();
    m_thread.wait();
}

bool BackOfficeServer::listen()
{
    bool ok = false;
    auto *probe = new QObject;
    probe->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        probe,
        [this, &ok] {
            m_server = new QTcpServer;
            ok = m_server->listen(QHostAddress::LocalHost, 0);
            m_port = m_server->serverPort();
            connect(m_server, &QTcpServer::newConnection, m_server, [this] { onConnection(); });
        },
        Qt::BlockingQueuedConnection);
    probe->deleteLater();
    return ok;
}

void BackOfficeServer::stopListening()
{
    if (!m_server)
        return;
    QTcpServer *server = m_server;
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    m_server = nullptr;
}

QString BackOfficeServer::url(const QString &pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
}

void BackOfficeServer::setToken(const QByteArray &token)
{
    QMutexLocker lock(&m_lock);
    m_token = token;
}

void BackOfficeServer::setReply(const QString &command, const QByteArray &body)
{
    QMutexLocker lock(&m_lock);
    m_replies.insert(command, body);
}

void BackOfficeServer::setHandler(const Handler &handler)
{
    QMutexLocker lock(&m_lock);
    m_handler = handler;
}

void BackOfficeServer::setTable(const QString &table, const QJsonArray &rows)
{
    QMutexLocker lock(&m_lock);
    m_tables.insert(table, rows);
}

void BackOfficeServer::setUnconfirmed(const QString &table, const QSet<int> &ids)
{
    QMutexLocker lock(&m_lock);
    m_unconfirmed.insert(table, ids);
}

void BackOfficeServer::setFault(Fault fault, int delayMs)
{
    QMutexLocker lock(&m_lock);
    m_fault = fault;
    m_delayMs = delayMs;
}

void BackOfficeServer::setNextBarcodeId(int id)
{
    QMutexLocker lock(&m_lock);
    m_nextBarcodeId = id;
}

QJsonArray BackOfficeServer::barcodes() const
{
    QMutexLocker lock(&m_lock);
    return m_tables.value(QStringLiteral("item_barcode"));
}

QList<BackOfficeServer::Request> BackOfficeServer::requests() const
{
    QMutexLocker lock(&m_lock);
    return m_requests;
}

QMap<int, int> BackOfficeServer::pushCounts(const QString &table) const
{
    QMutexLocker lock(&m_lock);
    return m_pushCounts.value(table);
}

int BackOfficeServer::repeatUploads() const
{
    QMutexLocker lock(&m_lock);
    return m_repeatUploads;
}

void BackOfficeServer::setKeepsTillNumbers(bool keeps)
{
    QMutexLocker lock(&m_lock);
    m_keepsTillNumbers = keeps;
}

QMap<int, QJsonObject> BackOfficeServer::lastPushed(const QString &table) const
{
    QMutexLocker lock(&m_lock);
    return m_lastPushed.value(table);
}

QStringList BackOfficeServer::strayMembers() const
{
    QMutexLocker lock(&m_lock);
    return m_strays;
}

BackOfficeServer::Request BackOfficeServer::lastRequest() const
{
    QMutexLocker lock(&m_lock);
    return m_requests.isEmpty() ? Request() : m_requests.last();
}

void BackOfficeServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void BackOfficeServer::onReadable(QTcpSocket *socket)
{
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = buffer.left(headEnd);
    int length = 0;
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toInt();
    }
    if (buffer.size() < headEnd + 4 + length)
        return;
    const QByteArray body = buffer.mid(headEnd + 4, length);
    m_pending.remove(socket);

    const QString command = QJsonDocument::fromJson(body).object().value(QStringLiteral("command")).toString();
    emit requestArrived(command);
    int status = 200;
    const QByteArray reply = answer(head, body, &status);
    Fault fault;
    int delayMs;
    {
        QMutexLocker lock(&m_lock);
        fault = m_fault;
        delayMs = m_delayMs;
    }
    if (fault == CloseWithoutAnswer) {
        socket->abort();
        socket->deleteLater();
        emit requestAnswered(command);
        return;
    }
    QByteArray payload = reply;
    if (fault == NotJson)
        payload = "<html>ne</html>";
    if (fault == ServerError)
        status = 500;
    const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Error";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: application/json\r\n"
                     + "Content-Length: " + QByteArray::number(payload.size()) + "\r\nConnection: close\r\n\r\n";
    if (fault == StopMidBody) {
        out += payload.left(payload.size() / 2);
        socket->write(out);
        socket->flush();
        socket->abort();
        socket->deleteLater();
        emit requestAnswered(command);
        return;
    }
    out += payload;
    auto send = [this, socket, out, command] {
        socket->write(out);
        socket->flush();
        socket->disconnectFromHost();
        emit requestAnswered(command);
    };
    if (fault == Delay)
        QTimer::singleShot(delayMs, socket, send);
    else
        send();
}

QByteArray BackOfficeServer::answer(const QByteArray &head, const QByteArray &body, int *status)
{
    Request request;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.path = first.value(1);
    const int question = request.path.indexOf('?');
    if (question >= 0) {
        for (const QByteArray &pair : request.path.mid(question + 1).split('&')) {
            const int eq = pair.indexOf('=');
            request.query.insert(QString::fromUtf8(pair.left(eq)), eq < 0 ? QString() : QString::fromUtf8(pair.mid(eq + 1)));
        }
    }
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    request.body = QJsonDocument::fromJson(body).object();

    QMutexLocker lock(&m_lock);
    m_requests.append(request);
    noteStrays(request);
    if (!m_token.isEmpty() && request.headers.value("authorization") != "Bearer " + m_token) {
        *status = 401;
        return "{\"error\":{\"text\":\"Unauthorized\"}}";
    }
    const QString command = request.body.value(QStringLiteral("command")).toString();
    if (m_replies.contains(command))
        return m_replies.value(command);
    if (m_handler) {
        const Handler handler = m_handler;
        lock.unlock();
        return QJsonDocument(handler(request.body)).toJson(QJsonDocument::Compact);
    }
    return QJsonDocument(play(request.body)).toJson(QJsonDocument::Compact);
}

// Called under the lock.
void BackOfficeServer::noteStrays(const Request &request)
{
    const QString command = request.body.value(QStringLiteral("command")).toString();
    if (!BackOfficeMessages::isCommand(command))
        return;
    static const QStringList envelope { QStringLiteral("command"), QStringLiteral("login"), QStringLiteral("device"),
                                        QStringLiteral("time") };
    for (auto it = request.body.constBegin(); it != request.body.constEnd(); ++it) {
        if (!envelope.contains(it.key()) && !request.query.contains(it.key())
            && !BackOfficeMessages::isRequestMember(command, it.key()))
            m_strays << command + QLatin1Char('.') + it.key();
    }
}

// Called under the lock.
QJsonObject BackOfficeServer::play(const QJsonObject &request)
{
    QJsonObject reply;
    const QString command = request.value(QStringLiteral("command")).toString();
    if (command == QLatin1String("clone")) {
        for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it)
            reply.insert(it.key(), it.value());
    } else if (command == QLatin1String("push")) {
        using BackOfficeMessages::Handler;
        for (const BackOfficeMessages::ReplyMember &row : BackOfficeMessages::kReplies) {
            // The rows a push sends come back confirmed under the same member.
            const QString table = QLatin1String(row.member);
            if ((row.handler != Handler::ConfirmShifts && row.handler != Handler::ConfirmDocuments)
                || !request.contains(table))
                continue;
            QJsonArray confirmations;
            for (const QJsonValue &value : request.value(table).toArray()) {
                const int id = value.toObject().value(QStringLiteral("id")).toInt();
                QJsonObject element { { QStringLiteral("id"), id } };
                if (m_unconfirmed.value(table).contains(id)) {
                    element.insert(QStringLiteral("remote_id"), 0);
                    element.insert(QStringLiteral("error"),
                                   QJsonObject { { QStringLiteral("text"), QStringLiteral("odbijeno") },
                                                 { QStringLiteral("query"), QStringLiteral("INSERT") } });
                } else {
                    m_lastPushed[table].insert(id, value.toObject());
                    int &pushes = m_pushCounts[table][id];
                    if (++pushes > 1)
                        ++m_repeatUploads;
                    int &remote = m_remoteIds[table][id];
                    if (remote == 0)
                        remote = ++m_nextRemoteId;
                    element.insert(QStringLiteral("remote_id"), remote);
                    if (table == QLatin1String("document")
                        && (!m_keepsTillNumbers || value.toObject().value(QStringLiteral("number")).toInt() == 0))
                        element.insert(QStringLiteral("number"), remote);
                }
                confirmations.append(element);
            }
            reply.insert(table, confirmations);
        }
        if (request.value(QStringLiteral("item_barcode")).isObject())
            reply.insert(QStringLiteral("item_barcode"),
                         saveBarcode(request.value(QStringLiteral("item_barcode")).toObject()));
    }
    return reply;
}

// Called under the lock. The back office keeps a barcode's text unique, as the till's table does.
QJsonObject BackOfficeServer::saveBarcode(const QJsonObject &barcode)
{
    QJsonArray &table = m_tables[QStringLiteral("item_barcode")];
    const QString text = barcode.value(QStringLiteral("barcode")).toString();
    for (const QJsonValue &row : qAsConst(table)) {
        if (row.toObject().value(QStringLiteral("barcode")).toString().compare(text, Qt::CaseInsensitive) == 0)
            return { { QStringLiteral("error"),
                       QJsonObject {
                           { QStringLiteral("text"), QStringLiteral("Barkod %1 vec postoji").arg(text) } } } };
    }
    QJsonObject saved = barcode;
    saved.insert(QStringLiteral("id"), m_nextBarcodeId++);
    saved.insert(QStringLiteral("version"), 1);
    table.append(saved);
    return saved;
}
