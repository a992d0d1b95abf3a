/*
 * Feeds received bytes to a line buffer and emits each finished line first as a number, then as
 * text.
 */
#include "io/devices/keypad.h"

#include <QDebug>

KeyPad::KeyPad(QObject *parent)
    : Object(parent)
{
}

void KeyPad::setReceiveLimit(int receiveLimit)
{
    // Announces the limit now in force, which differs from the argument when 0 or less restored
    // the default.
    if (m_lines.limit().setLimit(receiveLimit))
        emit receiveLimitChanged(m_lines.limit().limit());
}

void KeyPad::read(const QByteArray &data)
{
    m_lines.feed(
        data,
        [this](const QByteArray &line) {
            emit inputInt(line.toInt());
            // The text ends at a NUL, as the readers' C strings did.
            emit inputString(QString::fromLatin1(line.constData()));
        },
        [this] { qWarning() << objectName() << "Predugacka linija, odbacena" << m_lines.limit().limit(); });
}
