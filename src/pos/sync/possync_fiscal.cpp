// Fiscalisation through the back-office server, and completing and printing documents
// whose number the server gives.
#include "possync.h"

#include "backofficemessages.h"

#include "core/job.h"
#include "db/fiscal.h"
#include "db/synctabletemplate.h"
#include "gui/activeicon.h"
#include "trade/documents/document.h"
#include "trade/documents/documenttype.h"

#include <QDebug>
#include <QJsonDocument>
#include <QScopeGuard>

bool PosSync::applyServerMembers(Document *document, const QJsonObject &members)
{
    // The server numbers and names the document; anything else it sends would retarget or
    // reopen it, so it is not written.
    bool ignored = false;
    bool numbered = false;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        if (it.key() == QLatin1String("number") || it.key() == QLatin1String("code")
            || it.key() == QLatin1String("remote_id")) {
            document->insert(it.key(), it.value().toVariant());
            numbered = numbered || it.key() == QLatin1String("number");
        } else if (it.key() != QLatin1String("id") && it.key() != QLatin1String("error")
                   && it.key() != QLatin1String("fiscal")) {
            ignored = true;
        }
    }
    if (ignored)
        qWarning() << objectName() << "Odgovor servera za dokument" << document->id() << "sadrzi polja koja se ne upisuju";
    // A number the server gave is not drawn here again.
    if (members.contains(QStringLiteral("number")) || members.contains(QStringLiteral("code")))
        document->followCounter();
    return numbered;
}

bool PosSync::fiscalizeDocumentJob(Document *document)
{
    if (!document) {
        qCritical() << objectName() << "Dokument za fiskalizaciju nije zadat";
        return false;
    }
    m_downloadIcon->clock();
    Job *job = new Job(QStringLiteral("Fiskalizacija dokumenta %1").arg(document->id()));
    job->setTotal(1);
    using BackOfficeMessages::Request;
    // The reply is read here, not by readResponse.
    const QJsonObject reply
        = getResponse(request(Request::FiscalizeDocument,
                              BackOfficeMessages::body(Request::FiscalizeDocument, { document->toJsonObject() })));
    // A refusal is no fiscalisation: nothing of it is saved.
    if (reply.isEmpty() || reply.contains(QStringLiteral("error"))) {
        job->setErrorCount(1);
        job->setLastError(lastError());
        m_downloadIcon->error();
        job->finish();
        job->release();
        return false;
    }
    const QJsonObject members = reply.value(QStringLiteral("document")).toObject();
    int toPrint = 0;
    if (applyServerMembers(document, members) && document->id() == m_awaitingPrintId) {
        toPrint = document->id();
        m_awaitingPrintId = 0;
    }
    if (members.contains(QStringLiteral("fiscal"))) {
        const QJsonObject fiscal = members.value(QStringLiteral("fiscal")).toObject();
        document->setFiscalId(document->id());
        if (document->fiscal) {
            document->fiscal->setSignature(fiscal.value(QStringLiteral("signature")).toString());
            document->fiscal->setUrl(fiscal.value(QStringLiteral("url")).toString());
            document->fiscal->setCode(fiscal.value(QStringLiteral("code")).toString());
            document->fiscal->setNumber(fiscal.value(QStringLiteral("document_code")).toString());
        }
    }
    document->dbSave();
    job->setErrorCount(0);
    m_downloadIcon->success();
    if (toPrint) {
        qDebug() << objectName() << "Automatska stampa nakon sinhronizacije - dokument: " << toPrint;
        emit doPrintDocumentId(toPrint, true, false);
    }
    job->finish();
    job->release();
    return true;
}

QString PosSync::fiscalizeCash(BackOfficeMessages::Request kind, const QString &jobName, double amount,
                               const QDateTime &at)
{
    m_downloadIcon->clock();
    Job *job = new Job(jobName + QString::number(amount, 'f', 2));
    job->setTotal(1);
    const QJsonObject body
        = BackOfficeMessages::body(kind,
                                   { QJsonObject { { QStringLiteral("amount"), amount },
                                                   { QStringLiteral("datetime"), at.toSecsSinceEpoch() } } });
    const QJsonObject reply = getResponse(request(kind, body));
    // The code comes back under the member the amount went with.
    const QString code = reply.value(body.constBegin().key()).toObject().value(QStringLiteral("code")).toString();
    if (!code.isEmpty()) {
        job->setErrorCount(0);
        m_downloadIcon->success();
    } else {
        job->setErrorCount(1);
        m_downloadIcon->error();
        job->setLastError(lastError());
    }
    job->finish();
    job->release();
    return code;
}

QString PosSync::fiscalizeDepositJob(double amount, QDateTime at)
{
    return fiscalizeCash(BackOfficeMessages::Request::FiscalizeDeposit, QStringLiteral("Fiskalizacija depozita "),
                         amount, at);
}

QString PosSync::fiscalizeWithdrawJob(double amount, QDateTime at)
{
    return fiscalizeCash(BackOfficeMessages::Request::FiscalizeWithdraw,
                         QStringLiteral("Fiskalizacija dnevnog prometa "), amount, at);
}

bool PosSync::completeDocument(Document *d)
{
    if (!d)
        return PosCore::completeDocument(d);
    // The number's save during the completion asks for no push: the completion's own push
    // takes the document, and a type the back office does not keep starts none.
    const bool wasCompleting = m_completing;
    m_completing = true;
    const auto restore = qScopeGuard([this, wasCompleting] { m_completing = wasCompleting; });
    const int s = d->documentType() ? d->documentType()->sync() : 0;
    if (s > 3 || (s > 1 && d->validationWanted())) {
        if (!checkoutDocumentJob(d)) {
            qCritical() << objectName() << "Greška online validacije dokumenta";
            return false;
        }
        qDebug() << objectName() << "Online validacija dokumenta uspjesna";
    }
    if (s == 0)
        return PosCore::completeDocument(d);
    // A document that others hold (the open-document list) is held here too, so it
    // outlives its removal from the list until the push confirms it. The hold is found
    // again by the document's id at that time: a new document gets its id only while it is
    // completed. A document nobody holds is its caller's, who frees it: it is not taken.
    const bool take = d->observerCount() > 0 && !m_observed.contains(d);
    if (take) {
        d->registerObserver(this);
        m_observed.append(d);
    }
    const bool completed = PosCore::completeDocument(d);
    if (!completed) {
        // Nothing will be pushed to end the hold: the caller keeps the document as it was.
        if (take) {
            m_observed.removeOne(d);
            d->unregisterObserver(this);
        }
        return false;
    }
    requestPush();
    return true;
}

void PosSync::releaseObserved(int documentId)
{
    for (int i = 0; i < m_observed.size(); ++i) {
        Document *document = m_observed.at(i);
        if (document->id() == documentId) {
            m_observed.removeAt(i);
            SyncTable::release(document, this);
            return;
        }
    }
}

void PosSync::autoPrintDocument(Document *d)
{
    if (!d)
        return PosCore::autoPrintDocument(d);
    if (d->number() != 0) {
        m_awaitingPrintId = 0;
        printDocumentId(d->id());
        return;
    }
    qDebug() << objectName() << "Dokument nema generisan broj, pokusaj stampe zakazan nakon sinhronizacije";
    m_awaitingPrintId = d->id();
}
