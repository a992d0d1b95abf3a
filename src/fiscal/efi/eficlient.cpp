#include "eficlient.h"

#include "core/money.h"
#include "core/systemclock.h"
#include "db/fiscal.h"
#include "fiscal/efi/xmlnames.h"
#include "gui/activeicon.h"
#include "net/cipher.h"
#include "pos/catalogue/item.h"
#include "pos/documents/document.h"
#include "pos/documents/documentitem.h"
#include "pos/documents/documentitemmodel.h"
#include "pos/partners/subject.h"
#include "pos/payments/documentpayment.h"
#include "pos/payments/documentpaymentmodel.h"
#include "pos/payments/paymenttype.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>
#include <QVector>

#include <cmath>

namespace {
// Far more than any answer of the service; a bigger one is not read.
const qint64 kMaxReply = 1024 * 1024;

QString decimal(double value, int decimals)
{
    return Money::fixed(value, decimals);
}

// A 4-decimal text read back as whole ten-thousandths.
qint64 tenThousandths(const QString &text)
{
    return std::llround(text.toDouble() * 10000.0);
}

QString centsText(qint64 cents)
{
    return decimal(cents / 100.0, 2);
}

// The figures of one invoice line that the request writes, read once.
struct EfiLineFigures
{
    double quantity = 0;
    double priceTaxFree = 0;
    bool discounted = false;
    double discountPercent = 0;
    double taxPercent = 0;
    double taxValue = 0;
    double total = 0;
};

QDomElement child(QDomDocument &document, QDomElement &parent, const QString &name)
{
    QDomElement element = document.createElement(name);
    parent.appendChild(element);
    return element;
}
} // namespace

EFIClient::EFIClient(QObject *parent)
    : CorvalenFiscalizer(parent)
{
}

qint64 EFIClient::roundToCents(qint64 value)
{
    // floor((value + 50) / 100) in whole numbers: halves go up, also below zero.
    const qint64 shifted = value + 50;
    qint64 cents = shifted / 100;
    if (shifted % 100 < 0)
        --cents;
    return cents;
}

void EFIClient::startDocument()
{
    requestDocument = DomDocument();
    envelope = QDomElement();
    request = QDomElement();
}

void EFIClient::createRequest(QString name)
{
    request = requestDocument.createElement(name);
    request.setAttribute(QStringLiteral("Id"), QStringLiteral("Request"));
    request.setAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    request.setAttribute(QStringLiteral("xmlns"), schemaNamespace);
}

void EFIClient::appendHeader(QDateTime time, QString subsequent)
{
    // The service wants the time the request leaves, not the issue time of the document.
    Q_UNUSED(time)
    QDomElement header = child(requestDocument, request, QStringLiteral("Header"));
    sendDateTime = dtString(SystemClock::now());
    header.setAttribute(QStringLiteral("SendDateTime"), sendDateTime);
    if (!subsequent.isEmpty()) {
        subseqDelivType = subsequent;
        header.setAttribute(QStringLiteral("SubseqDelivType"), subsequent);
    }
    requestUuid = guuid();
    header.setAttribute(QStringLiteral("UUID"), requestUuid);
}

QString EFIClient::guuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

void EFIClient::tcrRequest()
{
    createRequest(QStringLiteral("RegisterTCRRequest"));
    requestUuid.clear();
    QDomElement tcr = child(requestDocument, request, QStringLiteral("TCR"));
    tcr.setAttribute(QStringLiteral("BusinUnitCode"), store());
    tcr.setAttribute(QStringLiteral("IssuerTIN"), company());
    tcr.setAttribute(QStringLiteral("MaintainerCode"), maintainerCode);
    tcr.setAttribute(QStringLiteral("SoftCode"), software());
    tcr.setAttribute(QStringLiteral("TCRIntID"), tcrIntId);
    tcr.setAttribute(QStringLiteral("Type"), QStringLiteral("REGULAR"));
}

void EFIClient::transactionRequest(QString operation, double amount, QDateTime time, QString subsequent)
{
    changeDateTime = dtString(time);
    createRequest(QStringLiteral("RegisterCashDepositRequest"));
    appendHeader(time, subsequent);
    QDomElement deposit = child(requestDocument, request, QStringLiteral("CashDeposit"));
    deposit.setAttribute(QStringLiteral("CashAmt"), decimal(amount, 2));
    deposit.setAttribute(QStringLiteral("ChangeDateTime"), changeDateTime);
    deposit.setAttribute(QStringLiteral("IssuerTIN"), company());
    deposit.setAttribute(QStringLiteral("Operation"), operation);
    deposit.setAttribute(QStringLiteral("TCRCode"), device());
}

void EFIClient::invoiceRequest(Document *inv)
{
    const QDateTime issued = inv->issueDate();
    changeDateTime = dtString(issued);
    invNum = fiscalNumber(inv->number(), issued);
    // Every figure of a line is read once: the document's total is their sum, taken in
    // the order Document::total takes it.
    const QList<Record *> lines = inv->documentItemModel ? inv->documentItemModel->rows : QList<Record *>();
    QVector<EfiLineFigures> figures;
    figures.reserve(lines.size());
    double documentTotal = 0;
    for (Record *row : lines) {
        const auto *line = static_cast<DocumentItem *>(row);
        EfiLineFigures f;
        f.quantity = line->quantity();
        f.priceTaxFree = line->priceTaxFree();
        f.discounted = qAbs(line->discount()) > 1e-12;
        f.discountPercent = f.discounted ? line->discountPercent() : 0;
        f.taxPercent = line->itemTaxPercent();
        line->totalAndTax(&f.total, &f.taxValue);
        documentTotal += f.total;
        figures.append(f);
    }
    const QString totalText = amountText(documentTotal);
    const QString line = company() + QLatin1Char('|') + changeDateTime + QLatin1Char('|')
        + QString::number(inv->number()) + QLatin1Char('|') + store() + QLatin1Char('|') + device() + QLatin1Char('|')
        + software() + QLatin1Char('|') + totalText;
    const QByteArray signature = signMessage(line.toUtf8());
    iic = QString::fromLatin1(QCryptographicHash::hash(signature, QCryptographicHash::Md5).toHex());

    createRequest(QStringLiteral("RegisterInvoiceRequest"));
    appendHeader(issued, inv->fiscal ? inv->fiscal->subsequent() : QString());

    // Cash unless every payment is of another kind than notes and cards.
    QString typeOfInv = QStringLiteral("CASH");
    const QList<Record *> payments = inv->documentPaymentModel ? inv->documentPaymentModel->rows : QList<Record *>();
    if (!payments.isEmpty()) {
        bool cash = false;
        for (Record *row : payments) {
            const PaymentType *type = static_cast<DocumentPayment *>(row)->paymentType();
            const QString efi = type ? type->efiType() : QString();
            cash = cash || efi == QLatin1String("BANKNOTE") || efi == QLatin1String("CARD");
        }
        if (!cash)
            typeOfInv = QStringLiteral("NONCASH");
    }

    QDomElement invoice = child(requestDocument, request, QStringLiteral("Invoice"));
    invoice.setAttribute(QStringLiteral("OperatorCode"), operatorCode);
    invoice.setAttribute(QStringLiteral("BusinUnitCode"), store());
    invoice.setAttribute(QStringLiteral("SoftCode"), software());
    invoice.setAttribute(QStringLiteral("TCRCode"), device());
    invoice.setAttribute(QStringLiteral("IsIssuerInVAT"),
                         issuerInVat ? QStringLiteral("true") : QStringLiteral("false"));
    invoice.setAttribute(QStringLiteral("IsSimplifiedInv"),
                         simplifiedInv ? QStringLiteral("true") : QStringLiteral("false"));
    invoice.setAttribute(QStringLiteral("IssueDateTime"), changeDateTime);
    invoice.setAttribute(QStringLiteral("InvNum"), invNum);
    invoice.setAttribute(QStringLiteral("IIC"), iic);
    invoice.setAttribute(QStringLiteral("IICSignature"), QString::fromLatin1(signature.toHex()));
    invoice.setAttribute(QStringLiteral("TypeOfInv"), typeOfInv);
    invoice.setAttribute(QStringLiteral("InvOrdNum"), QString::number(inv->number()));
    invoice.setAttribute(QStringLiteral("IsReverseCharge"), QStringLiteral("false"));

    QDomElement items = child(requestDocument, invoice, QStringLiteral("Items"));
    QMap<QString, JoinedTax> groups;
    const bool debugLines = QLoggingCategory::defaultCategory()->isDebugEnabled();
    for (int n = 0; n < lines.size(); ++n) {
        const auto *line = static_cast<DocumentItem *>(lines.at(n));
        const EfiLineFigures &f = figures.at(n);
        const Item *item = line->item();
        QDomElement i = child(requestDocument, items, QStringLiteral("I"));
        i.setAttribute(QStringLiteral("N"), (item ? item->name() : line->description()).left(50));
        i.setAttribute(QStringLiteral("U"), item ? item->measure() : QStringLiteral("kom"));
        i.setAttribute(QStringLiteral("Q"), decimal(f.quantity, 3));
        i.setAttribute(QStringLiteral("UPB"), decimal(f.priceTaxFree, 4));
        if (f.discounted)
            i.setAttribute(QStringLiteral("R"), decimal(f.discountPercent, 2));
        const int exemptId = line->taxExemptId();
        const QString ex = exemptId ? line->taxExemptCode() : QString();
        if (exemptId)
            i.setAttribute(QStringLiteral("EX"), ex);
        const QString vr = decimal(f.taxPercent, 2);
        i.setAttribute(QStringLiteral("VR"), vr);
        const QString va = decimal(f.taxValue, 4);
        i.setAttribute(QStringLiteral("VA"), va);
        const QString pb = decimal(f.total - f.taxValue, 4);
        i.setAttribute(QStringLiteral("PB"), pb);
        i.setAttribute(QStringLiteral("UPA"), decimal(qAbs(f.quantity) > 1e-12 ? f.total / f.quantity : 0.0, 4));
        i.setAttribute(QStringLiteral("PA"), decimal(f.total, 4));
        if (debugLines)
            qDebug() << objectName() << decimal(f.quantity * f.priceTaxFree, 4);

        JoinedTax &group = groups[vr + ex];
        ++group.numOfItems;
        group.priceBefVat += tenThousandths(pb);
        group.vatAmt += tenThousandths(va);
        group.vatRate = vr;
        group.exemptFromVat = ex;
    }

    qint64 totPrice = 0;
    qint64 totVat = 0;
    for (const JoinedTax &group : qAsConst(groups)) {
        totPrice += roundToCents(group.priceBefVat);
        totVat += roundToCents(group.vatAmt);
    }
    if (issuerInVat)
        invoice.setAttribute(QStringLiteral("TotVATAmt"), centsText(totVat));
    invoice.setAttribute(QStringLiteral("TotPriceWoVAT"), centsText(totPrice));
    invoice.setAttribute(QStringLiteral("TaxFreeAmt"), decimal(0, 2));
    invoice.setAttribute(QStringLiteral("TotPrice"), totalText);

    if (issuerInVat) {
        QDomElement sameTaxes = child(requestDocument, invoice, QStringLiteral("SameTaxes"));
        for (const JoinedTax &group : qAsConst(groups)) {
            QDomElement tax = child(requestDocument, sameTaxes, QStringLiteral("SameTax"));
            tax.setAttribute(QStringLiteral("NumOfItems"), QString::number(group.numOfItems));
            tax.setAttribute(QStringLiteral("PriceBefVAT"), decimal(group.priceBefVat / 10000.0, 2));
            if (!group.exemptFromVat.isEmpty())
                tax.setAttribute(QStringLiteral("ExemptFromVAT"), group.exemptFromVat);
            tax.setAttribute(QStringLiteral("VATRate"), group.vatRate);
            tax.setAttribute(QStringLiteral("VATAmt"), decimal(group.vatAmt / 10000.0, 2));
        }
    }

    QDomElement payMethods = child(requestDocument, invoice, QStringLiteral("PayMethods"));
    for (Record *row : payments) {
        const auto *payment = static_cast<DocumentPayment *>(row);
        const PaymentType *type = payment->paymentType();
        const QString efi = type ? type->efiType() : QString();
        if (efi == QLatin1String("SVOUCHER"))
            qCritical() << objectName() << "URGENT VAUČERI";
        QDomElement method = child(requestDocument, payMethods, QStringLiteral("PayMethod"));
        method.setAttribute(QStringLiteral("Type"), efi);
        method.setAttribute(QStringLiteral("Amt"), decimal(payment->price(), 2));
    }

    QDomElement seller = child(requestDocument, invoice, QStringLiteral("Seller"));
    seller.setAttribute(QStringLiteral("IDType"), QStringLiteral("TIN"));
    const Subject *companySubject = inv->company();
    seller.setAttribute(QStringLiteral("Name"), companySubject ? companySubject->name() : QString());
    seller.setAttribute(QStringLiteral("IDNum"), company());

    if (inv->customerId() != 0) {
        QDomElement buyer = child(requestDocument, invoice, QStringLiteral("Buyer"));
        buyer.setAttribute(QStringLiteral("Name"), inv->customerName());
        const Subject *customer = inv->customer();
        if (customer && !customer->code().isEmpty()) {
            buyer.setAttribute(QStringLiteral("IDType"), QStringLiteral("TIN"));
            buyer.setAttribute(QStringLiteral("IDNum"), customer->code());
        }
    }
}

void EFIClient::envelopeDocument()
{
    envelope = requestDocument.createElementNS(XmlNames::soapEnvelope, QStringLiteral("env:Envelope"));
    requestDocument.appendChild(envelope);
    QDomElement body = requestDocument.createElement(QStringLiteral("env:Body"));
    envelope.appendChild(body);
    body.appendChild(request);
}

void EFIClient::skipEnvelope()
{
    requestDocument.appendChild(request);
}

bool EFIClient::isValid()
{
    const QList<QPair<QString, QString>> checks {
        { software(), QStringLiteral("Nije postavljen kod softvera") },
        { maintainerCode, QStringLiteral("Nije postavljen kod održavaoca softvera") },
        { tcrIntId, QStringLiteral("Nije postavljen interni ENU kod") },
        { device(), QStringLiteral("Nije postavljen ENU kod") },
        { store(), QStringLiteral("Nije postavljen kod poslovnig prostora") },
        { company(), QStringLiteral("Nije postavljen PIB preduzeca") },
        { companyName, QStringLiteral("Nije postavljen naziv preduzeca") },
    };
    for (const auto &check : checks) {
        if (check.first.isEmpty()) {
            setLastError(check.second);
            return false;
        }
    }
    return signerReady();
}

bool EFIClient::signerReady()
{
    Cipher *cipher = Cipher::instance();
    if (cipher)
        cipher->isValid(); // loads the certificate file when it can
    if (!cipher || cipher->publicCertificate().isEmpty()) {
        setLastError(QStringLiteral("Nije postavljen sertifikat"));
        return false;
    }
    if (cipher->privateKey().isEmpty()) {
        setLastError(QStringLiteral("Nije postavljen RSA kljuc"));
        return false;
    }
    return true;
}

QByteArray EFIClient::signMessage(QByteArray message)
{
    Cipher *cipher = Cipher::instance();
    return cipher ? cipher->signMessage(message) : QByteArray();
}

QString EFIClient::publicCertificateByte64()
{
    Cipher *cipher = Cipher::instance();
    if (cipher && cipher->isValid())
        return QString::fromLatin1(cipher->publicCertificate().toBase64());
    qCritical() << objectName() << " Greska citanja sertifikata";
    return QString();
}

void EFIClient::signRequest()
{
    QDomNode requestNode = request;
    const QByteArray digest
        = QCryptographicHash::hash(requestDocument.canonized(requestNode), QCryptographicHash::Sha256).toBase64();

    QDomElement signature = requestDocument.createElement(QStringLiteral("Signature"));
    signature.setAttribute(QStringLiteral("xmlns"), XmlNames::xmlDsig);
    QDomElement signedInfo = child(requestDocument, signature, QStringLiteral("SignedInfo"));
    child(requestDocument, signedInfo, QStringLiteral("CanonicalizationMethod"))
        .setAttribute(QStringLiteral("Algorithm"), XmlNames::excC14n);
    child(requestDocument, signedInfo, QStringLiteral("SignatureMethod"))
        .setAttribute(QStringLiteral("Algorithm"), XmlNames::rsaSha256);
    QDomElement reference = child(requestDocument, signedInfo, QStringLiteral("Reference"));
    reference.setAttribute(QStringLiteral("URI"), QStringLiteral("#Request"));
    QDomElement transforms = child(requestDocument, reference, QStringLiteral("Transforms"));
    child(requestDocument, transforms, QStringLiteral("Transform"))
        .setAttribute(QStringLiteral("Algorithm"), XmlNames::enveloped);
    child(requestDocument, transforms, QStringLiteral("Transform")).setAttribute(QStringLiteral("Algorithm"), XmlNames::excC14n);
    child(requestDocument, reference, QStringLiteral("DigestMethod"))
        .setAttribute(QStringLiteral("Algorithm"), XmlNames::sha256);
    child(requestDocument, reference, QStringLiteral("DigestValue"))
        .appendChild(requestDocument.createTextNode(QString::fromLatin1(digest)));

    QDomNode signedInfoNode = signedInfo;
    const QByteArray canonicalSignedInfo = requestDocument.canonized(signedInfoNode);
    // The whole request written out is worth its cost only when debug lines are kept.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        qDebug() << objectName() << "SignedInfo RAW " << requestDocument.toString(1);
        qDebug() << objectName() << "SignedInfo C14 " << canonicalSignedInfo;
    }
    const QByteArray value = signMessage(canonicalSignedInfo).toBase64();

    QDomElement signatureValue = child(requestDocument, signature, QStringLiteral("SignatureValue"));
    QDomElement keyInfo = child(requestDocument, signature, QStringLiteral("KeyInfo"));
    QDomElement x509Data = child(requestDocument, keyInfo, QStringLiteral("X509Data"));
    QDomElement certificate = child(requestDocument, x509Data, QStringLiteral("X509Certificate"));
    request.appendChild(signature);
    signatureValue.appendChild(requestDocument.createTextNode(QString::fromLatin1(value)));
    certificate.appendChild(requestDocument.createTextNode(publicCertificateByte64()));
}

void EFIClient::sendRequest()
{
    responseDocument = DomDocument();
    response = QDomElement();
    if (serviceUrl().isEmpty()) {
        setLastError(QStringLiteral("Nije postavljena adresa poreskog servisa"));
        return;
    }
    QNetworkAccessManager manager;
    QNetworkRequest httpRequest { QUrl(serviceUrl()) };
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    // The peer is checked against the trusted certificates; nothing turns that off.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    httpRequest.setSslConfiguration(tls);
    const QByteArray body
        = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + requestDocument.toString(-1).toUtf8();

    QNetworkReply *reply = manager.post(httpRequest, body);
    bool timedOut = false;
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
            loop.quit();
        });
        if (requestTimeout > 0)
            timer.start(requestTimeout);
        if (!reply->isFinished())
            loop.exec();
    }
    const QByteArray answer = reply->read(kMaxReply + 1);
    const bool failed = timedOut || reply->error() != QNetworkReply::NoError;
    if (timedOut) {
        setLastError(QStringLiteral("NetworkError: %1").arg(QStringLiteral("Poreski servis nije odgovorio u roku")));
    } else if (reply->error() != QNetworkReply::NoError) {
        setLastError(QStringLiteral("NetworkError: %1").arg(reply->errorString()));
        if (reply->error() == QNetworkReply::AuthenticationRequiredError)
            qCritical() << objectName() << "Unauthorized";
    }
    reply->deleteLater();
    if (!timedOut)
        readResponse(answer, failed);
}

void EFIClient::readResponse(const QByteArray &body, bool networkFailed)
{
    // A network failure keeps its own text unless the body carries the service's fault.
    auto refuse = [&](const QString &why) {
        if (!networkFailed)
            setLastError(why);
    };
    if (body.size() > kMaxReply) {
        refuse(QStringLiteral("Odgovor poreskog servisa je veci od 1 MiB"));
        return;
    }
    if (body.isEmpty()) {
        refuse(QStringLiteral("Odgovor poreskog servisa je prazan"));
        return;
    }
    // Declarations could expand into anything; the service never sends them.
    if (body.contains("<!DOCTYPE") || body.contains("<!ENTITY")) {
        refuse(QStringLiteral("Odgovor poreskog servisa sadrzi DTD, odbijen"));
        return;
    }
    QString parseError;
    if (!responseDocument.setContent(body, &parseError)) {
        responseDocument = DomDocument();
        refuse(QStringLiteral("Odgovor poreskog servisa nije XML: %1").arg(parseError));
        return;
    }
    const QDomNode bodyNode = responseDocument.documentElement().childNodes().item(1);
    response = bodyNode.firstChild().toElement();
    if (response.isNull()) {
        refuse(QStringLiteral("Odgovor poreskog servisa nema tijelo sa odgovorom"));
        return;
    }
    if (response.tagName().endsWith(QLatin1String("Fault"))) {
        QString text;
        bool found = false;
        for (QDomNode node = response.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (node.nodeName() == QLatin1String("faultstring")) {
                text = node.toElement().text();
                found = true;
            }
        }
        setLastError(found ? text : QStringLiteral("Greska poreskog servisa bez opisa"));
        response = QDomElement();
    }
}

QString EFIClient::sendAndRead(const QString &responseName)
{
    signRequest();
    envelopeDocument();
    sendRequest();
    if (response.isNull())
        return QString();
    if (response.tagName() != responseName) {
        if (lastError().isEmpty())
            setLastError(QStringLiteral("Neocekivan odgovor poreskog servisa: %1").arg(response.tagName()));
        return QString();
    }
    // The answer must belong to this request.
    const QString answered
        = response.firstChildElement(QStringLiteral("Header")).attribute(QStringLiteral("RequestUUID"));
    if (!requestUuid.isEmpty() && !answered.isEmpty() && answered != requestUuid) {
        setLastError(QStringLiteral("Odgovor poreskog servisa pripada drugom zahtjevu"));
        return QString();
    }
    const QString code = response.childNodes().item(1).toElement().text();
    if (code.isEmpty()) {
        if (lastError().isEmpty())
            setLastError(QStringLiteral("Odgovor poreskog servisa nema kod"));
        return QString();
    }
    return code;
}

QString EFIClient::registerTCR()
{
    if (!signerReady())
        return QString();
    startDocument();
    tcrRequest();
    return sendAndRead(QStringLiteral("RegisterTCRResponse"));
}

QString EFIClient::registerCash(const QString &operation, double amount, const QDateTime &time,
                                const QString &subsequent)
{
    if (!signerReady())
        return QString();
    startDocument();
    transactionRequest(operation, amount, time, subsequent);
    const QString code = sendAndRead(QStringLiteral("RegisterCashDepositResponse"));
    if (!code.isEmpty())
        fiscalCode = code;
    return code;
}

QString EFIClient::registerDeposit(double amount, QDateTime time, QString subsequent)
{
    return registerCash(QStringLiteral("INITIAL"), amount, time, subsequent);
}

QString EFIClient::registerWithdraw(double amount, QDateTime time, QString subsequent)
{
    return registerCash(QStringLiteral("WITHDRAW"), amount, time, subsequent);
}

QString EFIClient::registerInvoice(Document *invoice)
{
    if (!invoice || !signerReady())
        return QString();
    startDocument();
    invoiceRequest(invoice);
    const QString code = sendAndRead(QStringLiteral("RegisterInvoiceResponse"));
    if (!code.isEmpty())
        fiscalCode = code;
    return code;
}

void EFIClient::fiscalizeDocumentJob(Document *d)
{
    if (!d)
        return;
    QString code;
    switch (d->typeId()) {
    case 1: code = registerInvoice(d); break;
    case 9: code = registerDeposit(d->fiscal->amount(), d->issueDate(), d->fiscal->subsequent()); break;
    case 10: code = registerWithdraw(d->fiscal->amount(), d->issueDate(), d->fiscal->subsequent()); break;
    default:
        setLastError(QStringLiteral("Vrsta dokumenta %1 se ne fiskalizuje direktno").arg(d->typeId()));
        statusIcon()->error();
        return;
    }
    if (code.isEmpty()) {
        statusIcon()->error();
        return;
    }
    d->fiscal->setCode(code);
    d->setFiscalId(d->id());
    if (!d->dbSave())
        setLastError(QStringLiteral("Fiskalizovan dokument %1 nije sacuvan").arg(d->id()));
    statusIcon()->success();
}
