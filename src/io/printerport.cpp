#include "printerport.h"

#include <QDebug>
#include <QFile>

PrinterPort::PrinterPort(QObject *parent)
    : Port(parent)
{
}

// Neither truncated nor appended to: a device node takes the bytes as a stream. Unbuffered,
// so a device that refuses the bytes says so in the write itself.
qint64 PrinterPort::write(const QByteArray &data)
{
    QFile device(address());
    if (!device.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        qCritical() << objectName() << "Greska otvaranja" << address();
        return 0;
    }
    const qint64 written = device.write(data);
    const QString error = device.errorString();
    device.close();
    if (written != data.size()) {
        qCritical() << objectName() << "Greska upisa" << address() << "predato:" << data.size()
                    << "poslato:" << written << error;
        return qMax<qint64>(written, 0);
    }
    return Port::write(data);
}

void PrinterPort::read(const QByteArray &data)
{
    Port::read(data);
}

void PrinterPort::open()
{
    Port::open();
}

void PrinterPort::close()
{
    Port::close();
}
