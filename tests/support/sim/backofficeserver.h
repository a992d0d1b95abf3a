#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <functional>

class QTcpServer;
class QTcpSocket;

/// Plays the back-office server on loopback for tests of the synchroniser. HTTP/1.1 with
/// Content-Length and "Connection: close", served on a thread of its own so a client that
/// blocks its thread in a request is still answered. Records every request (query,
/// headers, parsed JSON body) and answers by the request's "command": a scripted reply,
/// else the handler, else the server's own play: the tables for "clone", confirmations
/// with fresh remote ids (and numbers for documents) for the rows of "push"
/// that the back office's vocabulary (`BackOfficeMessages`) confirms (shifts and
/// documents), a pushed barcode saved under the next id of its own and served by later
/// clones (one whose text it holds already is refused), `{}` for the rest. A shift or
/// document pushed again (same table and local id) is recognised: it keeps the remote id it
/// got the first time, the repeat is counted and its row replaces the one kept before. A
/// request of a command of the vocabulary with a body member it does not know is noted
/// (`strayMembers`). With a token set, a request without that bearer token gets 401.
/// Faults on demand: a delay past the client's patience, a close without an answer, a body
/// cut in the middle, bytes that are not JSON, HTTP 500.
class BackOfficeServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray path;
        /// The query's pairs as they came, undecoded.
        QMap<QString, QString> query;
        /// Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QJsonObject body;
    };

    enum Fault { NoFault, Delay, CloseWithoutAnswer, StopMidBody, NotJson, ServerError };

    using Handler = std::function<QJsonObject(const QJsonObject &request)>;

    BackOfficeServer();
    ~BackOfficeServer() override;

    /// Starts listening on a free loopback port; false when it cannot.
    bool listen();
    /// Stops listening; later requests find nobody.
    void stopListening();
    /// "http://127.0.0.1:<port><pathAndQuery>".
    QString url(const QString &pathAndQuery = QStringLiteral("/")) const;

    void setToken(const QByteArray &token);
    /// The answer to every later request of `command`, sent as it stands.
    void setReply(const QString &command, const QByteArray &body);
    void setHandler(const Handler &handler);
    /// The array served under `table` by "clone".
    void setTable(const QString &table, const QJsonArray &rows);
    /// Pushed shifts or documents (by local id) the server does not confirm.
    void setUnconfirmed(const QString &table, const QSet<int> &ids);
    /// Whether a pushed document the till numbered keeps its number (else every confirmed
    /// document gets the back office's, in the order they arrive).
    void setKeepsTillNumbers(bool keeps);
    /// The id the next barcode pushed is saved under (then counted on from there).
    void setNextBarcodeId(int id);
    /// Applies to every later request; `delayMs` for `Delay`.
    void setFault(Fault fault, int delayMs = 0);

    QList<Request> requests() const;
    Request lastRequest() const;
    /// How often each local id of `table` ("shift", "document") was pushed and confirmed.
    QMap<int, int> pushCounts(const QString &table) const;
    /// Pushes of a shift or document the server had confirmed before.
    int repeatUploads() const;
    /// What the back office ends with of `table`: the last row it confirmed under each
    /// local id, a row pushed again replacing the one before (its own play only).
    QMap<int, QJsonObject> lastPushed(const QString &table) const;
    /// The barcode rows the back office holds: those set with `setTable` and those pushed
    /// since (its own play only).
    QJsonArray barcodes() const;
    /// "command.member" for each member of a request body that is neither the envelope's
    /// nor one the vocabulary gives that command; commands it does not know are not looked at.
    QStringList strayMembers() const;

signals:
    /// Emitted on the server's thread: a whole request of `command` has arrived and is
    /// about to be answered; then its answer has been written (or the fault played).
    void requestArrived(const QString &command);
    void requestAnswered(const QString &command);

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    QByteArray answer(const QByteArray &head, const QByteArray &body, int *status);
    void noteStrays(const Request &request);
    QJsonObject play(const QJsonObject &request);
    QJsonObject saveBarcode(const QJsonObject &barcode);

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_lock;
    QMap<QTcpSocket *, QByteArray> m_pending;
    QList<Request> m_requests;
    QMap<QString, QMap<int, int>> m_remoteIds;
    QMap<QString, QMap<int, int>> m_pushCounts;
    QMap<QString, QMap<int, QJsonObject>> m_lastPushed;
    int m_repeatUploads = 0;
    QStringList m_strays;
    QByteArray m_token;
    QMap<QString, QByteArray> m_replies;
    Handler m_handler;
    QMap<QString, QJsonArray> m_tables;
    QMap<QString, QSet<int>> m_unconfirmed;
    Fault m_fault = NoFault;
    int m_delayMs = 0;
    int m_nextRemoteId = 1000;
    int m_nextBarcodeId = 500;
    bool m_keepsTillNumbers = false;
};
