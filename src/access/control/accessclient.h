#pragma once

#include "core/object.h"
#include "io/commandprocessor.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

class Document;
class ItemModel;
class PresenceModel;
class QTimer;
class SubjectGraphModel;
class SubjectModel;
class TicketPrinter;
class WebSocket;

/// The access side of an operator station: follows the access centre over a WebSocket
/// (a full copy of its working data once per connection, then its notify messages), sends
/// the operator's moves of presence documents and the station's status icon back, prints
/// presence tickets and carries a command device's queue to the centre, one command at a
/// time, each ended by its answer or by `commandTimeout`.
///
/// Its presence model is registered as "presence" for the station's views; its subject,
/// item and relation models become the application's when none exist yet. Every outgoing
/// message carries a never-reset "index". `secure` selects "wss://". Messages larger than
/// `maxMessageSize` are refused. GUI thread, no thread of its own.
class AccessClient : public Object, public CommandProcessor
{
    Q_OBJECT
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool isConnected READ isConnected WRITE setIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isCloned READ isCloned WRITE setIsCloned NOTIFY isClonedChanged)
    Q_PROPERTY(int user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString printer READ printer WRITE setPrinter NOTIFY printerChanged)
    Q_PROPERTY(bool secure READ secure WRITE setSecure NOTIFY secureChanged)
    Q_PROPERTY(int commandTimeout READ commandTimeout WRITE setCommandTimeout NOTIFY commandTimeoutChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize NOTIFY maxMessageSizeChanged)

public:
    Q_INVOKABLE explicit AccessClient(QObject *parent);
    Q_INVOKABLE AccessClient();
    ~AccessClient() override;

    int port() const { return m_port; }
    QString host() const { return m_host; }
    bool isConnected() const { return m_isConnected; }
    bool isCloned() const { return m_isCloned; }
    int user() const { return m_user; }
    QString printer() const { return m_printer; }
    bool secure() const { return m_secure; }
    /// How long a queued command may wait for its answer, in ms; 0 waits without limit.
    int commandTimeout() const { return m_commandTimeout; }
    int maxMessageSize() const { return m_maxMessageSize; }
    void setSecure(bool secure);
    void setCommandTimeout(int ms);
    void setMaxMessageSize(int bytes);

    SubjectModel *subjectModel() const { return m_subjects; }
    ItemModel *itemModel() const { return m_items; }
    SubjectGraphModel *routeModel() const { return m_routes; }
    SubjectGraphModel *graphModel() const { return m_graph; }
    PresenceModel *presenceModel() const { return m_presence; }
    WebSocket *webSocket() const { return m_socket; }
    QJsonObject status() const { return m_status; }
    /// The reconnect interval `start` set, in ms.
    int reconnectInterval() const;
    bool isReconnecting() const;

signals:
    void sent(QByteArray data);
    void received(QByteArray data);
    void portChanged(int port);
    void hostChanged(QString host);
    void isConnectedChanged(bool isConnected);
    void isClonedChanged(bool isCloned);
    void userChanged(int user);
    void displayUpdated(QJsonObject display);
    void printerChanged(QString printer);
    void subjectArrived();
    void secureChanged(bool secure);
    void commandTimeoutChanged(int ms);
    void maxMessageSizeChanged(int bytes);

public slots:
    void start(int timeout);
    void start();
    void connectToHost();
    void onConnected();
    void onDisconnected();
    void clone();
    void write(QByteArray data);
    void read(QByteArray data);
    QJsonObject jsonObjectInit();
    void checkSend();
    void clearModel();
    void setLocation(int id, Document *d);
    void setActiveIcon(QString icon);
    void printDocument(int id);
    void setPrinter(QString path);
    void setPort(int port);
    void setHost(QString host);
    void setUser(int user);
    void setIsConnected(bool isConnected);
    void setIsCloned(bool isCloned);

private:
    void send(const QJsonObject &message);
    void applyClone(const QJsonObject &message);
    void applyNotify(const QJsonObject &message);
    void applySubjects(const QJsonArray &subjects);
    void applyPresence(const QJsonArray &presence);
    void answerCommand(const QJsonObject &message);
    void commandTimedOut();

    int m_port = 2663;
    QString m_host = QStringLiteral("127.0.0.1");
    bool m_isConnected = false;
    bool m_isCloned = false;
    int m_user = 0;
    QString m_printer;
    bool m_secure = false;
    int m_commandTimeout = 30000;
    int m_maxMessageSize = 10 * 1024 * 1024;
    bool m_reconnecting = false;

    SubjectModel *m_subjects = nullptr;
    ItemModel *m_items = nullptr;
    SubjectGraphModel *m_routes = nullptr;
    SubjectGraphModel *m_graph = nullptr;
    PresenceModel *m_presence = nullptr;
    WebSocket *m_socket = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_sendTimer = nullptr;
    QTimer *m_commandTimer = nullptr;

    QJsonObject m_status;
    qint64 m_index = 0;
    qint64 m_version = 0;
    QPointer<TicketPrinter> m_ticketPrinter;
};
