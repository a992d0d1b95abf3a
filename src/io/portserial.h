#pragma once

#include "io/portinterface.h"

#include <QMutex>
#include <QReadWriteLock>
#include <QThread>

#include <atomic>

class QTimer;
struct termios;

/// The serial line of fiscal printers, barcode readers, RS-485 tilde lines and payment
/// devices driven through the terminal interface itself, without Qt's serial module. The
/// object lives in the thread that created it (the GUI thread for configured ports); its
/// worker thread, started by `start()`, opens the device, reads it one byte at a time and
/// reopens it after every loss. `received` is emitted from the worker (or from the GUI thread
/// when held-back bytes time out), so receivers elsewhere get their bytes queued; `write`
/// runs in the caller's thread. A "COM" address stands for a new pseudo terminal, whose slave
/// name then becomes the address.
class PortSerial : public QThread, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(int baudRate READ baudRate WRITE setBaudRate NOTIFY baudRateChanged)
    Q_PROPERTY(int parity READ parity WRITE setParity NOTIFY parityChanged)
    Q_PROPERTY(int stopBits READ stopBits WRITE setStopBits NOTIFY stopBitsChanged)
    Q_PROPERTY(int byteSize READ byteSize WRITE setByteSize NOTIFY byteSizeChanged)
    Q_PROPERTY(uint comMask READ comMask WRITE setComMask NOTIFY comMaskChanged)
    Q_PROPERTY(int rxBufferSize READ rxBufferSize WRITE setRxBufferSize NOTIFY rxBufferSizeChanged)
    Q_PROPERTY(int rxBufferTimeout READ rxBufferTimeout WRITE setRxBufferTimeout NOTIFY rxBufferTimeoutChanged)

public:
    enum State { Closed = 1, Closing = 2, Opening = 3, Open = 4 };

    Q_INVOKABLE PortSerial();
    ~PortSerial() override;

    QString address() const;
    int baudRate() const { return m_baudRate; }
    int parity() const { return m_parity; }
    int stopBits() const { return m_stopBits; }
    int byteSize() const { return m_byteSize; }
    uint comMask() const { return m_comMask; }
    int rxBufferSize() const { return m_rxBufferSize; }
    int rxBufferTimeout() const { return m_rxBufferTimeout; }
    int state() const { return m_state; }

    /// The worker waits `aroundOpenMs` before and after each open and `afterCloseMs` after
    /// each close (1 s and 10 s unless changed); tests shorten them.
    void setPauses(int aroundOpenMs, int afterCloseMs);

    /// Turns `tio` into the settings of a line with these values: raw bytes, no flow
    /// control, a read returning at each byte.
    static void lineSettings(termios &tio, int baudRate, int parity, int stopBits, int byteSize);

signals:
    void sent(const QByteArray &data) override;
    void received(const QByteArray &data) override;
    void addressChanged(QString address);
    void baudRateChanged(int baudRate);
    void parityChanged(int parity);
    void stopBitsChanged(int stopBits);
    void byteSizeChanged(int byteSize);
    void comMaskChanged(int comMask);
    void rxBufferSizeChanged(int rxBufferSize);
    void rxBufferTimeoutChanged(int rxBufferTimeout);

public slots:
    void setAddress(QString address);
    void setBaudRate(int baudRate);
    void setParity(int parity);
    void setStopBits(int stopBits);
    void setByteSize(int byteSize);
    void setComMask(uint comMask);
    void setRxBufferSize(int rxBufferSize);
    void setRxBufferTimeout(int rxBufferTimeout);

    qint64 write(const QByteArray &data) override;
    /// Delivers bytes, through the receive buffer when one is set.
    void read(const QByteArray &data) override;
    /// The worker's steps. Called from any other thread, `open` and `work` do nothing and
    /// `close` asks the worker to close the device and end.
    void open();
    void close();
    void work();
    void rxBufferSend();

protected:
    void run() override;

private:
    void closeDevice();
    void pause(int ms);
    void wake();
    bool stopping() const { return m_quit || m_closeRequested; }

    mutable QMutex m_addressLock;
    QString m_address = QStringLiteral("/dev/ptmx");
    std::atomic<int> m_baudRate {9600};
    std::atomic<int> m_parity {0};
    std::atomic<int> m_stopBits {0};
    std::atomic<int> m_byteSize {8};
    uint m_comMask = 0;
    std::atomic<int> m_rxBufferSize {0};
    std::atomic<int> m_rxBufferTimeout {0};
    std::atomic<int> m_aroundOpenMs {1000};
    std::atomic<int> m_afterCloseMs {10000};

    std::atomic<int> m_state {Closed};
    // Writers use the descriptor under the read lock; only closing takes the write lock,
    // so a write never meets a descriptor closed (or reused) under it.
    QReadWriteLock m_fdLock;
    int m_fd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_quit {false};
    std::atomic<bool> m_closeRequested {false};

    // Filled by the worker, emptied there or on the buffer timer in the object's thread.
    QRecursiveMutex m_rxLock;
    QByteArray m_rxBuffer;
    QTimer *m_rxTimer = nullptr;
};
