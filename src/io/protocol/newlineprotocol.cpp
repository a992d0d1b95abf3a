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

// Carriage return and line feed both end a line, so CR LF gives one line and blank lines
// give none.
void NewLineProtocol::read(const QByteArray &data)
{
    for (const char byte : data) {
        if (byte != '\r' && byte != '\n') {
            if (m_line.size() >= kMaxLine) {
                qWarning() << objectName() << "Predugacka linija, odbacena" << m_line.size();
                m_line.clear();
            }
            m_line.append(byte);
            continue;
        }
        if (m_line.isEmpty())
            continue;
        const QByteArray line = m_line;
        m_line.clear();
        Port::read(line);
    }
}
