#pragma once

#include "core/object.h"
#include "io/commandprocessor.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTime>
#include <QVector>

class Access;
class AccessSync;
class Document;
class ItemModel;
class PiDisplay;
class PresenceModel;
class QWebSocket;
class Subject;
class SubjectGraph;
class SubjectGraphModel;
class SubjectModel;
class WebSocketServer;

/// The one decision centre of an installation (`instance()`): decides every access
/// request of the checkpoints from the holder's status and presence, the repeat and
/// capacity rules, the age of the event and the permissions of the subject graph with
/// their weekly windows; records every event as an access row, keeps the holders'
/// presence documents, asks the synchroniser for a run and broadcasts its status,
/// display changes and moved presence documents to operator stations over its WebSocket
/// server. A record it returns stays valid until control goes back to the event loop;
/// callers never keep it (a denied one is freed then, a granted one belongs to its
/// presence document). Answers for its server as "WebSocketServer" and for its
/// synchroniser as "AccessSync". GUI thread; only `forgetLastGranted` is called from
/// other threads (it takes the lock of the centres' list).
class AccessCenter : public Object, public CommandProcessor
{
    Q_OBJECT
    Q_PROPERTY(int version READ version WRITE setVersion NOTIFY versionChanged)
    /// The document type of presence documents, used when they are made and when the open
    /// ones are loaded at start.
    Q_PROPERTY(int presenceTypeId READ presenceTypeId WRITE setPresenceTypeId NOTIFY presenceTypeIdChanged)
    /// Whether requests arriving over the WebSocket server are decided; off, they are
    /// logged with the sender's address and dropped.
    Q_PROPERTY(bool acceptRequests READ acceptRequests WRITE setAcceptRequests NOTIFY acceptRequestsChanged)
    /// The store whose series numbers the closed presence documents; 0 (the default) takes
    /// the POS engine's store when the installation has one.
    Q_PROPERTY(int storeId READ storeId WRITE setStoreId NOTIFY storeIdChanged)
    /// The largest picture of a denied event that is stored, in bytes.
    Q_PROPERTY(int maxImageSize READ maxImageSize WRITE setMaxImageSize NOTIFY maxImageSizeChanged)

public:
    Q_INVOKABLE explicit AccessCenter(QObject *parent = nullptr);
    ~AccessCenter() override;

    /// The centre; made without a parent on first use when the configuration made none.
    static AccessCenter *instance();
    /// The centre when one exists, without making one.
    static AccessCenter *current() { return s_instance; }
    /// An access row of `holder` was written or deleted outside the centre's own record
    /// keeping: every centre reads that holder's last granted area from the table again.
    /// Any thread; a centre on another thread forgets it when its event loop comes to it.
    static void forgetLastGranted(int holder);
    /// Makes `document` a new open stay of this installation's presence type: the
    /// installation's defaults first, then store, type, active mask and status.
    static void initPresence(Document *document);
    /// Closes the stay `document`: status "ok" and, when a store numbers presence
    /// documents, its number in that store's series. Without a store it stays unnumbered
    /// (the centre said so once at start).
    static void closePresence(Document *document);
    /// The store presence documents are numbered in: the centre's `storeId`, else the POS
    /// engine's, when the subject model holds it; 0 when there is none.
    static int presenceStoreId();

    int version() const { return m_version; }
    int presenceTypeId() const { return m_presenceTypeId; }
    bool acceptRequests() const { return m_acceptRequests; }
    int maxImageSize() const { return m_maxImageSize; }
    int storeId() const { return m_storeId; }
    PresenceModel *presenceModel() const { return m_presence; }
    AccessSync *accessSync() const { return m_sync; }
    WebSocketServer *webSocketServer() const { return m_server; }
    QJsonObject status() const { return m_status; }

    /// How long the last request took to decide, before its rows were written (ns).
    qint64 lastDecisionNsecs() const { return m_decisionNsecs; }
    /// The next document number of today.
    int nextSequence();

signals:
    void versionChanged(int version);
    void presenceTypeIdChanged(int presenceTypeId);
    void acceptRequestsChanged(bool acceptRequests);
    void maxImageSizeChanged(int maxImageSize);
    void storeIdChanged(int storeId);

public slots:
    void load();
    void setVersion(int version);
    void setPresenceTypeId(int presenceTypeId);
    void setAcceptRequests(bool acceptRequests);
    void setMaxImageSize(int maxImageSize);
    void setStoreId(int storeId);
    /// Watches the display at `path` and reports it to operator stations under `code`.
    void setDisplay(QString code, QString path);
    void clearPresence();
    /// The WebSocket input: one request per message, decided only while `acceptRequests`.
    void read(const QByteArray &data, QWebSocket *socket = nullptr);
    /// Decides the request in `data` (JSON) and gives the record as compact JSON.
    QByteArray process(const QByteArray &data);
    /// Sends what is pending to every operator station; nothing when nothing is.
    void notify();
    void displayUpdated();
    void setActiveIcon(QString icon);

    /// Decides one request; see the class comment for the record's lifetime.
    Access *accessRequest(QJsonObject request);
    /// The permission check of a prepared record: sets `granted` and the message.
    bool checkAccess(Access *access);
    /// Whether now lies inside the weekly window `range` ("1111100 07:00 15:00"); a
    /// text without a window admits at all times.
    bool periodCheck(QString range);
    QJsonObject jsonRequest(QJsonObject request);

private:
    struct Request;
    /// A window text as read: whether it holds a window, its day mask and its times.
    struct Window
    {
        bool matched = false;
        QString mask;
        QTime start;
        QTime end;
    };
    bool periodCheck(const QString &range, const QDateTime &now);
    using Relations = QVector<SubjectGraph *>;

    Request readRequest(const QJsonObject &request, Access *record);
    int requirements(const Subject *subject, const Request &request);
    void recordDenied(Access *record, const QJsonObject &request);
    void recordGranted(Access *record, const Subject *subject);
    void storeImage(int accessId, const QJsonValue &image);
    Document *newPresence(Access *record, const Subject *subject);
    void queuePresence(Document *document);
    void loadPresence();
    /// Says once, when the configuration has been applied, that no store numbers the
    /// presence documents.
    void checkStore();
    /// One critical line at start when the stays' document type is not a stay's.
    void checkPresenceType();
    /// The entered area of the holder's last granted row (`found` false when it has none):
    /// kept in memory for the holders inside, read from the table once otherwise.
    int lastGrantedArea(int holder, bool *found);
    /// Reads the last granted area of every holder with an open stay, in a few statements.
    void rememberLastGrantedAreas();
    /// The relations of `layer` by child or parent id, ascending id; kept current with
    /// the subject graph.
    const Relations &byChild(const QString &layer, int id);
    const Relations &byParent(const QString &layer, int id);
    void indexGraph();

    QHash<QString, Window> m_windows;
    int m_version = 0;
    int m_presenceTypeId = 6;
    bool m_acceptRequests = false;
    int m_maxImageSize = 5 * 1024 * 1024;
    int m_storeId = 0;
    PresenceModel *m_presence = nullptr;
    AccessSync *m_sync = nullptr;
    WebSocketServer *m_server = nullptr;
    SubjectModel *m_subjects = nullptr;
    SubjectGraphModel *m_routes = nullptr;
    ItemModel *m_items = nullptr;
    QMap<QString, PiDisplay *> m_displays;
    QList<Subject *> m_subjectQueue;
    QList<QPointer<Document>> m_presenceQueue;
    QList<QPointer<PiDisplay>> m_displayQueue;
    QMap<QString, QJsonValue> m_pending;
    QJsonObject m_status;
    QMap<QString, int> m_daySequences;
    bool m_notifyQueued = false;
    qint64 m_decisionNsecs = 0;

    QPointer<SubjectGraphModel> m_indexed;
    bool m_indexDirty = true;
    QHash<QString, QHash<int, Relations>> m_byChild;
    QHash<QString, QHash<int, Relations>> m_byParent;

    struct LastGranted
    {
        bool found = false;
        int area = 0;
    };
    /// The last granted area per holder, as the table holds it: filled at load for the
    /// holders inside, set by the centre's own granted rows, dropped for a holder whenever
    /// anything else writes one of its rows.
    QHash<int, LastGranted> m_lastGranted;

    static AccessCenter *s_instance;
};
