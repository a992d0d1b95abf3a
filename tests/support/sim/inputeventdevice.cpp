#include "inputeventdevice.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

InputEventDevice::InputEventDevice() = default;

InputEventDevice::~InputEventDevice()
{
    unplug();
}

bool InputEventDevice::create()
{
    if (!m_dir.isValid())
        return false;
    m_path = m_dir.filePath(QStringLiteral("event0"));
    if (::mkfifo(QFile::encodeName(m_path).constData(), 0600) != 0)
        return false;
    return plug();
}

// Opened for reading and writing, the pipe never blocks and stays "plugged" even while no
// reader has it open.
bool InputEventDevice::plug()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return m_fd >= 0;
}

void InputEventDevice::unplug()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

QByteArray InputEventDevice::event(quint16 type, quint16 code, qint32 value)
{
    QByteArray record(24, '\0');
    const qint64 seconds = 1700000000;
    const qint64 microseconds = 250000;
    std::memcpy(record.data(), &seconds, 8);
    std::memcpy(record.data() + 8, &microseconds, 8);
    std::memcpy(record.data() + 16, &type, 2);
    std::memcpy(record.data() + 18, &code, 2);
    std::memcpy(record.data() + 20, &value, 4);
    return record;
}

bool InputEventDevice::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return false;
    return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

bool InputEventDevice::key(int code, int value)
{
    return write(event(kKey, quint16(code), value) + event(kSync, 0, 0));
}

bool InputEventDevice::tap(const QList<int> &codes)
{
    for (const int code : codes) {
        if (!key(code, 1) || !key(code, 0))
            return false;
    }
    return true;
}
