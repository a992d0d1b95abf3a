#include "newlineprotocol.h"

#include <QDebug>

NewLineProtocol::NewLineProtocol(QObject *parent)
    : Port(parent)
{
}

qint64 NewLineProtocol::write(const QByteArray &data)
{
    return Port::write(data + '\n') - 1;
}

void NewLineProtocol::setReceiveLimit(int receiveLimit)
{
    if (m_lines.limit().setLimit(receiveLimit))
        emit receiveLimitChanged(m_lines.limit().limit());
}

void NewLineProtocol::read(const QByteArray &data)
{
    m_lines.feed(
        data, [this](const QByteArray &line) { Port::read(line); },
        [this] { qWarning() << objectName() << "Predugacka linija, odbacena" << m_lines.limit().limit(); });
}
