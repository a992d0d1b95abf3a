#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QReadWriteLock>
#include <QThread>

#include <atomic>

class QTcpSocket;
class QUdpSocket;
class QTimer;

/// The older port of the system, kept for the older serial fiscal printer drivers and their
/// frames: one device over one of six kinds of channel chosen by number (none, parallel,
/// serial line or pseudo terminal, TCP, UDP, an external program). Created by code (or by
/// `PortFactory` from table Portovi), settings written directly, taking effect at the next
/// `Otvori`. Lives in the thread that created it (normally the GUI thread); only the serial
/// kind starts its own thread, which reads the line one byte at a time and emits
/// `StigaoPaket` from there, so receivers elsewhere get each byte queued.
class CPort : public QThread
{
    Q_OBJECT

public:
    /// The kind numbers of table PortoviVrste.
    enum Vrsta { KindNull = 0, KindLpt = 1, KindRs232 = 2, KindTcp = 3, KindUdp = 4, KindTerminal = 5 };

    CPort();
    ~CPort() override;

    /// Ports by the ID of their row in table Portovi; filled by the port table loader.
    static QMap<int, CPort *> mapa;

    void Otvori();
    void Zatvori();
    int GetStatus();
    void SetStatus(int set, int clear);
    void SetDTR(bool on);
    void SetRTS(bool on);
    bool GetCTS();
    bool GetDSR();
    void SetEhoRX(bool on) { m_ehoRX = on; }
    void SetEhoTX(bool on) { m_ehoTX = on; }
    int brojPrijemnika();

    // Settings, read at the next Otvori.
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    int vrsta() const { return m_vrsta; }
    void setVrsta(int vrsta) { m_vrsta = vrsta; }
    QString opis() const { return m_opis; }
    void setOpis(const QString &opis) { m_opis = opis; }
    QString adresa() const { return m_adresa; }
    void setAdresa(const QString &adresa) { m_adresa = adresa; }
    int port() const { return m_port; }
    void setPort(int port) { m_port = port; }
    qint64 baud() const { return m_baud; }
    void setBaud(qint64 baud) { m_baud = baud; }
    int dataBits() const { return m_dataBits; }
    void setDataBits(int bits) { m_dataBits = bits; }
    int parity() const { return m_parity; }
    void setParity(int parity) { m_parity = parity; }
    int stopBits() const { return m_stopBits; }
    void setStopBits(int bits) { m_stopBits = bits; }
    bool logRX() const { return m_logRX; }
    void setLogRX(bool on) { m_logRX = on; }
    bool logTX() const { return m_logTX; }
    void setLogTX(bool on) { m_logTX = on; }
    bool ehoRX() const { return m_ehoRX; }
    bool ehoTX() const { return m_ehoTX; }

    /// How long a Terminal program may take to start, and then to finish, before it is killed.
    int startTimeout() const { return m_startTimeout; }
    void setStartTimeout(int ms) { m_startTimeout = ms; }
    int finishTimeout() const { return m_finishTimeout; }
    void setFinishTimeout(int ms) { m_finishTimeout = ms; }

    // State.
    bool isOtvoren() const { return m_otvoren; }
    QDateTime lastReceived() const;
    QDateTime lastSent() const;
    int descriptor() const { return m_fd; }
    bool dtr() const { return m_dtr; }
    bool rts() const { return m_rts; }
    bool cts() const { return m_cts; }
    bool dsr() const { return m_dsr; }
    bool rng() const { return m_rng; }
    bool dcd() const { return m_dcd; }
    QTcpSocket *tcpSocket() const { return m_tcp; }
    QUdpSocket *udpSocket() const { return m_udp; }
    QProcess *process() const { return m_process; }

    /// The bytes received and not yet delivered; a NULL port delivers whatever its feeder
    /// (the concentrator) placed here at the next `ObradiPaket`.
    QByteArray receiveBuffer() const { return m_rxBuffer; }
    void appendToReceiveBuffer(char byte) { m_rxBuffer.append(byte); }

signals:
    void StigaoPaket(QByteArray paket);
    void PoslatPaket(QByteArray paket);
    void OnDSR(bool dsr);
    void OnCTS(bool cts);
    void OnDCD(bool dcd);
    void OnRTS(bool rts);
    void OnDTR(bool dtr);
    void OnRNG(bool rng);

public slots:
    void Otvoren();
    void Zatvoren();
    void ObradiPaket();
    void PosaljiZnak(char znak);
    void PosaljiPaket(const char *buff, int koliko);
    void PosaljiPaket(QByteArray *txb);
    void PosaljiPaket(QByteArray txb);
    void ReEmitujPaket(QByteArray *txb);
    void TCPGreska(QAbstractSocket::SocketError error);
    void NovoStanje(QAbstractSocket::SocketState state);
    void prcError(QProcess::ProcessError error);
    void prcFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void prcReadyReadStandardError();
    void prcReadyReadStandardOutput();
    void prcReadyRead();
    void prcStarted();
    void prcStateChanged(QProcess::ProcessState newState);

protected:
    void run() override;

private:
    void openSerial();
    void connectSocket(QAbstractSocket *socket);
    void openTcp();
    void openUdp();
    void openTerminal();
    void closeSerial();
    void receiveUdp();
    void sendNow(const QByteArray &bytes);
    void writeSerial(const QByteArray &bytes);
    bool readSerialByte();
    void waitForWake(int ms);
    void wake();
    void dropProcess();
    void logReceived();

    QByteArray m_rxBuffer;
    QByteArray m_txBuffer;
    bool m_dtr = false;
    bool m_rts = false;
    bool m_cts = false;
    bool m_dsr = false;
    bool m_rng = false;
    bool m_dcd = false;
    int m_vrsta = KindNull;
    int m_id = -1;
    std::atomic<qint64> m_lastReceivedMs{0};
    std::atomic<qint64> m_lastSentMs{0};
    char m_primljeniZnak = 0;
    QString m_adresa;
    QString m_opis;
    int m_port = 4204;
    int m_dataBits = 8;
    qint64 m_baud = 9600;
    int m_parity = 0;
    int m_stopBits = 0;
    bool m_logRX = false;
    bool m_logTX = false;
    std::atomic<bool> m_otvoren{false};
    bool m_ehoRX = false;
    bool m_ehoTX = false;
    QTcpSocket *m_tcp = nullptr;
    QUdpSocket *m_udp = nullptr;
    QProcess *m_process = nullptr;
    std::atomic<int> m_fd{-1};

    int m_startTimeout = 10000;
    int m_finishTimeout = 10000;
    std::atomic<bool> m_modemErrorLogged{false};
    // Guards the descriptor: reads and writes share it, opening and closing take it alone,
    // so a close from another thread never pulls the descriptor from under a read.
    QReadWriteLock m_fdLock;
    // Serialises sends from the reading thread (echo) and from callers.
    QMutex m_txLock;
    // Wakes the reading thread out of its wait (eventfd); -1 until the thread starts.
    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
};
