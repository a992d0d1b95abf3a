#pragma once

#include "core/object.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>

class T_Loger;

/// The station computer's end of the multi-drop line of pump controllers (loggers). Builds
/// the loggers, their displays and nozzles from "./data/petrol/config.json", polls them one
/// after another on a timer (200 ms unless `pollInterval` says otherwise), frames requests
/// with a CRC-8 and checks and dispatches the answers. Touches no port: the configuration
/// connects `sent` to a port's write and the port's `received` to `read`. Owns its
/// loggers. Lives in the GUI thread; never blocks.
class KomKon : public Object
{
    Q_OBJECT
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY pollIntervalChanged)

public:
    static constexpr int kRxBufferSize = 64;
    /// The largest length byte whose frame still fits the receive buffer.
    static constexpr int kMaxLength = kRxBufferSize - 6;
    static constexpr int kDefaultPollIntervalMs = 200;

    Q_INVOKABLE explicit KomKon(QObject *parent = nullptr);

    int pollInterval() const { return m_pollInterval; }
    quint8 bridgeAddress() const { return m_bridgeAddress; }
    quint8 rxCount() const { return m_rxCount; }
    quint8 bridgeError() const { return m_bridgeError; }
    QMap<int, int> tanks() const { return m_tanks; }
    quint8 groupsUsed() const { return m_groupsUsed; }
    quint8 lastGroup() const { return m_lastGroup; }
    quint8 groupsAnswered() const { return m_groupsAnswered; }
    /// The loggers this link built, in the station file's order.
    QList<T_Loger *> loggers() const;

    /// Sends a finished frame and marks its address group as asked.
    void PosaljiPaket(unsigned char *frame, int length);
    void PrimiZnak(unsigned char byte);
    void ObradiPaket();
    /// One poll step; runs on every timer tick.
    void Prozivka();

    // Frames for a line bridge that forwards to one of several channels.
    void NextNaPort(unsigned char *data, int length, char channel, unsigned char a, unsigned char b);
    void Test(char c);
    void Loop();
    /// Plays the bridge's own byte handler, writing what it would switch and send as log lines.
    void TestMain(unsigned char byte);

signals:
    void sent(QByteArray frame);
    void pollIntervalChanged(int pollInterval);

public slots:
    void loadConfig();
    void read(QByteArray data);
    /// Milliseconds between poll steps; 0 stops polling.
    void setPollInterval(int pollInterval);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void clearLoggers();

    quint8 m_bridgeAddress = 170;
    unsigned char m_rxBuffer[kRxBufferSize] = {};
    quint8 m_rxCount = 0;
    quint8 m_bridgeError = 0;
    QMap<int, int> m_tanks;
    quint8 m_groupsUsed = 0;
    quint8 m_lastGroup = 0;
    quint8 m_groupsAnswered = 0;
    int m_pollInterval = 0;
    int m_timerId = 0;
    QList<QPointer<T_Loger>> m_loggers;
};
