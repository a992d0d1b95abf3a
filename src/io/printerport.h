#pragma once

#include "io/port.h"

/// A printer that the system exposes as a device file (a USB line printer node): `address`
/// is the file's path, and each `write` opens it, writes and closes it again, so the
/// device is free between writes. Only an existing file is opened: a missing node means
/// the printer is not there, and its receipts must not land in a new plain file. Works in
/// the caller's thread.
class PrinterPort : public Port
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit PrinterPort(QObject *parent = nullptr);

public slots:
    /// The count the device took: the whole size, or less (0 when nothing could be opened).
    qint64 write(const QByteArray &data) override;
    void read(const QByteArray &data) override;
    void open() override;
    void close() override;
};
