#include "access/control/checkpointserver.h"

#include "access/control/accesscenter.h"
#include "access/control/accesssync.h"
#include "db/subjectgraph.h"
#include "io/port.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/documents/access.h"
#include "trade/partners/subjectgraphmodel.h"

#include <QAbstractItemModel>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <memory>

namespace {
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
    connect(port, &Port::isOpenChanged, m_port, &Port::setIsOpen);
    connect(m_port, &Port::sent, port, &Port::write);
    connect(port, &Port::received, m_port, &Port::read);
}

void CheckpointServer::send(const QJsonObject &message)
{
    m_port->write(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

void CheckpointServer::onConnected()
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
    qDebug().noquote() << QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented));
    send(message);
    m_keepAlive->start();
}

void CheckpointServer::onDisconnected()
{
    m_keepAlive->stop();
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
    const QJsonObject message = QJsonDocument::fromJson(data).object();
    if (message.contains(QStringLiteral("option")))
        setOption(message.value(QStringLiteral("option")).toInt());
    if (message.contains(QStringLiteral("code"))) {
        answerCode(message.value(QStringLiteral("code")).toString(), !message.contains(QStringLiteral("type")));
    }
    if (message.contains(QStringLiteral("capture")))
        queueCapture(message.value(QStringLiteral("capture")).toObject());
}

void CheckpointServer::answerCode(const QString &received, bool convert)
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
    Access *record = accessRequest(card);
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
    qDebug().noquote() << objectName() << "Access Response: " << QString::fromUtf8(text);
    m_port->write(text);
}

void CheckpointServer::queueCapture(QJsonObject capture)
{
    const QJsonValue name = capture.value(QStringLiteral("name"));
    qCritical() << objectName() << "Stigao fajl " << name.toString();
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
