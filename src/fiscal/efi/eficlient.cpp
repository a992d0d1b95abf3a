#include "eficlient.h"

#include "core/money.h"
#include "core/systemclock.h"
#include "db/fiscal.h"
#include "fiscal/efi/replysizelimit.h"
#include "fiscal/efi/xmlnames.h"
#include "gui/activeicon.h"
#include "net/cipher.h"
#include "trade/catalogue/item.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/subject.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttype.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QEventLoop>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>
#include <QVector>

#include <openssl/evp.h>

namespace {
// Far more than any answer of the service; a bigger one is not read.
const qint64 kMaxReply = 1024 * 1024;

QString decimal(double value, int decimals)
{
    return Money::fixed(value, decimals);
}

QString centsText(qint64 cents)
{
    return decimal(cents / 100.0, 2);
}

QByteArray efiSha256(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, EVP_sha256(), nullptr))
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return QByteArray(reinterpret_cast<const char *>(digest), int(size));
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
    QString taxRate; // "VR", also the tax group's key with the exemption
    bool exempt = false;
    QString exemption; // "EX" when exempt
};

// An element with one attribute and no content.
void efiEmptyElement(CanonicalXmlWriter &xml, QLatin1String tag, QLatin1String name, const QString &value)
{
    xml.startElement(tag);
    xml.attribute(name, value);
    xml.endElement();
}

// An element holding only text.
void efiTextElement(CanonicalXmlWriter &xml, QLatin1String tag, const QString &text)
{
    xml.startElement(tag);
    xml.characters(text);
    xml.endElement();
}

QString efiBoolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The payment method as the service's schema names it: its company card is "BUSINESSCARD".
QString efiPayMethod(const PaymentType *type)
{
    const QString method = type ? type->efiType() : QString();
    return method == QLatin1String("BUSINESS_CARD") ? QStringLiteral("BUSINESSCARD") : method;
}
} // namespace

EFIClient::EFIClient(QObject *parent)
    : CorvalenFiscalizer(parent)
{
}

qint64 EFIClient::roundToCents(qint64 value)
{
    return Money::centsOfTenThousandths(value);
}

void EFIClient::startDocument()
{
    m_request.clear();
    m_signedRequest.clear();
    signedInfo.clear();
    m_enveloped = false;
}

void EFIClient::createRequest(QString name)
{
    m_request.clear();
    m_signedRequest.clear();
    m_requestName = name.toLatin1();
    m_request.startElement(QLatin1String(m_requestName));
    m_request.attribute(QLatin1String("Id"), QStringLiteral("Request"));
    m_request.attribute(QLatin1String("Version"), QStringLiteral("1"));
    m_request.attribute(QLatin1String("xmlns"), schemaNamespace);
}

void EFIClient::appendHeader(QDateTime time, QString subsequent)
{
    // The service wants the time the request leaves, not the issue time of the document.
    Q_UNUSED(time)
    m_request.startElement(QLatin1String("Header"));
    sendDateTime = dtString(SystemClock::now());
    m_request.attribute(QLatin1String("SendDateTime"), sendDateTime);
    if (!subsequent.isEmpty()) {
        subseqDelivType = subsequent;
        m_request.attribute(QLatin1String("SubseqDelivType"), subsequent);
    }
    requestUuid = guuid();
    m_request.attribute(QLatin1String("UUID"), requestUuid);
    m_request.endElement();
}

QString EFIClient::guuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

void EFIClient::tcrRequest()
{
    createRequest(QStringLiteral("RegisterTCRRequest"));
    // The service's schema requires the header on this request as on the other two.
    appendHeader(SystemClock::now(), QString());
    m_request.startElement(QLatin1String("TCR"));
    m_request.attribute(QLatin1String("BusinUnitCode"), store());
    m_request.attribute(QLatin1String("IssuerTIN"), company());
    // The two codes are optional, and the schema's pattern refuses an empty one: a code
    // not configured is left out.
    if (!maintainerCode.isEmpty())
        m_request.attribute(QLatin1String("MaintainerCode"), maintainerCode);
    if (!software().isEmpty())
        m_request.attribute(QLatin1String("SoftCode"), software());
    m_request.attribute(QLatin1String("TCRIntID"), tcrIntId);
    m_request.attribute(QLatin1String("Type"), QStringLiteral("REGULAR"));
    m_request.endElement();
}

void EFIClient::transactionRequest(QString operation, double amount, QDateTime time, QString subsequent)
{
    changeDateTime = dtString(time);
    createRequest(QStringLiteral("RegisterCashDepositRequest"));
    appendHeader(time, subsequent);
    m_request.startElement(QLatin1String("CashDeposit"));
    m_request.attribute(QLatin1String("CashAmt"), decimal(amount, 2));
    m_request.attribute(QLatin1String("ChangeDateTime"), changeDateTime);
    m_request.attribute(QLatin1String("IssuerTIN"), company());
    m_request.attribute(QLatin1String("Operation"), operation);
    m_request.attribute(QLatin1String("TCRCode"), device());
    m_request.endElement();
}

void EFIClient::invoiceRequest(Document *inv)
{
    const QDateTime issued = inv->issueDate();
    changeDateTime = dtString(issued);
    invNum = fiscalNumber(inv->number(), issued);
    // Every figure of a line is read once, and the tax groups are summed from them before
    // anything is written: the invoice's own attributes carry the totals. The document's
    // total is the lines' sum, taken in the order Document::total takes it.
    const QList<Record *> lines = inv->documentItemModel ? inv->documentItemModel->rows : QList<Record *>();
    QVector<EfiLineFigures> figures(lines.size());
    QMap<QString, JoinedTax> groups;
    double documentTotal = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const auto *line = static_cast<DocumentItem *>(lines.at(n));
        EfiLineFigures &f = figures[n];
        f.quantity = line->quantity();
        f.priceTaxFree = line->priceTaxFree();
        f.discounted = qAbs(line->discount()) > 1e-12;
        f.discountPercent = f.discounted ? line->discountPercent() : 0;
        f.taxPercent = line->itemTaxPercent();
        line->totalAndTax(&f.total, &f.taxValue);
        documentTotal += f.total;
        f.taxRate = decimal(f.taxPercent, 2);
        f.exempt = line->taxExemptId() != 0;
        if (f.exempt)
            f.exemption = line->taxExemptCode();

        JoinedTax &group = groups[f.taxRate + f.exemption];
        ++group.numOfItems;
        group.priceBefVat += Money::fixedUnits(f.total - f.taxValue, 4);
        group.vatAmt += Money::fixedUnits(f.taxValue, 4);
        group.vatRate = f.taxRate;
        group.exemptFromVat = f.exemption;
    }
    const QString totalText = amountText(documentTotal);
    const QString line = company() + QLatin1Char('|') + changeDateTime + QLatin1Char('|')
        + QString::number(inv->number()) + QLatin1Char('|') + store() + QLatin1Char('|') + device() + QLatin1Char('|')
        + software() + QLatin1Char('|') + totalText;
    // The request leaves out what XML cannot carry; the line the service rebuilds from it
    // must lose the same characters.
    const QByteArray signature = signMessage(CanonicalXmlWriter::xmlText(line).toUtf8());
    iic = QString::fromLatin1(QCryptographicHash::hash(signature, QCryptographicHash::Md5).toHex());

    createRequest(QStringLiteral("RegisterInvoiceRequest"));
    appendHeader(issued, inv->fiscal ? inv->fiscal->subsequent() : QString());

    // Cash unless every payment is of another kind than notes and cards.
    QString typeOfInv = QStringLiteral("CASH");
    const QList<Record *> payments = inv->documentPaymentModel ? inv->documentPaymentModel->rows : QList<Record *>();
    if (!payments.isEmpty()) {
        bool cash = false;
        for (Record *row : payments) {
            const QString efi = efiPayMethod(static_cast<DocumentPayment *>(row)->paymentType());
            cash = cash || efi == QLatin1String("BANKNOTE") || efi == QLatin1String("CARD");
        }
        if (!cash)
            typeOfInv = QStringLiteral("NONCASH");
    }

    qint64 totPrice = 0;
    qint64 totVat = 0;
    for (const JoinedTax &group : qAsConst(groups)) {
        totPrice += roundToCents(group.priceBefVat);
        totVat += roundToCents(group.vatAmt);
    }

    CanonicalXmlWriter &xml = m_request;
    xml.reserve(lines.size() * 160 + 4096); // a line takes about 120 characters
    xml.startElement(QLatin1String("Invoice"));
    xml.attribute(QLatin1String("OperatorCode"), operatorCode);
    xml.attribute(QLatin1String("BusinUnitCode"), store());
    xml.attribute(QLatin1String("SoftCode"), software());
    xml.attribute(QLatin1String("TCRCode"), device());
    xml.attribute(QLatin1String("IsIssuerInVAT"), efiBoolean(issuerInVat));
    xml.attribute(QLatin1String("IsSimplifiedInv"), efiBoolean(simplifiedInv));
    xml.attribute(QLatin1String("IssueDateTime"), changeDateTime);
    xml.attribute(QLatin1String("InvNum"), invNum);
    xml.attribute(QLatin1String("IIC"), iic);
    xml.attribute(QLatin1String("IICSignature"), QString::fromLatin1(signature.toHex()));
    xml.attribute(QLatin1String("TypeOfInv"), typeOfInv);
    xml.attribute(QLatin1String("InvOrdNum"), QString::number(inv->number()));
    xml.attribute(QLatin1String("IsReverseCharge"), QStringLiteral("false"));
    if (issuerInVat)
        xml.attribute(QLatin1String("TotVATAmt"), centsText(totVat));
    xml.attribute(QLatin1String("TotPriceWoVAT"), centsText(totPrice));
    xml.attribute(QLatin1String("TaxFreeAmt"), decimal(0, 2));
    xml.attribute(QLatin1String("TotPrice"), totalText);

    xml.startElement(QLatin1String("Items"));
    const bool debugLines = QLoggingCategory::defaultCategory()->isDebugEnabled();
    for (int n = 0; n < lines.size(); ++n) {
        const auto *line = static_cast<DocumentItem *>(lines.at(n));
        const EfiLineFigures &f = figures.at(n);
        const Item *item = line->item();
        xml.startElement(QLatin1String("I"));
        xml.attribute(QLatin1String("N"), (item ? item->name() : line->description()).left(50));
        xml.attribute(QLatin1String("U"), item ? item->measure() : QStringLiteral("kom"));
        xml.attribute(QLatin1String("Q"), decimal(f.quantity, 3));
        xml.attribute(QLatin1String("UPB"), decimal(f.priceTaxFree, 4));
        if (f.discounted)
            xml.attribute(QLatin1String("R"), decimal(f.discountPercent, 2));
        if (f.exempt)
            xml.attribute(QLatin1String("EX"), f.exemption);
        xml.attribute(QLatin1String("VR"), f.taxRate);
        xml.attribute(QLatin1String("VA"), decimal(f.taxValue, 4));
        xml.attribute(QLatin1String("PB"), decimal(f.total - f.taxValue, 4));
        xml.attribute(QLatin1String("UPA"), decimal(qAbs(f.quantity) > 1e-12 ? f.total / f.quantity : 0.0, 4));
        xml.attribute(QLatin1String("PA"), decimal(f.total, 4));
        xml.endElement();
        if (debugLines)
            qDebug() << objectName() << decimal(f.quantity * f.priceTaxFree, 4);
    }
    xml.endElement();

    if (issuerInVat) {
        xml.startElement(QLatin1String("SameTaxes"));
        for (const JoinedTax &group : qAsConst(groups)) {
            xml.startElement(QLatin1String("SameTax"));
            xml.attribute(QLatin1String("NumOfItems"), QString::number(group.numOfItems));
            xml.attribute(QLatin1String("PriceBefVAT"), decimal(group.priceBefVat / 10000.0, 2));
            if (!group.exemptFromVat.isEmpty())
                xml.attribute(QLatin1String("ExemptFromVAT"), group.exemptFromVat);
            xml.attribute(QLatin1String("VATRate"), group.vatRate);
            xml.attribute(QLatin1String("VATAmt"), decimal(group.vatAmt / 10000.0, 2));
            xml.endElement();
        }
        xml.endElement();
    }

    // The service takes each method once per invoice: payments of one method (two cards, a
    // cheque and a transfer) go as one with their sum, in the order the methods first come.
    QStringList methods;
    QHash<QString, qint64> methodCents;
    for (Record *row : payments) {
        const auto *payment = static_cast<DocumentPayment *>(row);
        const QString method = efiPayMethod(payment->paymentType());
        if (method == QLatin1String("SVOUCHER"))
            qCritical() << objectName() << "URGENT VAUČERI";
        if (!methodCents.contains(method))
            methods << method;
        methodCents[method] += Money::fixedUnits(payment->price(), 2);
    }
    xml.startElement(QLatin1String("PayMethods"));
    for (const QString &method : qAsConst(methods)) {
        xml.startElement(QLatin1String("PayMethod"));
        xml.attribute(QLatin1String("Type"), method);
        xml.attribute(QLatin1String("Amt"), centsText(methodCents.value(method)));
        xml.endElement();
    }
    xml.endElement();

    xml.startElement(QLatin1String("Seller"));
    xml.attribute(QLatin1String("IDType"), QStringLiteral("TIN"));
    const Subject *companySubject = inv->company();
    xml.attribute(QLatin1String("Name"), companySubject ? companySubject->name() : QString());
    xml.attribute(QLatin1String("IDNum"), company());
    xml.endElement();

    if (inv->customerId() != 0) {
        // The service refuses a buyer without a number: such a customer is not sent at all.
        const Subject *customer = inv->customer();
        if (customer && !customer->code().isEmpty()) {
            xml.startElement(QLatin1String("Buyer"));
            xml.attribute(QLatin1String("Name"), inv->customerName());
            xml.attribute(QLatin1String("IDType"), QStringLiteral("TIN"));
            xml.attribute(QLatin1String("IDNum"), customer->code());
            xml.endElement();
        } else {
            qWarning() << objectName() << "Kupac" << inv->customerId() << inv->customerName()
                       << "nema PIB, ne salje se kao kupac racuna" << inv->number();
        }
    }
    xml.endElement(); // Invoice
}

void EFIClient::envelopeDocument()
{
    m_enveloped = true;
}

void EFIClient::skipEnvelope()
{
    m_enveloped = false;
}

QByteArray EFIClient::canonicalRequest() const
{
    return m_signedRequest.isEmpty() ? m_request.closedText().toUtf8() : m_signedRequest;
}

QByteArray EFIClient::requestBody() const
{
    QByteArray body = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    if (m_enveloped)
        body += "<env:Envelope xmlns:env=\"" + XmlNames::soapEnvelope.toLatin1() + "\"><env:Body>";
    body += canonicalRequest();
    if (m_enveloped)
        body += "</env:Body></env:Envelope>";
    return body;
}

QDomElement EFIClient::requestElement()
{
    requestDocument.setContent(requestBody());
    const QDomElement root = requestDocument.documentElement();
    envelope = m_enveloped ? root : QDomElement();
    request = m_enveloped ? root.firstChildElement().firstChildElement() : root;
    return request;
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

void EFIClient::writeSignedInfo(CanonicalXmlWriter &xml, const QByteArray &digest, bool declareNamespace) const
{
    xml.startElement(QLatin1String("SignedInfo"));
    if (declareNamespace)
        xml.attribute(QLatin1String("xmlns"), XmlNames::xmlDsig);
    efiEmptyElement(xml, QLatin1String("CanonicalizationMethod"), QLatin1String("Algorithm"), XmlNames::excC14n);
    efiEmptyElement(xml, QLatin1String("SignatureMethod"), QLatin1String("Algorithm"), XmlNames::rsaSha256);
    xml.startElement(QLatin1String("Reference"));
    xml.attribute(QLatin1String("URI"), QStringLiteral("#Request"));
    xml.startElement(QLatin1String("Transforms"));
    efiEmptyElement(xml, QLatin1String("Transform"), QLatin1String("Algorithm"), XmlNames::enveloped);
    efiEmptyElement(xml, QLatin1String("Transform"), QLatin1String("Algorithm"), XmlNames::excC14n);
    xml.endElement();
    efiEmptyElement(xml, QLatin1String("DigestMethod"), QLatin1String("Algorithm"), XmlNames::sha256);
    efiTextElement(xml, QLatin1String("DigestValue"), QString::fromLatin1(digest));
    xml.endElement(); // Reference
    xml.endElement(); // SignedInfo
}

void EFIClient::signRequest()
{
    // The enveloped signature digests the request as it stands before the signature goes in.
    const QString unsignedText = m_request.closedText();
    const QByteArray unsignedRequest = unsignedText.toUtf8();
    const QByteArray digest = efiSha256(unsignedRequest).toBase64();

    // Signed on its own, SignedInfo declares the namespace it inherits inside Signature.
    CanonicalXmlWriter info;
    writeSignedInfo(info, digest, true);
    signedInfo = info.text().toUtf8();
    if (QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        // As text: quoting every byte of a request this size costs more than building it.
        QDebug raw = qDebug();
        raw << objectName() << "SignedInfo RAW ";
        raw.noquote() << unsignedText;
        qDebug() << objectName() << "SignedInfo C14 " << signedInfo;
    }
    const QByteArray value = signMessage(signedInfo).toBase64();

    CanonicalXmlWriter &xml = m_request;
    xml.startElement(QLatin1String("Signature"));
    xml.attribute(QLatin1String("xmlns"), XmlNames::xmlDsig);
    writeSignedInfo(xml, digest, false);
    efiTextElement(xml, QLatin1String("SignatureValue"), QString::fromLatin1(value));
    xml.startElement(QLatin1String("KeyInfo"));
    xml.startElement(QLatin1String("X509Data"));
    efiTextElement(xml, QLatin1String("X509Certificate"), publicCertificateByte64());
    xml.endElement();
    xml.endElement();
    xml.endElement(); // Signature
    m_signedRequest = xml.closedText().toUtf8();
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
    const QByteArray body = requestBody();

    QNetworkReply *reply = manager.post(httpRequest, body);
    ReplySizeLimit::watch(reply, kMaxReply);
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
    if (ReplySizeLimit::exceeded(reply)) {
        setLastError(QStringLiteral("Odgovor poreskog servisa je veci od 1 MiB"));
        reply->deleteLater();
        return;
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
    if (saveRegistered(d))
        statusIcon()->success();
}
