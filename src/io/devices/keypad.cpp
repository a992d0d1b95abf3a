#include "io/devices/keypad.h"

KeyPad::KeyPad(QObject *parent)
    : Object(parent)
{
}

void KeyPad::read(const QByteArray &data)
{
    for (const char c : data) {
        if (c != '\r' && c != '\n') {
            m_line.append(c);
            continue;
        }
        if (m_line.isEmpty())
            continue;
        const QByteArray line = m_line;
        m_line.clear();
        emit inputInt(line.toInt());
        // The text ends at a NUL, as the readers' C strings did.
        emit inputString(QString::fromLatin1(line.constData()));
    }
}
