#include "access/control/checkpointserver.h"

#include "access/control/accesscenter.h"
#include "access/control/accesssync.h"
#include "core/peerexcerpt.h"
#include "core/systemclock.h"
#include "db/subjectgraph.h"
#include "io/port.h"
#include "net/websocket.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/documents/access.h"
#include "trade/partners/subjectgraphmodel.h"

#include <QAbstractItemModel>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace {
const qint64 kQuietResetMs = 10 * 60 * 1000;
const int kFirstDenyDelayMs = 1000;
// What one address may send while its answer is held; more is dropped.
const int kMaxWaiting = 16;
// Addresses remembered before the quiet ones are forgotten.
const int kPeersKept = 64;

/// The value of hexadecimal `digits`, 0 when they are not a hexadecimal number.
uint checkpointServerHex(const QString &digits)
{
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    return ok ? value : 0;
}

bool checkpointServerOddBits(uint value)
{
    int bits = 0;
    for (; value != 0; value >>= 1)
        bits += int(value & 1U);
    return bits % 2 == 1;
}
} // namespace

CheckpointServer::CheckpointServer(QObject *parent)
    : AccessPoint(parent)
    , m_port(new Port(this))
    , m_keepAlive(new QTimer(this))
{
    m_port->setObjectName(QStringLiteral("CheckpointServerPort"));
    m_keepAlive->setInterval(30000);
    connect(m_port, &Port::received, this, &CheckpointServer::read);
    connect(m_port, &Port::connected, this, &CheckpointServer::onConnected);
    connect(m_port, &Port::disconnected, this, &CheckpointServer::onDisconnected);
    connect(m_port, &Port::isOpenChanged, this, &CheckpointServer::connectedChanged);
    connect(m_keepAlive, &QTimer::timeout, this, &CheckpointServer::pong);
    connect(this, &AccessPoint::accessGranted, this, &CheckpointServer::onGranted);
    connect(this, &AccessPoint::accessDenied, this, &CheckpointServer::onDenied);
}

CheckpointServer::CheckpointServer()
    : CheckpointServer(nullptr)
{
}

bool CheckpointServer::isConnected() const
{
    return m_port->isOpen();
}

int CheckpointServer::keepAliveInterval() const
{
    return m_keepAlive->interval();
}

void CheckpointServer::setKeepAliveInterval(int ms)
{
    if (ms == m_keepAlive->interval())
        return;
    m_keepAlive->setInterval(ms);
    emit keepAliveIntervalChanged(ms);
}

void CheckpointServer::setMaxMessageSize(int bytes)
{
    if (bytes == m_maxMessageSize)
        return;
    m_maxMessageSize = bytes;
    emit maxMessageSizeChanged(bytes);
}

void CheckpointServer::setDenyDelayAfter(int denials)
{
    if (denials == m_denyDelayAfter)
        return;
    m_denyDelayAfter = denials;
    emit denyDelayAfterChanged(denials);
}

void CheckpointServer::setMaxDenyDelay(int ms)
{
    if (ms == m_maxDenyDelay)
        return;
    m_maxDenyDelay = ms;
    emit maxDenyDelayChanged(ms);
}

void CheckpointServer::setToken(QString token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged(token);
    checkNewcomers();
}

void CheckpointServer::setOption(int option)
{
    if (option == m_option)
        return;
    m_option = option;
    emit optionChanged(option);
}

void CheckpointServer::setPort(QString path)
{
    auto *port = qobject_cast<Port *>(Object::findObject(path, QStringLiteral("Port")));
    if (!port) {
        qCritical() << objectName() << tr("Port object %1 not found").arg(path);
        return;
    }
    m_link = port;
    // A terminal that replaces another on an open link names the token again.
    if (auto *link = qobject_cast<WebSocket *>(port))
        connect(link, &WebSocket::socketChanged, this, [this] { m_tokenTaken = false; });
    checkNewcomers();
    connect(port, &Port::isOpenChanged, m_port, &Port::setIsOpen);
    connect(m_port, &Port::sent, port, &Port::write);
    connect(port, &Port::received, m_port, &Port::read);
}

void CheckpointServer::send(const QJsonObject &message)
{
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Indented);
    if (m_collecting)
        m_collected << text;
    else
        m_port->write(text);
}

QString CheckpointServer::peerAddress() const
{
    const auto *link = qobject_cast<const WebSocket *>(m_link.data());
    return link && link->socket() ? link->socket()->peerAddress().toString() : QString();
}

void CheckpointServer::onConnected()
{
    m_tokenTaken = false;
    // A terminal that has to name the token learns nothing before it did.
    if (!m_token.isEmpty())
        return;
    sendOptions();
}

void CheckpointServer::sendOptions()
{
    const QAbstractItemModel *options = optionModel();
    if (!options) {
        qCritical() << objectName() << "IngressModel nije jos ucitan";
        return;
    }
    qDebug() << "Sending exit options " << options->rowCount();
    QJsonArray list;
    for (int row = 0; row < options->rowCount(); ++row) {
        list.append(QJsonObject { { QStringLiteral("id"), options->index(row, 0).data().toInt() },
                                  { QStringLiteral("name"), options->index(row, 1).data().toString() } });
    }
    const QJsonObject message { { QStringLiteral("options"), list } };
    qDebug().noquote() << PeerExcerpt::of(QJsonDocument(message).toJson(QJsonDocument::Indented));
    send(message);
    m_keepAlive->start();
}

void CheckpointServer::onDisconnected()
{
    m_keepAlive->stop();
    m_tokenTaken = false;
}

// A newcomer on the terminal's link is held aside by the port until its first message
// names the token, so a stranger never throws the terminal in place off.
void CheckpointServer::checkNewcomers()
{
    auto *link = qobject_cast<WebSocket *>(m_link.data());
    if (!link)
        return;
    if (m_token.isEmpty())
        link->setCandidateCheck(nullptr, {});
    else
        link->setCandidateCheck(this, [this](const QByteArray &first) { return namesToken(first); });
}

bool CheckpointServer::namesToken(const QByteArray &data) const
{
    const QJsonValue given = QJsonDocument::fromJson(data).object().value(QStringLiteral("token"));
    const QByteArray expected = m_token.toUtf8();
    const QByteArray offered = given.toString().toUtf8();
    // Compared in full whatever the first difference, so the time taken tells nothing.
    int difference = offered.size() ^ expected.size();
    for (int i = 0; i < offered.size(); ++i)
        difference |= offered.at(i) ^ expected.at(i % qMax(1, expected.size()));
    return given.isString() && difference == 0;
}

void CheckpointServer::checkToken(const QByteArray &data)
{
    if (namesToken(data)) {
        m_tokenTaken = true;
        qInfo() << objectName() << "Terminal se predstavio tokenom" << peerAddress();
        sendOptions();
        return;
    }
    qCritical() << objectName() << "Prva poruka terminala nije ispravan token, veza se zatvara" << peerAddress();
    if (auto *link = qobject_cast<WebSocket *>(m_link.data()); link && link->socket())
        link->socket()->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("token"));
    else if (m_link)
        m_link->close();
}

void CheckpointServer::pong()
{
    qDebug() << objectName() << " Sending pong";
    send(QJsonObject { { QStringLiteral("pong"), true } });
}

void CheckpointServer::onGranted()
{
    qDebug() << "Sending access granted";
    const QJsonObject message { { QStringLiteral("granted"), true } };
    qDebug().noquote() << QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented));
    send(message);
}

void CheckpointServer::onDenied()
{
    qDebug() << "Sending access denied";
    const QJsonObject message { { QStringLiteral("granted"), false } };
    qDebug().noquote() << QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented));
    send(message);
}

void CheckpointServer::read(QByteArray data)
{
    qDebug() << objectName() << "parsing data";
    // A terminal's message is a few hundred bytes, a picture a few hundred kilobytes.
    if (m_maxMessageSize > 0 && data.size() > m_maxMessageSize) {
        qCritical() << objectName() << "Poruka terminala prevelika, odbacena:" << data.size() << "bajtova, granica"
                    << m_maxMessageSize;
        return;
    }
    if (!m_token.isEmpty() && !m_tokenTaken) {
        checkToken(data);
        return;
    }
    const QString peer = peerAddress();
    Peer &state = m_peers[peer];
    if (state.timer && state.timer->isActive()) {
        if (state.waiting.size() >= kMaxWaiting) {
            qWarning() << objectName() << "Terminal" << peer << "salje dok ceka odgovor, poruka odbacena:"
                       << PeerExcerpt::of(data);
            return;
        }
        state.waiting << data;
        return;
    }
    handle(data, peer);
}

void CheckpointServer::handle(const QByteArray &data, const QString &peer)
{
    const QJsonObject message = QJsonDocument::fromJson(data).object();
    if (message.contains(QStringLiteral("option")))
        setOption(message.value(QStringLiteral("option")).toInt());
    if (message.contains(QStringLiteral("code"))) {
        answerCode(message.value(QStringLiteral("code")).toString(), !message.contains(QStringLiteral("type")), peer);
    }
    if (message.contains(QStringLiteral("capture")))
        queueCapture(message.value(QStringLiteral("capture")).toObject());
}

void CheckpointServer::release(const QString &peer)
{
    auto it = m_peers.find(peer);
    if (it == m_peers.end())
        return;
    const QList<QByteArray> answer = std::exchange(it->answer, {});
    for (const QByteArray &text : answer)
        m_port->write(text);
    while (true) {
        it = m_peers.find(peer);
        if (it == m_peers.end() || it->waiting.isEmpty() || (it->timer && it->timer->isActive()))
            return;
        handle(it->waiting.takeFirst(), peer);
    }
}

void CheckpointServer::forgetQuietPeers(qint64 now)
{
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        if (now - it->lastRequestMs < kQuietResetMs || (it->timer && it->timer->isActive())) {
            ++it;
            continue;
        }
        if (it->timer)
            it->timer->deleteLater();
        it = m_peers.erase(it);
    }
}

void CheckpointServer::answerCode(const QString &received, bool convert, const QString &peer)
{
    QString code = received;
    if (convert) {
        code = wiegand26(received);
        qDebug() << objectName() << tr("Code %1 converted  to %2").arg(received, code);
    }
    const QString type = QStringLiteral("mifare");
    Card *card = CardModel::instance()->findCard(code, type);
    // A card this installation does not hold has no holder: the centre denies it.
    std::unique_ptr<Card> transient;
    if (!card) {
        transient = std::make_unique<Card>();
        transient->setCode(code);
        transient->setType(type);
        card = transient.get();
    }
    {
        const qint64 now = SystemClock::currentMSecsSinceEpoch();
        if (m_peers.size() >= kPeersKept)
            forgetQuietPeers(now);
        Peer &state = m_peers[peer];
        if (now - state.lastRequestMs >= kQuietResetMs)
            state.denials = 0;
        state.lastRequestMs = now;
    }
    m_collecting = true;
    Access *record = accessRequest(card);
    m_collecting = false;
    // The stored record carries the area and option the terminal chose. An option that
    // names no relation (none chosen yet) leaves what the centre gave the record.
    SubjectGraphModel *graph = SubjectGraphModel::instance();
    if (const auto *chosen = static_cast<const SubjectGraph *>(graph->map.value(m_option))) {
        record->setEnterAreaId(chosen->parentId());
        record->setChoiceId(m_option);
        if (!record->dbSave())
            qCritical() << objectName() << "Zapis pristupa nije sacuvan sa izabranom opcijom" << m_option;
    }
    const QJsonObject message { { QStringLiteral("access"), record->toJsonObject() } };
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Indented);
    qDebug().noquote() << objectName() << "Access Response: " << PeerExcerpt::of(text);
    QList<QByteArray> answer = std::exchange(m_collected, {});
    answer << text;

    Peer &state = m_peers[peer];
    state.denials = record->granted() ? 0 : state.denials + 1;
    if (record->granted() || m_denyDelayAfter <= 0 || state.denials < m_denyDelayAfter) {
        for (const QByteArray &part : qAsConst(answer))
            m_port->write(part);
        return;
    }
    const int doublings = qMin(state.denials - m_denyDelayAfter, 16);
    const int delay = int(qMin<qint64>(qint64(kFirstDenyDelayMs) << doublings, qMax(0, m_maxDenyDelay)));
    qWarning() << objectName() << "Odgovor terminalu" << peer << "odgodjen" << delay << "ms," << state.denials
               << "odbijanja zaredom";
    if (!state.timer) {
        state.timer = new QTimer(this);
        state.timer->setSingleShot(true);
        connect(state.timer, &QTimer::timeout, this, [this, peer] { release(peer); });
    }
    state.answer = answer;
    state.timer->start(delay);
}

void CheckpointServer::queueCapture(QJsonObject capture)
{
    const QJsonValue name = capture.value(QStringLiteral("name"));
    qCritical() << objectName() << "Stigao fajl " << PeerExcerpt::of(name.toString());
    if (!name.isString() || name.toString().isEmpty()) {
        qCritical() << objectName() << "Fajl bez imena odbacen";
        return;
    }
    capture.insert(QStringLiteral("saved"), false);
    auto *sync = qobject_cast<AccessSync *>(AccessCenter::instance()->as(QStringLiteral("AccessSync")));
    if (!sync) {
        qCritical() << objectName() << "Sinhronizator pristupa nije pronadjen, fajl nije poslat" << name.toString();
        return;
    }
    sync->appendPendingFile(capture);
    sync->syncNow();
}

QString CheckpointServer::wiegand26(const QString &code)
{
    QString reversed;
    QString rest = code;
    while (!rest.isEmpty()) {
        const int take = qMin(2, rest.size());
        reversed += rest.right(take);
        rest.chop(take);
    }
    const QString digits = reversed.right(6);
    const uint data = checkpointServerHex(digits);
    const uint high = checkpointServerHex(digits.left(3));
    const uint low = checkpointServerHex(digits.right(3));
    const uint even = checkpointServerOddBits(high) ? 1U : 0U;
    const uint odd = checkpointServerOddBits(low) ? 0U : 1U;
    const uint frame = (even << 25) + (data << 1) + odd;
    return QStringLiteral("%1").arg(frame, 8, 16, QLatin1Char('0')).toUpper();
}
