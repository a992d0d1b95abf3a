#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class LogCapture;
class QSocketNotifier;

/// Plays a serial device on one side of a real pseudo terminal, for tests of ports and
/// drivers that must talk to the device exactly as they would over a cable. Either it
/// creates the pair itself and the port under test opens `portPath()`, or it attaches to
/// the slave side of a pseudo terminal the program created (a port given a "COM" name logs
/// the slave it got). A script of steps ("when these bytes have arrived, answer those")
/// plays a request/response device; bytes outside the script collect in `received()`.
/// `close()` makes the device disappear. Lives in the test's thread; never blocks it.
///
/// Optionally the line is paced at a baud rate (10 bits a byte): bytes to the program leave
/// one byte time apart and bytes from it are heard one byte time after the line was free,
/// timed on a thread of the simulator's own with a steady clock, so benchmarks can compare
/// a driver with the wire time. Unpaced (0, the default) bytes pass at once.
class PtyDevice : public QObject
{
    Q_OBJECT

public:
    explicit PtyDevice(QObject *parent = nullptr);
    ~PtyDevice() override;

    /// A new pair: the simulator keeps the master side; the port under test opens
    /// `portPath()`, which stays usable while the simulator exists.
    bool create();
    /// Opens `path`, the slave side of a pseudo terminal the program created.
    bool attach(const QString &path);
    /// Waits until the log reports a new pseudo terminal of the port named `portName` (one
    /// more than at this simulator's last attach to that port) and attaches to it. A port
    /// that reopens may get the same slave name again; it is still a new pseudo terminal.
    bool attachFromLog(const LogCapture &log, const QString &portName, int timeoutMs = 10000);
    /// Every slave the log reports for the port named `portName`, oldest first.
    static QStringList slavesFromLog(const LogCapture &log, const QString &portName);

    QString portPath() const { return m_portPath; }
    bool isOpen() const { return m_fd >= 0; }
    /// The device goes away: its side of the pseudo terminal closes.
    void close();

    /// Sends bytes to the program; what the line cannot take at once follows when it can.
    void write(const QByteArray &bytes);

    /// Paces the line at `baud` (0: unpaced). Set while the line is quiet.
    void setBaudRate(int baud);
    int baudRate() const { return m_baud; }
    /// How long `bytes` bytes take on a line of `baud`, in seconds.
    static double wireSeconds(qint64 bytes, int baud) { return baud > 0 ? bytes * 10.0 / baud : 0.0; }

    /// Script step: once `request` has arrived (after the steps before it), send `answer`.
    void expect(const QByteArray &request, const QByteArray &answer = QByteArray());
    int pendingSteps() const { return m_steps.size(); }
    bool waitForScript(int timeoutMs = 5000);

    /// Bytes from the program not consumed by a script step.
    QByteArray received() const { return m_received; }
    QByteArray takeReceived();
    /// Waits until `bytes` are among the received bytes.
    bool waitForReceived(const QByteArray &bytes, int timeoutMs = 5000);
    /// Bytes that came before an expected request; a correct exchange leaves it empty.
    QByteArray unexpected() const { return m_unexpected; }

signals:
    void bytesReceived(const QByteArray &bytes);

private:
    bool adopt(int fd, const QString &portPath);
    void onReadable();
    void flushOutgoing();
    void runScript();
    void take(const QByteArray &chunk);

    class Pacer;
    friend class Pacer;

    struct Step
    {
        QByteArray request;
        QByteArray answer;
    };

    int m_fd = -1;
    int m_holdFd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QString m_portPath;
    QHash<QString, int> m_seenInLog;
    QByteArray m_received;
    QByteArray m_unexpected;
    QByteArray m_outgoing;
    QList<Step> m_steps;
    int m_baud = 0;
    std::unique_ptr<Pacer> m_pacer;
};
