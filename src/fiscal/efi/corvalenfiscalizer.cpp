#include "corvalenfiscalizer.h"

#include "core/job.h"
#include "core/peerexcerpt.h"
#include "core/systemclock.h"
#include "db/fiscal.h"
#include "db/record.h"
#include "fiscal/efi/delayreasonmodel.h"
#include "fiscal/efi/fiscalcodejournal.h"
#include "fiscal/efi/fiscalsignatureform.h"
#include "gui/activeicon.h"
#include "gui/modaldialog.h"
#include "gui/modelselectdialog.h"
#include "net/canonicalxmlwriter.h"
#include "net/cipher.h"
#include "net/sync.h"
#include "trade/documents/document.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>

namespace {
const int kLateSeconds = 900;

// The members of a server reply that may be written into `table`: its own columns, never
// the id (the server must not move a record onto another row).
QJsonObject columnsOnly(const QJsonObject &object, const QString &table, const QString &who)
{
    const QStringList columns = Record::fields(table);
    QJsonObject kept;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Objects and arrays are the document's parts (lines, payments, fiscal record).
        if (it.value().isObject() || it.value().isArray())
            continue;
        if (it.key() == QLatin1String("id") || !columns.contains(it.key())) {
            qWarning() << who << "Odgovor servera: polje nije kolona tabele" << table << ", preskacem" << it.key();
            continue;
        }
        kept.insert(it.key(), it.value());
    }
    return kept;
}
} // namespace

CorvalenFiscalizer::CorvalenFiscalizer(QObject *parent)
    : Fiscalizer(parent)
{
    // The e-fiscal fiscaliser is the installation's fiscaliser whatever else exists.
    Fiscalizer::one = this;
    is(QStringLiteral("Sync"), Sync::instance());
}

QString CorvalenFiscalizer::amountText(double amount)
{
    return QString::number(amount, 'f', 2);
}

QString CorvalenFiscalizer::fiscalNumber(int number, const QDateTime &issueDate) const
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(m_store)
        .arg(number)
        .arg(issueDate.toString(QStringLiteral("yyyy")), m_device);
}

QString CorvalenFiscalizer::verificationLink(const QString &iic, const QDateTime &issueDate, int number,
                                             double total) const
{
    return m_verifyUrl + QStringLiteral("?iic=") + iic + QStringLiteral("&tin=") + m_company + QStringLiteral("&crtd=")
        + const_cast<CorvalenFiscalizer *>(this)->dtString(issueDate) + QStringLiteral("&ord=")
        + QString::number(number) + QStringLiteral("&bu=") + m_store + QStringLiteral("&cr=") + m_device
        + QStringLiteral("&sw=") + m_software + QStringLiteral("&prc=") + amountText(total);
}

void CorvalenFiscalizer::fiscalize(Document *document)
{
    if (!document)
        return;
    if (document->status() != QLatin1String("ok")) {
        qCritical() << objectName() << "Dokument nema potreban status, fiskalizacija odbijena";
        return;
    }
    if (m_running) {
        // The request members belong to the running fiscalisation; this one would mix into it.
        qCritical() << objectName() << "Fiskalizacija dokumenta" << document->id()
                    << "odbijena: u toku je fiskalizacija dokumenta" << m_running->id();
        return;
    }
    m_running = document;
    setBusy(true);

    Fiscal *fiscal = document->fiscal;
    const QDateTime issueDate = document->issueDate();
    fiscal->setCompany(m_company);
    fiscal->setStore(m_store);
    fiscal->setDevice(m_device);
    fiscal->setSoftware(m_software);
    fiscal->setIssueDate(issueDate);
    fiscal->setNumber(fiscalNumber(document->number(), issueDate));

    const double total = document->total();
    if (qAbs(total) > 1e-12) {
        fiscal->setAmount(total);
        Cipher *cipher = Cipher::instance();
        if (cipher && cipher->isValid()) {
            const QString line = signatureLine(fiscal);
            // An empty line would seal nothing of the document: the server signs instead.
            if (!line.isEmpty()) {
                const QString iic = QString::fromLatin1(signMessage(line.toUtf8()));
                if (!iic.isEmpty()) {
                    fiscal->setUrl(verificationLink(iic, issueDate, document->number(), total));
                    fiscal->setSignature(iic);
                    qDebug() << objectName() << "Dokument lokalno potpisan";
                    // Registered unsaved, the document's code would have nowhere to go.
                    if (!document->dbSave()) {
                        setLastError(QStringLiteral("Dokument %1 nije sacuvan, fiskalizacija prekinuta")
                                         .arg(document->id()));
                        statusIcon()->error();
                        setBusy(false);
                        m_running = nullptr;
                        return;
                    }
                }
            }
        }
    }

    // Registered before but not saved: its code is stored, the service is not asked again.
    const QString known = knownCode(document->id());
    if (known.isEmpty() && issueDate.isValid() && issueDate.secsTo(SystemClock::now()) > kLateSeconds
        && !askDelayReason(document)) {
        setLastError(QStringLiteral("Nije odabran razlog naknadne fiskalizacije"));
        setBusy(false);
        m_running = nullptr;
        return;
    }

    setLastError(QString());
    statusIcon()->clock();
    auto *job = new Job(QStringLiteral("Fiskalizacija dokumenta"));
    job->setTotal(1);
    m_unsaved = false;
    if (known.isEmpty())
        fiscalizeDocumentJob(document);
    else
        storeKnownCode(document, known);
    if (fiscal->code().isEmpty() || m_unsaved) {
        job->setErrorCount(1);
        job->setLastError(lastError());
    }
    job->setCompleted(1);
    job->finish();
    job->release();
    setBusy(false);
    m_running = nullptr;
}

bool CorvalenFiscalizer::askDelayReason(Document *document)
{
    DelayReasonModel reasons;
    ModelSelectDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Odaberi razlog za naknadnu fiskalizaciju"));
    dialog.setModel(&reasons, 0);
    ModalDialog::exec(&dialog);
    const QModelIndex index = dialog.property("index").toModelIndex();
    if (!index.isValid() || index.model() != &reasons)
        return false;
    const QString code = reasons.data(reasons.index(index.row(), 0), Qt::EditRole).toString();
    qDebug() << objectName() << "Odabran razlog naknadne isporuke " << code;
    document->fiscal->setSubsequent(code);
    return true;
}

void CorvalenFiscalizer::fiscalizeDocumentJob(Document *document)
{
    Sync *sync = Sync::instance();
    // The installation proposes an example address until the site sets its own: nothing is
    // asked, and the cashier is told why instead of being shown an empty reply.
    if (!Sync::isAddressSet(sync->url())) {
        setLastError(QStringLiteral("Greška fiskalizacije: fiskalizator nema adresu servera"));
        statusIcon()->error();
        return;
    }
    QJsonObject request = sync->jsonObjectInit();
    request.insert(QStringLiteral("command"), QStringLiteral("fiscalize"));
    request.insert(QStringLiteral("document"), document->toJsonObject());
    QString failure;
    const QJsonObject reply = sync->getResponse(request, &failure);
    if (reply.isEmpty()) {
        // A server the till's credentials may not go to is the reason itself, not an empty reply.
        setLastError(QStringLiteral("Greška fiskalizacije: ")
                     + (failure == Sync::plainHttpText() ? failure : QStringLiteral("Odgovor prazan")));
        statusIcon()->error();
        return;
    }
    takeReplyDocument(document, reply);
    bool saved = true;
    if (!document->fiscal->code().isEmpty() && document->fiscalId() == document->id())
        saved = saveRegistered(document);
    else if (!document->dbSave())
        qCritical() << objectName() << "Dokument" << document->id() << "nije sacuvan nakon odgovora servera";
    if (reply.contains(QStringLiteral("request")))
        qDebug() << objectName()
                 << " XML Request: " << PeerExcerpt::of(reply.value(QStringLiteral("request")).toString());
    if (saved)
        statusIcon()->success();
}

bool CorvalenFiscalizer::saveRegistered(Document *document)
{
    const int id = document->id();
    const QString code = document->fiscal->code();
    if (document->dbSave()) {
        m_unsavedCodes.remove(id);
        FiscalCodeJournal::forget(id);
        return true;
    }
    m_unsaved = true;
    qCritical().noquote() << objectName() << "Fiskalni kod" << code << "dokumenta" << id << "nije sacuvan";
    m_unsavedCodes.insert(id, code);
    FiscalCodeJournal::append(id, code);
    setLastError(QStringLiteral("Fiskalizovan dokument %1 nije sacuvan").arg(id));
    statusIcon()->error();
    return false;
}

QString CorvalenFiscalizer::knownCode(int documentId) const
{
    const QString code = m_unsavedCodes.value(documentId);
    return code.isEmpty() ? FiscalCodeJournal::codeOf(documentId) : code;
}

void CorvalenFiscalizer::storeKnownCode(Document *document, const QString &code)
{
    qInfo() << objectName() << "Dokument" << document->id() << "je vec registrovan, cuva se njegov fiskalni kod"
            << code;
    document->fiscal->setCode(code);
    document->setFiscalId(document->id());
    if (saveRegistered(document))
        statusIcon()->success();
}

void CorvalenFiscalizer::takeReplyDocument(Document *document, const QJsonObject &reply)
{
    const QJsonObject replyDocument = reply.value(QStringLiteral("document")).toObject();
    const QJsonObject own = columnsOnly(replyDocument, QStringLiteral("document"), objectName());
    for (auto it = own.constBegin(); it != own.constEnd(); ++it)
        document->insert(it.key(), it.value().toVariant());

    if (replyDocument.contains(QStringLiteral("fiscal"))) {
        const QJsonValue fiscalValue = replyDocument.value(QStringLiteral("fiscal"));
        if (!fiscalValue.isObject()) {
            setLastError(QStringLiteral("Greška fiskalizacije: fiskalni podaci u odgovoru nisu objekat"));
        } else {
            QJsonObject fiscalObject = fiscalValue.toObject();
            QString code;
            if (fiscalObject.contains(QStringLiteral("code"))) {
                const QJsonValue codeValue = fiscalObject.value(QStringLiteral("code"));
                if (codeValue.isString()) {
                    code = codeValue.toString();
                } else if (!codeValue.isNull()) {
                    qWarning() << objectName() << "Fiskalni kod u odgovoru nije tekst, preskacem" << codeValue;
                    fiscalObject.remove(QStringLiteral("code"));
                }
            }
            const QJsonObject fiscalColumns = columnsOnly(fiscalObject, QStringLiteral("fiscal"), objectName());
            document->fiscal->loadJsonObject(fiscalColumns);
            if (fiscalObject.contains(QStringLiteral("error")))
                setLastError(QStringLiteral("Greška fiskalizacije ")
                             + fiscalObject.value(QStringLiteral("error")).toString());
            else if (!code.isEmpty())
                // Only a code from the service makes the document fiscalised.
                document->setFiscalId(document->id());
        }
    }
    if (replyDocument.value(QStringLiteral("error")).isObject())
        setLastError(
            QStringLiteral("Greška fiskalizacije: ")
            + replyDocument.value(QStringLiteral("error")).toObject().value(QStringLiteral("text")).toString());
}

void CorvalenFiscalizer::deposit(double)
{
}

void CorvalenFiscalizer::withdraw(double)
{
}

void CorvalenFiscalizer::openDrawer()
{
}

void CorvalenFiscalizer::sumReport(QDateTime dtStart, QDateTime dtStop)
{
    const QList<QObject *> printers = Object::findClass(QStringLiteral("EFIThermalPrinter"));
    if (printers.size() != 1) {
        qCritical() << objectName() << "Nije projadjen objekat klase EFIThermalPrinter ";
        return;
    }
    QMetaObject::invokeMethod(printers.first(), "printReport", Q_ARG(QDateTime, dtStart), Q_ARG(QDateTime, dtStop));
}

void CorvalenFiscalizer::verifySignatureForm()
{
    FiscalSignatureForm form;
    ModalDialog::exec(&form);
}

QString CorvalenFiscalizer::dtString(QDateTime dt)
{
    if (!dt.isValid())
        return QString();
    const int offset = dt.offsetFromUtc();
    QString text = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (offset == 0)
        return text + QLatin1Char('Z');
    const int minutes = qAbs(offset) / 60;
    return text + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString CorvalenFiscalizer::signatureLine(Fiscal *f)
{
    if (!f)
        return QString();
    if (f->company().isEmpty()) {
        qWarning() << objectName() << "Nedostaje PIB za kreiranje potpisa";
        return QString();
    }
    QString line = f->company() + QLatin1Char('|') + dtString(f->issueDate()) + QLatin1Char('|');
    const QString number = f->number();
    if (number.isEmpty()) {
        qWarning() << objectName() << "Nedostaje broj računa za kreiranje potpisa";
        return QString();
    }
    line += (number.contains(QLatin1Char('/')) ? number.split(QLatin1Char('/')).value(1) : number) + QLatin1Char('|');
    for (const QString &code : { f->store(), f->device(), f->software() }) {
        if (code.isEmpty()) {
            qWarning() << objectName() << "Nedostaje fiskalni kod radnje za kreiranje potpisa";
            return QString();
        }
        line += code + QLatin1Char('|');
    }
    line += amountText(f->amount());
    // The request to the service cannot carry some characters; the line it rebuilds lacks them.
    line = CanonicalXmlWriter::xmlText(line);
    qDebug() << objectName() << "Generisan tekst za potpis " << line;
    return line;
}

QByteArray CorvalenFiscalizer::signMessage(QByteArray data)
{
    Cipher *cipher = Cipher::instance();
    if (cipher && cipher->isValid()) {
        const QByteArray signature = cipher->signMessage(data);
        // The digest of no signature would look like a valid issuer code.
        if (signature.isEmpty()) {
            qWarning() << objectName() << "Potpisivanje nije uspjelo";
            return QByteArray();
        }
        return QCryptographicHash::hash(signature, QCryptographicHash::Md5).toHex();
    }
    return signMessageJob(data);
}

QByteArray CorvalenFiscalizer::signMessageJob(QByteArray data)
{
    setLastError(QString());
    statusIcon()->clock();
    auto *job = new Job(QStringLiteral("Potpisivanje poruke"));
    job->setTotal(1);
    Sync *sync = Sync::instance();
    QJsonObject request = sync->jsonObjectInit();
    request.insert(QStringLiteral("command"), QStringLiteral("signature"));
    request.insert(QStringLiteral("message"), QString::fromUtf8(data));
    const QJsonObject reply = sync->getResponse(request);
    QString signature;
    if (reply.isEmpty()) {
        statusIcon()->error();
    } else {
        const QJsonValue value = reply.value(QStringLiteral("signature"));
        if (value.isString())
            signature = value.toString();
        else if (!value.isUndefined())
            qWarning() << objectName() << "Potpis u odgovoru servera nije tekst";
        if (signature.isEmpty())
            statusIcon()->error();
        else
            statusIcon()->success();
    }
    job->setCompleted(1);
    job->finish();
    job->release();
    return signature.toUtf8();
}

#define KELVORA_TEXT_SETTER(Name, member, signal)                                                                      \
    void CorvalenFiscalizer::Name(QString value)                                                                       \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit signal(value);                                                                                            \
    }
KELVORA_TEXT_SETTER(setCompany, m_company, companyChanged)
KELVORA_TEXT_SETTER(setStore, m_store, storeChanged)
KELVORA_TEXT_SETTER(setDevice, m_device, deviceChanged)
KELVORA_TEXT_SETTER(setSoftware, m_software, softwareChanged)
KELVORA_TEXT_SETTER(setServiceUrl, m_serviceUrl, serviceUrlChanged)
KELVORA_TEXT_SETTER(setVerifyUrl, m_verifyUrl, verifyUrlChanged)
#undef KELVORA_TEXT_SETTER
