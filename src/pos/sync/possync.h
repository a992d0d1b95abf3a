#pragma once

#include "pos/engine/poscore.h"
#include "pos/sync/backofficemessages.h"

#include <QFuture>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QMap>
#include <QSet>

#include <atomic>

class ActiveIcon;
class Job;
class Shift;
class QTimer;

/// The point-of-sale engine that also exchanges data with the back-office server: every
/// command is one request (the envelope of `jsonObjectInit` plus "command" and a body)
/// posted through the process-wide transport `Sync`, and one reply applied by
/// `readResponse`. Clone, push and stock pull run on the global thread pool, one at a
/// time; there only the exchange itself runs. Building the envelope and applying the
/// reply are handed to the engine's thread (blocking queued calls), because the models,
/// records and icons they touch belong to it; the merges of the large tables are asked
/// for from the pool thread, so that their models run them in slices. The engine's thread never waits on the pool
/// except when the engine is destroyed, and then it keeps its events flowing.
class PosSync : public PosCore, private BackOfficeMessages::Reader
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)

public:
    Q_INVOKABLE explicit PosSync(QObject *parent = nullptr);
    ~PosSync() override;

    /// The own endpoint, else the transport's.
    QString url() const;
    /// A stored setting; never logged and never put into a request.
    QString token() const { return m_token; }

    ActiveIcon *uploadIcon() const { return m_uploadIcon; }
    ActiveIcon *downloadIcon() const { return m_downloadIcon; }
    ActiveIcon *imageIcon() const { return m_imageIcon; }
    /// The command running on the pool (finished when none).
    QFuture<void> backgroundFuture() const { return m_future; }
    int awaitingPrintId() const { return m_awaitingPrintId; }
    void setAwaitingPrintId(int id) { m_awaitingPrintId = id; }
    /// Ids of the pushed shifts and documents the server has not confirmed yet.
    QList<int> sentShiftIds() const { return m_sentShifts.keys(); }
    QList<int> sentDocumentIds() const { return m_sentDocuments.keys(); }
    /// The unconfirmed document a push holds under `id` (none: nullptr); engine's thread.
    Document *sentDocument(int id) const { return m_sentDocuments.value(id); }
    /// While a push failed lately, the time (`SystemClock`, ms) before which no push
    /// that a sale asks for goes out; 0 when none waits.
    qint64 pushNotBefore() const { return m_pushNotBefore; }
    /// Whether a push was asked for and waits for the end of that time.
    bool pushDue() const { return m_pushDue; }

    /// What the pushes under way hold of one table (shifts or documents); the engine's
    /// thread only. A push may start while another waits for its reply (a configured
    /// timer calls `pushJob` itself): each row goes with one push at a time.
    struct PushClaims
    {
        /// Ids a push is sending now: no other push picks them until that one ends.
        QSet<int> sending;
        /// Ids confirmed while a push was reading: the row it read of them is stale.
        QSet<int> confirmedWhileReading;
    };

signals:
    void urlChanged(QString url);
    void get(QString url);
    void tokenChanged(QString token);

public slots:
    void setUrl(QString url);
    /// Starts a push, unless a failed one asks to wait (`pushNotBefore`): then the push
    /// is only marked due and goes out when the time is over.
    void push(bool all = false);
    /// Starts a push at once, whatever the failures before (the operator's own button).
    void pushNow(bool all = false);
    /// A push for what was just closed or numbered: started now, or, while a command runs
    /// on the pool or a failed push asks to wait, marked due and started after it.
    void requestPush();
    void pushJob(bool all = false);
    void pull();
    void cloneJob();
    void pullDocumentJob(QString type = QString(), int id = 0, int typeId = 0, int customerId = 0);
    bool insertSubject(Subject *s) override;
    void findCard(QString code, QString type = QStringLiteral("barcode")) override;
    QJsonObject jsonObjectInit();
    void pullStockJob();
    void refreshStock() override;
    int sync(QJsonObject request);
    bool pushSubjectJob(Subject *s);
    int pullCardJob(QString code, QString type = QStringLiteral("barcode"));
    int readResponse(QJsonObject jo, QString command);
    /// What a push or pull reply carries besides the tables; on the engine's thread.
    int readCommandReply(const QJsonObject &jo, const QString &command);
    bool checkoutDiscountJob(Discount *discount) override;
    void loadDocumentFromJson(Document *doc, QJsonObject e);
    int simulateResponse(QByteArray data, QString command);
    void timepull(int from, int to);
    bool insertItemBarcode(ItemBarcode *ibc) override;
    bool pushItemBarcodeJob(ItemBarcode *ibc);
    bool checkoutDocumentJob(Document *document) override;
    int pullFileJob(int id);
    void loadResponseFile();
    QJsonObject getResponse(QJsonObject request);
    bool fiscalizeDocumentJob(Document *document);
    QString fiscalizeDepositJob(double amount, QDateTime at);
    QString fiscalizeWithdrawJob(double amount, QDateTime at);
    /// Completes `d` and pushes it. A document that another holder shares (the
    /// open-document list) is held here too until its push is confirmed, so it outlives
    /// its removal from the list; a document only its caller holds stays the caller's.
    bool completeDocument(Document *d) override;
    void autoPrintDocument(Document *d) override;
    void setToken(QString token);
    void startLazy();
    void stopLazy();
    void prepareLazy();

private:
    /// The outcome of an exchange of a push: a failure doubles the wait before the next
    /// one (from 10 s up to 5 minutes), a success ends it. Engine's thread.
    void notePushResult(int result);
    /// Starts the due push once the wait is over; checks again within a second, so a
    /// clock that tests move is followed as closely as the real one.
    void pushIfDue();
    /// Marks a push due (`all`: of everything) and has the engine check soon.
    void markPushDue(bool all);
    /// Whether the held copy of `document` goes without the fiscal number it waits for (its
    /// period closed first); the back office then holds it to be sent again.
    bool sentUnnumbered(const Document *document) const;
    /// Of the unsent documents a push found (`prints`: each one's row as read now), those
    /// it must load: not held yet, or changed since they were read (a number, a fiscal
    /// row). Without `all`, a held document no longer unsent is dropped. Engine's thread.
    QList<int> documentsToLoad(const QHash<int, QByteArray> &prints, bool all);
    /// Runs `work` on the engine's thread and waits for it; at once when already there.
    void onOwnThread(const std::function<void()> &work);
    /// Starts `work` on the global pool unless a command runs there.
    void startOnPool(const std::function<void()> &work);
    /// The envelope with the command of `kind` and the members of `body`.
    QJsonObject request(BackOfficeMessages::Request kind, const QJsonObject &body);
    /// Sends the request of `kind` with `body` and applies the reply; sets `icon` to success
    /// for 0 and to error else. `error`, when given, gets this exchange's own error text
    /// (see `exchange`).
    int command(BackOfficeMessages::Request kind, const QJsonObject &body, ActiveIcon *icon, QString *error = nullptr);
    /// `getResponse`; `error`, when given, gets the transport's error of this request.
    QJsonObject send(const QJsonObject &request, QString *error);
    /// `sync`; `error`, when given, gets the error this exchange left: the transport's, or
    /// the engine's after the reply was applied. A caller on a pool thread cannot read it
    /// from `lastError`, which is set on the engine's thread when that gets to it.
    int exchange(const QJsonObject &request, QString *error);
    /// Merges one table member of a reply; the number of rows that could not be saved.
    template<class Model>
    int mergeTable(Model *model, const QJsonObject &jo, const QString &member, const QString &jobName,
                   const QString &command, bool replace, bool loadJson, bool countInJob = false);
    /// The store of a reply: a different store id is not taken over silently.
    int readStore(const QJsonObject &store);
    /// The "shift" or "document" confirmations of a push; the error count.
    int confirmShifts(const QJsonArray &elements);
    int confirmDocuments(const QJsonArray &elements);
    /// The server's record for a single push ("subject", "item_barcode"); the error count.
    /// Writes the members a server may set on a document (number, code, remote_id);
    /// true when a number came.
    bool applyServerMembers(Document *document, const QJsonObject &members);
    QString fiscalizeCash(BackOfficeMessages::Request kind, const QString &jobName, double amount, const QDateTime &at);
    /// Sends each partner the till entered itself (`LocalSubjects`) to the back office and
    /// moves it to the id the server gives it, with its documents; the number that stay
    /// the till's own (a refused or unanswered push, a failed move), the last reason in
    /// `error`. Called before a clone, on its thread; the moves run on the engine's.
    int pushLocalSubjects(QString *error = nullptr);
    /// Saves a barcode added while synchronisation is off, marked as unsent
    /// (`UnsentBarcodes`), and adds it to the barcodes; false when it was not saved.
    bool saveUnsentBarcode(ItemBarcode *barcode);
    /// Sends each barcode saved while synchronisation was off to the back office and puts
    /// the row the server gives back in its place. One the server refuses is said once (a
    /// critical line) and not sent again; one without an answer waits for the next push.
    /// The number not taken this time, the last reason in `error`. Called before a clone
    /// and a push, on their thread; the database work runs on the engine's.
    int pushUnsentBarcodes(QString *error = nullptr);
    /// The barcode rows a clone merges: the server's, and the unsent ones in place of any
    /// server row under the same id, so the replace neither deletes nor overwrites them.
    QJsonArray keepUnsentBarcodes(const QJsonArray &serverRows);
    /// The documents the engine holds (open, current, waiting for a push) that name the
    /// partner `from` name `to` instead, as their stored rows do after a move.
    void retargetHeldDocuments(int from, int to);
    /// The subject rows a clone merges: the server's, and the partners still the till's
    /// own in place of any server row under the same id, so the replace neither deletes
    /// nor overwrites them.
    QJsonArray keepLocalSubjects(const QJsonArray &serverRows);
    /// Ends the hold `completeDocument` took on the document.
    void releaseObserved(int documentId);
    /// Merges the reply's table of `row` into its model, by the function the row names; the
    /// rows that could not be saved.
    int mergeMember(const BackOfficeMessages::ReplyMember &row, const QJsonObject &jo, const QString &command,
                    bool replace);
    /// `mergeTable` of `model` as the table's row reads it.
    template <class Model>
    int mergeInto(Model *model, const BackOfficeMessages::TableReply &reply);
    /// Applies one member of a push or pull reply (one record, confirmations, a fetched
    /// document, file, stock or card) by the function its row names; the error count.
    int applyMember(const BackOfficeMessages::ReplyMember &row, const QJsonValue &value);
    // What the vocabulary's rows name (`BackOfficeMessages::Reader`).
    int mergeSubjects(const BackOfficeMessages::TableReply &reply) override;
    int mergeSubjectGraph(const BackOfficeMessages::TableReply &reply) override;
    int mergePaymentTypes(const BackOfficeMessages::TableReply &reply) override;
    int mergeDiscounts(const BackOfficeMessages::TableReply &reply) override;
    int mergeTaxes(const BackOfficeMessages::TableReply &reply) override;
    int mergeTaxExemptions(const BackOfficeMessages::TableReply &reply) override;
    int mergeCollections(const BackOfficeMessages::TableReply &reply) override;
    int mergeItems(const BackOfficeMessages::TableReply &reply) override;
    int mergeItemGraph(const BackOfficeMessages::TableReply &reply) override;
    int mergeItemImages(const BackOfficeMessages::TableReply &reply) override;
    int mergeDocumentOptions(const BackOfficeMessages::TableReply &reply) override;
    int mergeDeliveryTypes(const BackOfficeMessages::TableReply &reply) override;
    int mergeUsers(const BackOfficeMessages::TableReply &reply) override;
    int mergePaymentTerminals(const BackOfficeMessages::TableReply &reply) override;
    int mergeCollectionGraph(const BackOfficeMessages::TableReply &reply) override;
    int mergeItemStock(const BackOfficeMessages::TableReply &reply) override;
    int mergeItemBarcodes(const BackOfficeMessages::TableReply &reply) override;
    int mergeCollectionItems(const BackOfficeMessages::TableReply &reply) override;
    int mergeCards(const BackOfficeMessages::TableReply &reply) override;
    int takePushedSubject(const QJsonValue &value) override;
    int takePushedBarcode(const QJsonValue &value) override;
    int takeShiftConfirmations(const QJsonValue &value) override;
    int takeDocumentConfirmations(const QJsonValue &value) override;
    int takeEstimate(const QJsonValue &value) override;
    int takeProinvoice(const QJsonValue &value) override;
    int takeFile(const QJsonValue &value) override;
    int takeInvoice(const QJsonValue &value) override;
    int takeServices(const QJsonValue &value) override;
    int takeDocuments(const QJsonValue &value) override;
    int takeRemoteStock(const QJsonValue &value) override;
    int takePulledCard(const QJsonValue &value) override;
    /// Loads one pulled document (an object) into the current one under a job of that name.
    int loadWithJob(const QString &jobName, const QJsonValue &value);
    /// A pulled "invoice": one is loaded; a list cannot be chosen from yet.
    int loadInvoice(const QJsonValue &invoice);
    /// A pulled "service" or "document": one loaded, a list offered for choice, an error
    /// counted; the current document's empty line discounts are dropped afterwards.
    int readOffered(const QJsonValue &value, bool service);
    /// The operator's choice among offered documents (one service order, any documents).
    QJsonArray chooseOffered(const QJsonArray &offered, bool service);
    /// A pulled file (an object): its row and its copy under "data/image/".
    int storeFile(const QJsonValue &value);
    /// A pulled item's stock entries become the remote stock list.
    int takeStock(const QJsonArray &entries);
    /// A pulled card becomes the current card, saved when new or newer; the error count.
    int takeCard(const QJsonObject &object);
    template<class T, class Model>
    int storePushed(const QJsonValue &value, Model *model);

    QString m_url;
    QString m_token;
    QList<int> m_lazyImages;
    /// Completed documents that others hold too, held until the push confirms them; a
    /// document nobody else held is never taken (its caller frees it).
    QList<Document *> m_observed;
    QMap<int, Shift *> m_sentShifts;
    QMap<int, Document *> m_sentDocuments;
    /// The row (document and fiscal columns) each held document was read from.
    QHash<int, QByteArray> m_sentDocumentPrints;
    PushClaims m_shiftClaims;
    PushClaims m_documentClaims;
    /// Pushes that have started reading and not yet claimed what they read.
    int m_readingPushes = 0;
    QFuture<void> m_future;
    int m_pushFailures = 0;
    qint64 m_pushNotBefore = 0;
    bool m_pushDue = false;
    bool m_pushDueAll = false;
    QTimer *m_pushRetry = nullptr;
    /// Documents found marked as held by the back office without their number; engine's thread.
    QSet<int> m_markedDocuments;
    /// While a document is completed here: its number's save asks for no push of its own,
    /// the completion's push takes it.
    bool m_completing = false;
    std::atomic<int> m_awaitingPrintId { 0 };
    std::atomic<bool> m_quitting { false };
    ActiveIcon *m_uploadIcon = nullptr;
    ActiveIcon *m_downloadIcon = nullptr;
    ActiveIcon *m_imageIcon = nullptr;
};
