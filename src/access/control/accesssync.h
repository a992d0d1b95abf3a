#pragma once

#include "core/object.h"
#include "net/onceperkey.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTime>

class Access;
class Card;
class QTimer;

/// Keeps the installation in step with the central access server: pushes every access row
/// the server does not know yet (with its picture) and the files remote checkpoints
/// captured, takes holders, cards and relations from it (the whole tables once a day, the
/// changes after every roll call that went through) and corrects the clock while its
/// source is not trusted. One JSON object POSTed per request, one answered at a time.
///
/// Roll calls never overlap: whatever asks for one while a request waits (`syncNow`, a
/// queued file, a direct push) is served by one follow-up roll call right after. While the
/// address names no server of the site's own (empty, or the example the scenarios offer)
/// nothing is sent: the roll calls go on with the short wait and say once that
/// synchronisation is off, so a real address set later is taken up by the next one. A child
/// of the access centre, which answers for it under the alias "AccessSync"; GUI thread.
class AccessSync : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(int centerId READ centerId WRITE setCenterId NOTIFY centerIdChanged)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout NOTIFY requestTimeoutChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize)
    /// The pictures waiting for upload, at most in number (20) and in bytes of their base64
    /// (50 MB); the oldest go first. 0 takes any.
    Q_PROPERTY(int maxPendingFiles READ maxPendingFiles WRITE setMaxPendingFiles)
    Q_PROPERTY(int maxPendingBytes READ maxPendingBytes WRITE setMaxPendingBytes)
    Q_PROPERTY(int shortInterval READ shortInterval WRITE setShortInterval NOTIFY shortIntervalChanged)
    Q_PROPERTY(int longInterval READ longInterval WRITE setLongInterval NOTIFY longIntervalChanged)

public:
    Q_INVOKABLE explicit AccessSync(QObject *parent = nullptr);

    static constexpr int ShortInterval = 30000;
    static constexpr int LongInterval = 300000;

    QString url() const { return m_url; }
    int centerId() const { return m_centerId; }
    /// How long one request may wait for its answer, in ms; 0 waits without limit.
    int requestTimeout() const { return m_requestTimeout; }
    /// The largest answer taken from the server, in bytes (10 MB unless set; 0 takes any).
    int maxMessageSize() const { return m_maxMessageSize; }
    void setMaxMessageSize(int bytes) { m_maxMessageSize = bytes; }
    /// The wait after a roll call that failed or exchanged no data, in ms.
    int shortInterval() const { return m_shortInterval; }
    /// The wait after a roll call that ended with a pull or a clone, in ms.
    int longInterval() const { return m_longInterval; }
    int maxPendingFiles() const { return m_maxPendingFiles; }
    void setMaxPendingFiles(int files) { m_maxPendingFiles = files; }
    int maxPendingBytes() const { return m_maxPendingBytes; }
    void setMaxPendingBytes(int bytes) { m_maxPendingBytes = bytes; }
    /// Files waiting for upload, oldest first; the checkpoint server appends to it.
    QJsonArray pendingFiles() const { return m_pendingFiles; }
    /// Queues `file`; drops the oldest while the queue is over its bounds, with one warning.
    void appendPendingFile(const QJsonObject &file);
    /// The wait the roll-call timer runs now, in ms.
    int interval() const;
    bool isRollCallDue() const;
    /// How many roll calls have run; for those who watch the synchroniser.
    int runCount() const { return m_runs; }
    bool cloneDue() const { return m_cloneDue; }

    /// Whether `url` names a central server, so that requests go out.
    bool isOn() const;

    /// Sends one request and gives the answer object, empty on any failure (and without a
    /// request while synchronisation is off).
    QJsonObject post(QJsonObject request);

signals:
    void urlChanged(QString url);
    void centerIdChanged(int centerId);
    void requestTimeoutChanged(int requestTimeout);
    void shortIntervalChanged(int ms);
    void longIntervalChanged(int ms);
    void filePushed(QString filename);
    void syncRequested();

public slots:
    void setUrl(QString url);
    void setCenterId(int centerId);
    void setRequestTimeout(int requestTimeout);
    void setShortInterval(int ms);
    void setLongInterval(int ms);
    /// Asks for a roll call about 10 ms from now; calls before it starts share one.
    void syncNow();
    void rollCall();
    QJsonObject initRequest();
    int pushAccess(Access *a);
    bool pushFile(QJsonObject file);
    void pushCard(Card *c);
    void clone();
    void pull();
    void getTime();
    int version();
    void onClone(QJsonObject response);
    void onPull(QJsonObject response);
    void onTime(QJsonObject response);

private:
    void endRollCall(int interval);
    /// True while synchronisation is off; says so once per address.
    bool off();

    QString m_url;
    int m_centerId = 0;
    int m_requestTimeout = 30000;
    int m_maxMessageSize = 10 * 1024 * 1024;
    int m_maxPendingFiles = 20;
    int m_maxPendingBytes = 50 * 1024 * 1024;
    int m_shortInterval = ShortInterval;
    int m_longInterval = LongInterval;
    QJsonArray m_pendingFiles;
    QTimer *m_timer = nullptr;
    int m_runs = 0;
    QTime m_cloneTime { 23, 55 };
    QTime m_lastRollCall;
    bool m_cloneDue = false;
    bool m_inRollCall = false;
    bool m_waiting = false;
    bool m_followUp = false;
    bool m_offSaid = false;
    OncePerKey m_plainAddresses;
};
