#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>

/// One request/response exchange with a device: the request in two parts (addressing and
/// command code, then data), the answer in two parts, the repeat and wait limits and the
/// exchange's state. Owned by its creator through parenthood, never by a queue; a creator
/// deletes a command only after it left the queue and stopped being current. The queue
/// sets `Queued` and `clear` sets `Init`; every other state is set by the protocol that
/// works on the command. Lives in its creator's thread.
class Command : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    enum State { Init = 0, Ready, Queued, WaitEcho, WaitAck, WaitResponse, WaitTimeout, Error, Finished };
    Q_ENUM(State)

    explicit Command(QObject *parent = nullptr);
    Command(const QByteArray &data, QObject *parent = nullptr);

    virtual QByteArray request() const;
    virtual QByteArray response() const;

    State state() const { return m_state; }
    QString name() const { return m_name; }

    /// Back to a fresh command; the two times stay as they were.
    void clear();

    QByteArray requestHead;
    QByteArray requestData;
    QByteArray responseHead;
    QByteArray responseData;
    int retries = 0;
    int timeout = 0;
    QDateTime sentTime;
    QDateTime responseTime;

signals:
    void stateChanged(Command::State state);
    void finished();
    void nameChanged(const QString &name);

public slots:
    void setState(Command::State state);
    void setName(const QString &name);

private:
    State m_state = Init;
    QString m_name;
};

Q_DECLARE_METATYPE(Command *)
