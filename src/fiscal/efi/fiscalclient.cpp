#include "fiscalclient.h"

#include "core/systemclock.h"
#include "fiscal/efi/xmlnames.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QNetworkRequest>
#include <QTextStream>
#include <QUrl>
#include <QUuid>

namespace {

QDomElement appendElement(QDomDocument *document, QDomElement parent, const QString &name,
                          const QString &algorithm = QString())
{
    QDomElement element = document->createElement(name);
    if (!algorithm.isEmpty())
        element.setAttribute(QStringLiteral("Algorithm"), algorithm);
    parent.appendChild(element);
    return element;
}
} // namespace

FiscalClient::FiscalClient(QObject *parent)
    : QObject(parent)
{
    // The paths are settings: empty until configured, and an empty path loads nothing.
    loadPEMFile(pemFile, keyPassword);
    loadP12File(p12File, keyPassword);
}

FiscalClient::~FiscalClient()
{
    delete requestDocument;
}

void FiscalClient::setEndpoint(QString endpoint)
{
    if (m_endpoint == endpoint)
        return;
    m_endpoint = endpoint;
    emit endpointChanged(endpoint);
}

void FiscalClient::startDocument()
{
    delete requestDocument;
    requestDocument = new QDomDocument;
    request = QDomElement();
}

void FiscalClient::createRequest(QString name)
{
    request = requestDocument->createElement(name);
    request.setAttribute(QStringLiteral("Id"), QStringLiteral("Request"));
    request.setAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    request.setAttribute(QStringLiteral("xmlns"), schemaNamespace);
}

void FiscalClient::appendHeader(QString subsequent)
{
    QDomElement header = appendElement(requestDocument, request, QStringLiteral("Header"));
    header.setAttribute(QStringLiteral("UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
    const QDateTime now = SystemClock::now();
    const int offset = now.offsetFromUtc();
    header.setAttribute(QStringLiteral("SendDateTime"),
                        offset == 0 ? now.toUTC().toString(Qt::ISODate)
                                    : now.toOffsetFromUtc(offset).toString(Qt::ISODate));
    if (!subsequent.isEmpty())
        header.setAttribute(QStringLiteral("SubseqDelivType"), subsequent);
}

QDomElement FiscalClient::tcrRequest()
{
    createRequest(QStringLiteral("RegisterTCRRequest"));
    appendHeader();
    QDomElement tcr = appendElement(requestDocument, request, QStringLiteral("TCR"));
    tcr.setAttribute(QStringLiteral("xmlns"), schemaNamespace);
    tcr.setAttribute(QStringLiteral("BusinUnitCode"), businUnitCode);
    tcr.setAttribute(QStringLiteral("IssuerTIN"), issuerTin);
    // Optional codes, whose pattern refuses an empty text: one not configured is left out.
    if (!maintainerCode.isEmpty())
        tcr.setAttribute(QStringLiteral("MaintainerCode"), maintainerCode);
    if (!softCode.isEmpty())
        tcr.setAttribute(QStringLiteral("SoftCode"), softCode);
    tcr.setAttribute(QStringLiteral("TCRIntID"), QStringLiteral("1"));
    tcr.setAttribute(QStringLiteral("Type"), QStringLiteral("REGULAR"));
    tcr.setAttribute(QStringLiteral("ValidFrom"), QStringLiteral("2020-10-20"));
    return request;
}

void FiscalClient::registerTCR()
{
    const QUrl address(m_endpoint);
    soapAction = address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()
        + QStringLiteral("/fs/RegisterTCR");
    QDomElement envelope = requestDocument->createElement(QStringLiteral("soap:Envelope"));
    envelope.setAttribute(QStringLiteral("xmlns:soap"), XmlNames::soapEnvelope);
    QDomElement body = appendElement(requestDocument, envelope, QStringLiteral("soap:Body"));
    body.appendChild(tcrRequest());
    requestDocument->appendChild(envelope);
    requestDocument->insertBefore(
        requestDocument->createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\"")),
        requestDocument->firstChild());
}

QString FiscalClient::c14n(QDomElement *element)
{
    QString text;
    QTextStream out(&text);
    element->save(out, 1);
    return text;
}

void FiscalClient::signRequest()
{
    QDomElement signature = requestDocument->createElement(QStringLiteral("Signature"));
    signature.setAttribute(QStringLiteral("xmlns"), XmlNames::xmlDsig);
    QDomElement signedInfo = appendElement(requestDocument, signature, QStringLiteral("SignedInfo"));
    appendElement(requestDocument, signedInfo, QStringLiteral("CanonicalizationMethod"), XmlNames::excC14n);
    appendElement(requestDocument, signedInfo, QStringLiteral("SignatureMethod"),
                  QStringLiteral("http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"));
    QDomElement reference = appendElement(requestDocument, signedInfo, QStringLiteral("Reference"));
    reference.setAttribute(QStringLiteral("URI"), QStringLiteral("#Request"));
    QDomElement transforms = appendElement(requestDocument, reference, QStringLiteral("Transforms"));
    appendElement(requestDocument, transforms, QStringLiteral("Transform"),
                  QStringLiteral("http://www.w3.org/2000/09/xmldsig#enveloped-signature"));
    appendElement(requestDocument, transforms, QStringLiteral("Transform"), XmlNames::excC14n);
    appendElement(requestDocument, reference, QStringLiteral("DigestMethod"),
                  QStringLiteral("http://www.w3.org/2001/04/xmlenc#sha256"));
    QDomElement digest = appendElement(requestDocument, reference, QStringLiteral("DigestValue"));
    digest.appendChild(requestDocument->createTextNode(
        QString::fromLatin1(QCryptographicHash::hash(c14n(&request).toUtf8(), QCryptographicHash::Sha256).toBase64())));
    QDomElement value = appendElement(requestDocument, signature, QStringLiteral("SignatureValue"));
    value.appendChild(requestDocument->createTextNode(
        QStringLiteral("POTPIS")
        + QString::fromLatin1(
            QCryptographicHash::hash(c14n(&signedInfo).toUtf8(), QCryptographicHash::Sha256).toBase64())));
    QDomElement keyInfo = appendElement(requestDocument, signature, QStringLiteral("KeyInfo"));
    QDomElement data = appendElement(requestDocument, keyInfo, QStringLiteral("X509Data"));
    appendElement(requestDocument, data, QStringLiteral("X509Certificate"))
        .appendChild(requestDocument->createTextNode(QStringLiteral("SERTIFIKAT")));
    request.appendChild(signature);
}

void FiscalClient::skipEnvelope()
{
    requestDocument->appendChild(request);
}

void FiscalClient::envelopeDocument()
{
    QDomElement envelope = requestDocument->createElementNS(XmlNames::soapEnvelope, QStringLiteral("s:Envelope"));
    requestDocument->appendChild(envelope);
    QDomElement body = appendElement(requestDocument, envelope, QStringLiteral("s:Body"));
    body.appendChild(request);
}

void FiscalClient::sendRequest()
{
    // Prepared only: this client sends nothing.
    QNetworkRequest prepared { QUrl(m_endpoint) };
    prepared.setRawHeader("SoapAction", '"' + soapAction.toUtf8() + '"');
    prepared.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml;charset=utf-8"));
    prepared.setRawHeader("Accept-Encoding", "compress");
}

void FiscalClient::loadFile(const QString &file, const QString &password,
                            void (FiscalClient::*load)(QByteArray, QString))
{
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.exists()) {
        qCritical() << objectName() << "nije pronadjen pem fajl " << file;
        return;
    }
    QByteArray data;
    if (f.open(QIODevice::ReadOnly))
        data = f.readAll();
    (this->*load)(data, password);
}

void FiscalClient::loadPEMFile(QString file, QString password)
{
    loadFile(file, password, &FiscalClient::loadPEM);
}

void FiscalClient::loadP12File(QString file, QString password)
{
    loadFile(file, password, &FiscalClient::loadP12);
}

void FiscalClient::loadPEM(QByteArray, QString)
{
}

void FiscalClient::loadP12(QByteArray, QString)
{
}

QByteArray FiscalClient::signMessage(QByteArray)
{
    return QByteArray();
}
