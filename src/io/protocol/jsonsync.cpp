#include "jsonsync.h"

#include "core/clock.h"
#include "core/peerexcerpt.h"

#include <QDebug>
#include <QJsonDocument>

JSONSync::JSONSync(QObject *parent)
    : Port(parent)
{
}

void JSONSync::writeJSON(QJsonObject object)
{
    object.insert(QStringLiteral("clock"), Clock::instance()->toJsonObject());
    Port::write(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Receivers ignore objects without the members they handle, so the closing empty object
// tells them a chunk was handled, whatever it held.
void JSONSync::read(const QByteArray &data)
{
    if (m_maxMessageSize > 0 && data.size() > m_maxMessageSize) {
        // The last error writes its own log line.
        setLastError(QStringLiteral("Primljena poruka prevelika (%1 bajtova), odbacena").arg(data.size()));
        emit receivedJSON(QJsonObject());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    qDebug() << objectName() << "JSON parse result:\r\n" << error.errorString();
    if (document.isNull()) {
        setLastError(QStringLiteral("Primljeni dokument nije u očekivanom formatu (JSON) "));
        qDebug() << objectName() << "Json dokument\r\n" << PeerExcerpt::of(data);
    } else {
        const QJsonObject object = document.object();
        if (object.contains(QStringLiteral("error")))
            setLastError(object.value(QStringLiteral("error")).toObject().value(QStringLiteral("text")).toString());
        emit receivedJSON(object);
    }
    emit receivedJSON(QJsonObject());
}
