#include "possync.h"

#include "backofficemessages.h"
#include "pushbatch.h"
#include "unsentbarcodes.h"

#include "core/clock.h"
#include "core/job.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "db/serverlock.h"
#include "db/sqlquery.h"
#include "db/synctabletemplate.h"
#include "fiscal/framework/fiscalizer.h"
#include "gui/activeicon.h"
#include "net/sync.h"
#include "net/updater.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/itemimage.h"
#include "trade/catalogue/itemimagemodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/document.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/partners/localsubjects.h"
#include "trade/partners/subject.h"
#include "trade/users/shift.h"
#include "trade/users/user.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QFutureInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlRecord>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <climits>

PosSync::PosSync(QObject *parent)
    : PosCore(parent)
{
    // Rows "Sync::..." on the synchroniser set the back-office client's own settings
    // (allowPlainHttp, requestTimeout), as they do on the e-fiscal fiscaliser.
    is(QStringLiteral("Sync"), Sync::instance());
    m_uploadIcon = new ActiveIcon(this);
    m_uploadIcon->setIcon(QIcon(QStringLiteral(":/RES/cloud-up.png")));
    m_downloadIcon = new ActiveIcon(this);
    m_downloadIcon->setIcon(QIcon(QStringLiteral(":/RES/cloud-down.png")));
    m_imageIcon = new ActiveIcon(this);
    m_imageIcon->setIcon(QIcon(QStringLiteral(":/RES/pictures.png")));
    m_pushRetry = new QTimer(this);
    m_pushRetry->setSingleShot(true);
    connect(m_pushRetry, &QTimer::timeout, this, &PosSync::pushIfDue);
    // A number saved after the sale's own push (the printer's late answer, the journal read
    // at start, the document browser) would otherwise wait for the next sale.
    connect(this, &PosCore::fiscalNumberSaved, this, [this] {
        if (!m_completing)
            requestPush();
    });
}

PosSync::~PosSync()
{
    // A command on the pool hands its envelope and reply to this thread: keep events
    // flowing until it has seen that we are going, so it neither waits forever nor
    // touches what is being destroyed. The transport's silence limit bounds the wait.
    m_quitting = true;
    while (m_future.isRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    qDeleteAll(m_sentShifts);
    qDeleteAll(m_sentDocuments);
    for (Document *document : qAsConst(m_observed))
        SyncTable::release(document, this);
}

namespace {
// No request goes out without a server the back-office client may talk to; the caller
// learns why.
bool noServer(const PosSync *sync, QString *error)
{
    const QString reason = Sync::instance()->offReason(sync->url());
    if (reason.isEmpty())
        return false;
    if (error)
        *error = reason;
    return true;
}

// Without a server of its own the installation keeps synchronisation off: nothing is sent,
// so no error pops up at every start, and no full synchronisation is offered.
bool syncOff(const PosSync *sync)
{
    QString reason;
    if (!noServer(sync, &reason))
        return false;
    if (reason == Sync::addressNotSetText())
        qInfo() << sync->objectName() << "Sinhronizacija iskljucena, adresa servera nije podesena:" << sync->url();
    return true;
}
} // namespace

QString PosSync::url() const
{
    return m_url.isEmpty() ? Sync::instance()->url() : m_url;
}

void PosSync::setUrl(QString url)
{
    if (url == m_url)
        return;
    Sync::instance()->setUrl(url);
    m_url = url;
    emit urlChanged(url);
}

void PosSync::setToken(QString token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged(token);
}

void PosSync::onOwnThread(const std::function<void()> &work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, &work] {
            if (!m_quitting)
                work();
        },
        Qt::BlockingQueuedConnection);
}

QJsonObject PosSync::jsonObjectInit()
{
    QJsonObject request;
    // The shift and its user are records of this thread.
    onOwnThread([this, &request] {
        User *user = Shift::instance() ? Shift::instance()->user() : nullptr;
        if (user)
            request.insert(QStringLiteral("login"), user->toJsonObject());
        else
            setLastError(tr("Nije pronadjen korisnik za sinhronizaciju\n Možda je potrebno napraviti smjenu?"));
    });
    if (Updater::hasInstance())
        request.insert(QStringLiteral("device"), Updater::instance()->jsonObjectInit());
    Sync::insertQueryPairs(request, url());
    request.insert(QStringLiteral("time"), Clock::instance()->toJsonObject());
    return request;
}

QJsonObject PosSync::getResponse(QJsonObject request)
{
    return send(request, nullptr);
}

QJsonObject PosSync::send(const QJsonObject &request, QString *error)
{
    if (noServer(this, error))
        return QJsonObject();
    QString sent;
    const QJsonObject reply = Sync::instance()->getResponse(request, &sent);
    setLastError(sent);
    if (error)
        *error = sent;
    return reply;
}

int PosSync::sync(QJsonObject request)
{
    return exchange(request, nullptr);
}

int PosSync::exchange(const QJsonObject &request, QString *error)
{
    setLastError(QString());
    const QJsonObject reply = send(request, error);
    if (reply.isEmpty())
        return -1;
    int result = 1;
    const QString command = request.value(QStringLiteral("command")).toString();
    // The engine's thread took in the transport's error before this call: what it holds
    // afterwards is this exchange's. The reply's parts go to the engine's thread one by one.
    result = readResponse(reply, command);
    if (error)
        onOwnThread([this, error] { *error = lastError(); });
    return result;
}

int PosSync::simulateResponse(QByteArray data, QString command)
{
    return readResponse(QJsonDocument::fromJson(data).object(), command);
}

void PosSync::loadResponseFile()
{
    if (!Baza::canShowDialogs()) {
        qWarning() << objectName() << "Ucitavanje odgovora iz fajla nije moguce bez ekrana";
        return;
    }
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (Baza::runDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QFile file(dialog.selectedFiles().constFirst());
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << objectName() << tr("Unable to open file");
        return;
    }
    // Applied as a clone it replaces whole tables: the operator confirms first.
    QMessageBox confirm(QMessageBox::Question, QStringLiteral("Sinhronizacija"),
                        tr("Podaci iz fajla zamijenice lokalne tabele. Nastaviti?"), QMessageBox::Yes | QMessageBox::No);
    confirm.setDefaultButton(QMessageBox::No);
    if (Baza::runDialog(&confirm) != QMessageBox::Yes)
        return;
    readResponse(QJsonDocument::fromJson(file.readAll()).object(),
                 BackOfficeMessages::command(BackOfficeMessages::Request::Clone));
}

void PosSync::prepareLazy()
{
    for (Record *record : itemImageModel()->rows) {
        if (!static_cast<ItemImage *>(record)->isUpdated())
            m_lazyImages.append(record->id());
    }
}

void PosSync::stopLazy()
{
    m_lazyImages.clear();
}

void PosSync::startLazy()
{
    stopLazy();
    prepareLazy();
    const int total = m_lazyImages.size();
    Job *job = new Job(objectName() + QStringLiteral(": Preuzimanje velikih objekata/slika"));
    job->setTotal(total);
    while (!m_lazyImages.isEmpty()) {
        pullFileJob(m_lazyImages.takeFirst());
        job->setCompleted(job->completed() + 1);
    }
    job->setErrorCount(0);
    job->setCompleted(total);
    job->finish();
    job->release();
}

void PosSync::startOnPool(const std::function<void()> &work)
{
    if (m_future.isRunning()) {
        qWarning() << objectName() << "Job is allready running" << (m_future.isFinished() ? "true" : "false");
        return;
    }
    QFutureInterface<void> running;
    running.reportStarted();
    m_future = running.future();
    QThreadPool::globalInstance()->start([running, work]() mutable {
        work();
        running.reportFinished();
    });
}

namespace {
qint64 pushWaitLeft(qint64 *notBefore);
} // namespace

void PosSync::push(bool all)
{
    if (syncOff(this))
        return;
    if (pushWaitLeft(&m_pushNotBefore) > 0) {
        m_pushDue = true;
        m_pushDueAll = m_pushDueAll || all;
        if (!m_pushRetry->isActive())
            m_pushRetry->start(1000);
        return;
    }
    pushNow(all);
}

void PosSync::requestPush()
{
    if (syncOff(this))
        return;
    if (m_future.isRunning()) {
        markPushDue(false);
        return;
    }
    push(false);
}

void PosSync::markPushDue(bool all)
{
    m_pushDue = true;
    m_pushDueAll = m_pushDueAll || all;
    if (!m_pushRetry->isActive())
        m_pushRetry->start(250);
}

void PosSync::pushNow(bool all)
{
    if (syncOff(this))
        return;
    m_pushDue = false;
    m_pushDueAll = false;
    startOnPool([this, all] { pushJob(all); });
}

void PosSync::pull()
{
    // The full synchronisation replaces whole tables and runs only after the question;
    // without a screen it cannot be asked.
    if (syncOff(this))
        return;
    if (!Baza::canShowDialogs()) {
        qWarning() << objectName() << "Puna sinhronizacija trazi potvrdu, bez ekrana nije pokrenuta";
        return;
    }
    QMessageBox box;
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setWindowTitle(QStringLiteral("Sinhronizacija"));
    box.setText(QStringLiteral("\r\nDa li želite da izvršite punu sinhronizaciju?\r\n\r\n(Preuzimanje podataka može "
                               "trajati više minuta.)"));
    QPushButton *cancel = box.addButton(QStringLiteral("Odustani"), QMessageBox::RejectRole);
    cancel->setIcon(QIcon(QStringLiteral("://RES/Cancel.png")));
    QPushButton *accept = box.addButton(QStringLiteral("Sinhronizuj"), QMessageBox::AcceptRole);
    accept->setIcon(QIcon(QStringLiteral(":/RES/revert.png")));
    box.setDefaultButton(accept);
    box.setEscapeButton(cancel);
    box.raise();
    box.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (box.layout())
        box.layout()->setSizeConstraint(QLayout::SetMinimumSize);
    Baza::runDialog(&box);
    if (box.clickedButton() == cancel)
        return;
    startOnPool([this] { cloneJob(); });
}

void PosSync::refreshStock()
{
    if (remoteStockModel()->itemId() == 0) {
        qWarning() << objectName() << "Nije odabran artikal za provjeru zaliha";
        return;
    }
    startOnPool([this] { pullStockJob(); });
}

void PosSync::timepull(int from, int to)
{
    const int hour = SystemClock::now().toString(QStringLiteral("HH")).toInt();
    if (from <= hour && hour < to)
        pull();
}

QJsonObject PosSync::request(BackOfficeMessages::Request kind, const QJsonObject &body)
{
    QJsonObject request = jsonObjectInit();
    request.insert(QStringLiteral("command"), BackOfficeMessages::command(kind));
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        request.insert(it.key(), it.value());
    return request;
}

int PosSync::command(BackOfficeMessages::Request kind, const QJsonObject &body, ActiveIcon *icon, QString *error)
{
    // Asked for anyway (a sale's document, a card): the job says why nothing was sent.
    if (noServer(this, error))
        return -1;
    const int result = exchange(request(kind, body), error);
    if (icon) {
        if (result == 0)
            icon->success();
        else
            icon->error();
    }
    return result;
}

void PosSync::cloneJob()
{
    Job *job = new Job(objectName() + QStringLiteral(": Clone sinhronizacija"));
    job->setTotal(1);
    m_downloadIcon->clock();
    // The partners entered here while the server did not take them get the server's ids
    // first, the barcodes added meanwhile go too: the clone's tables would otherwise stand
    // in for them.
    QString keptError;
    int kept = 0;
    if (!noServer(this, nullptr)) {
        kept = pushLocalSubjects(&keptError);
        kept += pushUnsentBarcodes(&keptError);
    }
    QString error;
    int result = command(BackOfficeMessages::Request::Clone, QJsonObject(), m_downloadIcon, &error);
    if (kept && result >= 0) {
        result += kept;
        error = error.isEmpty() ? keptError : error + QLatin1Char('\n') + keptError;
        m_downloadIcon->error();
    }
    if (result != 0) {
        job->setLastError(QStringLiteral("Broj neusphešno sinhronizovanih zapisa: %1\n%2").arg(result).arg(error));
        job->setErrorCount(result);
    }
    job->setCompleted(1);
    job->finish();
    job->release();
}

namespace {
// Enters the rows a push has just read into the sent map (a row read again replaces its
// entry) and returns the JSON of every entry that no other push is sending, claiming those
// for this push (`claimed`). A row another push is sending stays that push's until it
// ends, and a row confirmed while this push was reading is stale: sent twice, the back
// office would book it twice.
template<class T>
QJsonArray claimForPush(QMap<int, T *> &sent, QList<T *> &read, PosSync::PushClaims &claims, QList<int> &claimed)
{
    for (T *row : qAsConst(read)) {
        if (claims.sending.contains(row->id()) || claims.confirmedWhileReading.contains(row->id())) {
            delete row;
            continue;
        }
        delete sent.take(row->id());
        sent.insert(row->id(), row);
    }
    read.clear();
    QJsonArray rows;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        if (claims.sending.contains(it.key()))
            continue;
        rows.append(it.value()->toJsonObject());
        claims.sending.insert(it.key());
        claimed.append(it.key());
    }
    return rows;
}
} // namespace

namespace {
// The wait after the first failed push, and the longest: a back office away for an
// afternoon is asked about every five minutes, not at every sale.
constexpr qint64 kFirstPushWaitMs = 10 * 1000;
constexpr qint64 kLongestPushWaitMs = 5 * 60 * 1000;

// What is left of the wait before the next push. A wait longer than the longest was set
// while the clock ran ahead (put a day on, then right again): taken at its word, pushes
// would wait for that day to come. It is over now.
qint64 pushWaitLeft(qint64 *notBefore)
{
    const qint64 left = *notBefore - SystemClock::currentMSecsSinceEpoch();
    if (left <= kLongestPushWaitMs)
        return left;
    *notBefore = 0;
    return 0;
}
} // namespace

QList<int> PosSync::documentsToLoad(const QHash<int, QByteArray> &prints, bool all)
{
    QList<int> load;
    for (auto it = prints.cbegin(); it != prints.cend(); ++it) {
        const int id = it.key();
        if (m_documentClaims.sending.contains(id) || m_documentClaims.confirmedWhileReading.contains(id))
            continue;
        if (!m_sentDocuments.contains(id) || m_sentDocumentPrints.value(id) != it.value())
            load.append(id);
    }
    // The unsent documents found now are all there are: one held since that is sent now
    // (by another till) or no longer closed would go out stale.
    if (!all) {
        for (auto it = m_sentDocuments.begin(); it != m_sentDocuments.end();) {
            if (prints.contains(it.key()) || m_documentClaims.sending.contains(it.key())) {
                ++it;
                continue;
            }
            m_sentDocumentPrints.remove(it.key());
            delete it.value();
            it = m_sentDocuments.erase(it);
        }
    }
    std::sort(load.begin(), load.end());
    return load;
}

void PosSync::notePushResult(int result)
{
    if (result == 0) {
        if (m_pushFailures)
            qInfo() << objectName() << "Slanje na server ponovo uspjesno nakon neuspjelih pokusaja:" << m_pushFailures;
        m_pushFailures = 0;
        m_pushNotBefore = 0;
        return;
    }
    ++m_pushFailures;
    const qint64 wait = qMin(kFirstPushWaitMs << qMin(m_pushFailures - 1, 10), kLongestPushWaitMs);
    m_pushNotBefore = SystemClock::currentMSecsSinceEpoch() + wait;
    // What did not go out is still to send: it goes when the wait is over.
    m_pushDue = true;
    m_pushRetry->start(1000);
    qWarning() << objectName() << "Slanje na server nije uspjelo, sljedeci pokusaj za" << wait / 1000 << "s";
}

void PosSync::pushIfDue()
{
    if (!m_pushDue || m_quitting)
        return;
    const qint64 left = pushWaitLeft(&m_pushNotBefore);
    if (left > 0 || m_future.isRunning()) {
        m_pushRetry->start(int(qBound<qint64>(50, left, 1000)));
        return;
    }
    pushNow(m_pushDueAll);
}

void PosSync::pushJob(bool all)
{
    Job *job = new Job(objectName() + QStringLiteral(": Push sinhronizacija"));
    job->setTotal(1);
    m_uploadIcon->db();
    Baza *baza = Baza::instance();
    const bool own = QThread::currentThread() != baza->thread();
    if (own)
        baza->openThreadConnection();
    // From here until the claim, confirmations of other pushes are noted (claimForPush).
    bool reading = false;
    onOwnThread([&] {
        ++m_readingPushes;
        reading = true;
    });
    auto stopReading = [&] {
        if (!reading)
            return;
        reading = false;
        if (--m_readingPushes == 0) {
            m_shiftClaims.confirmedWhileReading.clear();
            m_documentClaims.confirmedWhileReading.clear();
        }
    };
    ServerLock lock(baza->threadConnection(), QStringLiteral("push"));
    auto finish = [&] {
        onOwnThread(stopReading);
        lock.release();
        if (own)
            baza->closeThreadConnection();
        job->setCompleted(1);
        job->finish();
        job->release();
    };
    // Two tills on one server database find each other's unsent documents: the one that
    // holds the push sends them, the other leaves them to it.
    // The skipped push is due still: it goes once the other's has let the lock go, or a
    // till's last sale would wait for the next one.
    if (!lock.take(0)) {
        qInfo() << objectName() << "Slanje preskoceno: drugi uredjaj upravo salje dokumente ove baze";
        onOwnThread([this, all] { markPushDue(all); });
        finish();
        return;
    }
    // What was asked for before this push reads is what it reads; a sale or a number saved
    // from here on asks for the next one. Documents wait for their fiscal numbers when the
    // fiscaliser marks the documents it fiscalises.
    bool numbersFirst = false;
    onOwnThread([this, all, &numbersFirst] {
        if (all || !m_pushDueAll)
            m_pushDue = false;
        if (all)
            m_pushDueAll = false;
        const Fiscalizer *fiscalizer = Fiscalizer::instance();
        numbersFirst = fiscalizer && fiscalizer->marksDocument();
    });
    // A document naming a partner by the id this till gave it names nobody the back office
    // knows, or another till's customer: the partners entered while no server took them get
    // the server's ids first. A document of one still the till's own after that waits for a
    // later push. The lookup goes by the marker's index: a push with none costs just that.
    QSet<int> localPartners;
    QString localError;
    int kept = 0;
    QString keptError;
    if (!LocalSubjects::localIds(baza->threadConnection(), &localPartners, &localError))
        qWarning() << objectName() << "Lokalni subjekti nisu procitani:" << localError;
    if (!localPartners.isEmpty() && !noServer(this, nullptr)) {
        kept = pushLocalSubjects(&keptError);
        // Unread, the ones found before are the ones kept back: a move only takes rows away.
        if (!LocalSubjects::localIds(baza->threadConnection(), &localPartners, &localError))
            qWarning() << objectName() << "Lokalni subjekti nisu procitani:" << localError;
    }
    // The barcodes added while synchronisation was off go with the first push after it.
    if (!noServer(this, nullptr))
        kept += pushUnsentBarcodes(&keptError);
    // The queries take the connection without keeping a handle on it, so that finish() can
    // remove a worker's connection without Qt finding it still in use.
    PushBatch batch(baza->threadConnection(), all, numbersFirst, SystemClock::now());
    QList<Shift *> readShifts;
    QString readError;
    if (!batch.readShifts(&readShifts, &readError)) {
        setLastError(tr("Greška učitavanja smjena za sinhronizaciju: %1").arg(readError));
        finish();
        return;
    }
    qDebug() << objectName() << "Ucitavanje smjena za sinhronizaciju ";
    if (!batch.readDocuments(PushBatch::namingAnyOf(localPartners, LocalSubjects::documentColumns()), &readError)) {
        qDeleteAll(readShifts);
        setLastError(tr("Greška pretrage nesinhronizovanih dokumenata %1").arg(readError));
        finish();
        return;
    }
    if (batch.waitingForPartner())
        qInfo() << objectName() << "Slanje ostavlja za kasnije dokumente ciji partner jos nije na serveru:"
                << batch.waitingForPartner();
    // Loading a document reads its lines, payments, links and more: only the documents
    // not held as read already are loaded, so a backlog costs one read, not one per push.
    const QHash<int, QSqlRecord> &rows = batch.rows();
    const QHash<int, QByteArray> &prints = batch.prints();
    QList<int> toLoad;
    onOwnThread([&] { toLoad = documentsToLoad(prints, all); });
    qDebug() << objectName() << "Ucitavanje dokumenata za sinhronizaciju " << toLoad.size() << "od" << rows.size();
    // The reply that confirms them is applied on the engine's thread.
    QList<Document *> readDocuments = batch.load(toLoad, thread());

    QJsonArray shiftRows;
    QJsonArray documentRows;
    QList<int> claimedShifts;
    QList<int> claimedDocuments;
    onOwnThread([&] {
        for (Document *document : qAsConst(readDocuments))
            m_sentDocumentPrints.insert(document->id(), prints.value(document->id()));
        m_markedDocuments += batch.marked();
        shiftRows = claimForPush(m_sentShifts, readShifts, m_shiftClaims, claimedShifts);
        documentRows = claimForPush(m_sentDocuments, readDocuments, m_documentClaims, claimedDocuments);
        stopReading();
    });
    // Left over only when the engine is going away.
    qDeleteAll(readShifts);
    qDeleteAll(readDocuments);
    if (m_quitting) {
        finish();
        return;
    }
    qInfo().noquote() << objectName() << PushBatch::logLine(shiftRows, documentRows, batch.waitingForNumber());
    QString error;
    const int result = command(BackOfficeMessages::Request::Push,
                               BackOfficeMessages::body(BackOfficeMessages::Request::Push, { shiftRows, documentRows }),
                               m_uploadIcon, &error);
    // Whatever became of the exchange, what this push sent may go with the next one.
    onOwnThread([&] {
        for (int id : qAsConst(claimedShifts))
            m_shiftClaims.sending.remove(id);
        for (int id : qAsConst(claimedDocuments))
            m_documentClaims.sending.remove(id);
        notePushResult(result);
    });
    // A partner the server refused is the job's error too; the wait after a failed push is
    // the documents' alone, so one refused customer does not hold back every later sale.
    int errors = result;
    if (kept && result >= 0) {
        errors += kept;
        error = error.isEmpty() ? keptError : error + QLatin1Char('\n') + keptError;
        m_uploadIcon->error();
    }
    job->setErrorCount(errors);
    if (errors != 0)
        job->setLastError(error);
    finish();
}

void PosSync::pullDocumentJob(QString type, int id, int typeId, int customerId)
{
    Job *job = new Job(objectName() + QStringLiteral(": Sinhronizacija dokumenta ") + type);
    m_downloadIcon->clock();
    using BackOfficeMessages::Request;
    int result = 0;
    // A kind of document the caller names ("invoice", "service") is asked for by its id
    // under that name.
    if (!type.isEmpty()) {
        result = command(Request::PullByKind, QJsonObject { { type, id } }, m_downloadIcon);
    } else {
        QJsonObject filter;
        if (id)
            filter.insert(QStringLiteral("id"), id);
        if (typeId)
            filter.insert(QStringLiteral("type"), typeId);
        if (customerId)
            filter.insert(QStringLiteral("customer_id"), customerId);
        result = command(Request::PullDocuments, BackOfficeMessages::body(Request::PullDocuments, { filter }),
                         m_downloadIcon);
    }
    job->setErrorCount(result);
    job->setCompleted(1);
    job->finish();
    job->release();
}

int PosSync::pullCardJob(QString code, QString type)
{
    Job *job = new Job(objectName() + QStringLiteral(": Provjera kartica"));
    using BackOfficeMessages::Request;
    const QJsonObject card { { QStringLiteral("code"), code }, { QStringLiteral("type"), type } };
    const int result
        = command(Request::PullCard, BackOfficeMessages::body(Request::PullCard, { card }), m_downloadIcon);
    if (result != 0)
        job->setErrorCount(result);
    job->setCompleted(1);
    job->finish();
    job->release();
    return result;
}

void PosSync::findCard(QString code, QString type)
{
    if (pullCardJob(code, type) != 0)
        PosCore::findCard(code, type);
}

int PosSync::pullFileJob(int id)
{
    using BackOfficeMessages::Request;
    const QJsonObject file { { QStringLiteral("id"), id } };
    return command(Request::PullFile, BackOfficeMessages::body(Request::PullFile, { file }), m_downloadIcon);
}

void PosSync::pullStockJob()
{
    ItemStockModel *model = remoteStockModel();
    model->emitLoading();
    using BackOfficeMessages::Request;
    const int result
        = command(Request::PullStock, BackOfficeMessages::body(Request::PullStock, { QJsonArray { model->itemId() } }),
                  m_downloadIcon);
    if (result == 0)
        model->emitSuccess();
    else
        model->emitError();
}

bool PosSync::pushSubjectJob(Subject *s)
{
    if (!s)
        return false;
    using BackOfficeMessages::Request;
    return command(Request::PushSubject,
                   BackOfficeMessages::body(Request::PushSubject, { QJsonArray { s->toJsonObject() } }), m_uploadIcon)
        == 0;
}

bool PosSync::insertSubject(Subject *s)
{
    // Synchronisation off (the shipped default): the customer is the till's own, saved here;
    // the server takes it, and gives it its id, before the next clone replaces the table.
    if (!s || noServer(this, nullptr))
        return PosCore::insertSubject(s);
    if (pushSubjectJob(s)) {
        m_insertError.clear();
        return true;
    }
    m_insertError = lastError();
    return false;
}

bool PosSync::pushItemBarcodeJob(ItemBarcode *ibc)
{
    if (!ibc)
        return false;
    using BackOfficeMessages::Request;
    return command(Request::PushBarcode, BackOfficeMessages::body(Request::PushBarcode, { ibc->toJsonObject() }),
                   m_uploadIcon)
        == 0;
}

bool PosSync::insertItemBarcode(ItemBarcode *ibc)
{
    if (!ibc)
        return false;
    // Synchronisation off: as with customers, the barcode is the till's own and saved here,
    // or a barcode the manager added would never scan; marked, it goes to the back office
    // with the first push once synchronisation is on.
    if (noServer(this, nullptr))
        return saveUnsentBarcode(ibc);
    // Barcodes still waiting hold ids the till gave them, which the server may give this
    // one: it waits behind them, and the push sends them in order, moving any in the way.
    QList<UnsentBarcodes::Unsent> waiting;
    QString error;
    if (!UnsentBarcodes::read(Baza::instance()->threadConnection(), &waiting, &error) || !waiting.isEmpty()) {
        if (!saveUnsentBarcode(ibc))
            return false;
        requestPush();
        return true;
    }
    return pushItemBarcodeJob(ibc);
}

bool PosSync::checkoutDiscountJob(Discount *discount)
{
    // Nothing to check is nothing the server approved.
    if (!discount) {
        qCritical() << objectName() << "Popust za provjeru nije zadat";
        return false;
    }
    if (discount->reference().isEmpty())
        return true;
    Job *job = new Job(QStringLiteral("Slanje popusta za provjeru"));
    job->setTotal(1);
    using BackOfficeMessages::Request;
    const int result
        = command(Request::CheckoutDiscount,
                  BackOfficeMessages::body(Request::CheckoutDiscount, { discount->toJsonObject() }), m_downloadIcon);
    job->setErrorCount(result);
    if (result != 0)
        job->setLastError(lastError());
    job->finish();
    job->release();
    return result == 0;
}

bool PosSync::checkoutDocumentJob(Document *document)
{
    if (!document) {
        qCritical() << objectName() << "Dokument za provjeru nije zadat";
        return false;
    }
    Job *job = new Job(QStringLiteral("Slanje dokumenta za provjeru"));
    job->setTotal(1);
    using BackOfficeMessages::Request;
    const int result
        = command(Request::CheckoutDocument,
                  BackOfficeMessages::body(Request::CheckoutDocument, { document->toJsonObject() }), m_downloadIcon);
    job->setErrorCount(result);
    job->finish();
    job->release();
    return result == 0;
}
