/*
 * Terminates TLS on loopback, reads one HTTP request per connection and answers it with a SOAP
 * reply. Bytes are collected per socket until the announced body is complete; the body is then
 * checked, recorded and announced by a signal before the mode decides on the answer. Scripted
 * modes reply without regard to the check, while the normal path turns problems into a fault and a
 * clean check into a new code. Certificates come from the openssl program and signature checks
 * from xmlsec1, so both programs must be installed. Set the mode before the client connects, since
 * the certificate is picked at accept.
 */
#include "taxservicesim.h"

#include "core/systemclock.h"
#include "testcertificate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUuid>

namespace {
const QString kSchema = QStringLiteral("https://efi.tax.gov.me/fs/schema");
const char kSoap[] = "http://schemas.xmlsoap.org/soap/envelope/";
// How far the request's send time may be from the service's clock.
const qint64 kSendTimeSlackSecs = 300;

struct ServerIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for 127.0.0.1, made by the openssl program once per name.
ServerIdentity makeIdentity(const QString &name)
{
    // Static, so the generated files stay for the life of the process and both names share one
    // directory.
    static QTemporaryDir dir;
    const QString key = dir.filePath(name + QStringLiteral(".key"));
    const QString cert = dir.filePath(name + QStringLiteral(".pem"));
    if (!QFile::exists(cert)) {
        // Blocks until openssl ends. "-nodes" leaves the key without a passphrase, so it can be
        // loaded below, and the subjectAltName lets a client match the certificate to the address
        // 127.0.0.1.
        QProcess::execute(QStringLiteral("openssl"),
                          { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                            QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("3"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                            QStringLiteral("subjectAltName=IP:127.0.0.1") });
    }
    // If openssl failed there are no files to open and the certificate stays null, which start()
    // reports as false.
    ServerIdentity identity;
    QFile certFile(cert);
    if (certFile.open(QIODevice::ReadOnly))
        identity.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    QFile keyFile(key);
    if (keyFile.open(QIODevice::ReadOnly))
        identity.key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    return identity;
}

// Made on first use and then kept, so trustCertificate() registers the very certificate that
// incomingConnection() presents.
const ServerIdentity &trusted()
{
    static const ServerIdentity identity = makeIdentity(QStringLiteral("trusted"));
    return identity;
}

// Has the same subject as the other identity but its own key, and trustCertificate() does not add
// it, so a verifying client rejects the handshake.
const ServerIdentity &untrusted()
{
    static const ServerIdentity identity = makeIdentity(QStringLiteral("untrusted"));
    return identity;
}

// Both arguments are inserted as raw XML, so callers pass whole elements and escape any text
// themselves.
QByteArray envelope(const QByteArray &header, const QByteArray &body)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"") + kSoap + "\">"
        + header + "<env:Body>" + body + "</env:Body></env:Envelope>";
}

// The text may quote parts of the request, so it is escaped to keep the fault well-formed.
QByteArray fault(const QString &text, bool withString = true)
{
    QByteArray inner = "<env:Fault><faultcode>env:Server</faultcode>";
    if (withString)
        inner += "<faultstring>" + text.toHtmlEscaped().toUtf8() + "</faultstring>";
    inner += "<detail><code>58</code></detail></env:Fault>";
    return envelope("<env:Header/>", inner);
}
} // namespace

TaxServiceSim::TaxServiceSim(QObject *parent)
    : QTcpServer(parent)
{
}

bool TaxServiceSim::start()
{
    // Making the certificates comes first, so the slow key generation happens here and not during
    // a client's handshake.
    return !trusted().certificate.isNull() && !untrusted().certificate.isNull() && listen(QHostAddress::LocalHost);
}

QString TaxServiceSim::url() const
{
    return QStringLiteral("https://127.0.0.1:%1/fs-v1").arg(serverPort());
}

// Changes the process-wide default configuration, which new connections pick up; call it before
// the client under test opens its own.
void TaxServiceSim::trustCertificate()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(trusted().certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void TaxServiceSim::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const ServerIdentity &identity = m_mode == Untrusted ? untrusted() : trusted();
    socket->setLocalCertificate(identity.certificate);
    socket->setPrivateKey(identity.key);
    // No certificate is requested from the client; callers are judged by the signature in the XML.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadable(socket); });
    // deleteLater, because the socket is still emitting this signal when the handler runs.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_pending.remove(socket);
        socket->deleteLater();
    });
    socket->startServerEncryption();
}

void TaxServiceSim::onReadable(QSslSocket *socket)
{
    QByteArray &pending = m_pending[socket];
    pending += socket->readAll();
    // Waits for the blank line that ends the headers; until then the bytes stay in m_pending for
    // the next call.
    const int headerEnd = pending.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    QByteArray contentType;
    int length = 0;
    const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "content-length")
            length = line.mid(colon + 1).trimmed().toInt();
        else if (name == "content-type")
            contentType = line.mid(colon + 1).trimmed();
    }
    // With the blank line at 120 and a Content-Length of 500, nothing happens before 624 bytes
    // have arrived. Without a Content-Length the body counts as empty and fails the check as not
    // being XML.
    if (pending.size() < headerEnd + 4 + length)
        return;
    Received received;
    received.body = pending.mid(headerEnd + 4, length);
    received.contentType = contentType;
    // Ends the life of the entry that `pending` refers to, so the body is copied out before this
    // and `pending` must not be used after it.
    m_pending.remove(socket);

    QString requestName;
    QString uuid;
    received.problems = check(received.body, &requestName, &uuid);
    // Recorded and signalled before the mode is looked at, so requests that are dropped or left
    // unanswered are kept too.
    m_requests.append(received);
    emit requestReceived();

    const QString responseName = QString(requestName).replace(QLatin1String("Request"), QLatin1String("Response"));
    const QString codeName = requestName == QLatin1String("RegisterInvoiceRequest") ? QStringLiteral("FIC")
        : requestName == QLatin1String("RegisterTCRRequest")                        ? QStringLiteral("TCRCode")
                                                                                    : QStringLiteral("FCDC");
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Prefix "ns2:" gives the tag "ns2:RegisterInvoiceResponse" with "xmlns:ns2"; an empty prefix
    // declares the default namespace instead. The UUID to echo is a parameter so that WrongUuid
    // can pass a different one.
    auto response = [&](const QString &prefix, const QString &answeredUuid) {
        const QString tag = prefix + responseName;
        return QStringLiteral("<%1 xmlns%2=\"%3\" Id=\"Response\" Version=\"1\"><Header UUID=\"%4\" RequestUUID=\"%5\" "
                              "SendDateTime=\"%6\"/><%7>%8</%7></%1>")
            .arg(tag, prefix.isEmpty() ? QString() : QLatin1Char(':') + prefix.chopped(1), kSchema,
                 QUuid::createUuid().toString(QUuid::WithoutBraces), answeredUuid,
                 SystemClock::now().toString(Qt::ISODate), codeName, code)
            .toUtf8();
    };

    // The cases that return skip the problem check below and leave m_lastCode alone; what the
    // check found can still be read from requests().
    switch (m_mode) {
    // The socket stays open, so the client runs into its own timeout.
    case Delay: return;
    case Drop: socket->abort(); return;
    case Unauthorized: answer(socket, 401, QByteArray()); return;
    case Fault: answer(socket, 500, fault(QStringLiteral("Neispravan zahtjev: PIB nije registrovan"))); return;
    case FaultNoString: answer(socket, 500, fault(QString(), false)); return;
    case NotXml: answer(socket, 200, "Service Unavailable <html>"); return;
    case Dtd:
        answer(socket, 200,
               "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]>"
                   + envelope("<env:Header/>", "<x>&a;</x>"));
        return;
    // 1100 * 1024 is 1126400 bytes, just above the 1048576 of 1 MiB.
    case Huge: answer(socket, 200, envelope("<env:Header/>", "<x>" + QByteArray(1100 * 1024, 'a') + "</x>")); return;
    case NoEnvelopeHeader:
        answer(socket, 200,
               QByteArrayLiteral("<env:Envelope xmlns:env=\"") + kSoap + "\"><env:Body>" + response(QString(), uuid)
                   + "</env:Body></env:Envelope>");
        return;
    case WrongUuid:
        answer(socket, 200,
               envelope("<env:Header/>", response(QString(), QUuid::createUuid().toString(QUuid::WithoutBraces))));
        return;
    case PrefixedResponse:
        answer(socket, 200, envelope("<env:Header/>", response(QStringLiteral("ns2:"), uuid)));
        return;
    // Untrusted differs only in the certificate, so a client that connects all the same gets the
    // normal answer.
    case Answer:
    case Untrusted: break;
    }
    if (!received.problems.isEmpty()) {
        answer(socket, 500, fault(received.problems.join(QStringLiteral("; "))));
        return;
    }
    m_lastCode = code;
    answer(socket, 200, envelope("<env:Header/>", response(QString(), uuid)));
}

void TaxServiceSim::answer(QSslSocket *socket, int status, const QByteArray &body)
{
    const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Internal Server Error";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                  + "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the pending bytes are written, in line with "Connection: close".
    socket->disconnectFromHost();
}

// Collects all the problems instead of stopping at the first, except for a body that cannot be
// parsed, where both output strings stay empty.
QStringList TaxServiceSim::check(const QByteArray &body, QString *requestName, QString *uuid)
{
    QStringList problems;
    QDomDocument document;
    // The second argument turns on namespace processing, without which localName() and
    // namespaceURI() would be empty.
    if (!document.setContent(body, true))
        return { QStringLiteral("request is not XML") };
    const QDomElement root = document.documentElement();
    // Takes the first element inside the envelope's first child element, so Body is expected to
    // come first.
    const QDomElement request = root.firstChildElement().firstChildElement();
    *requestName = request.localName();
    if (root.localName() != QLatin1String("Envelope") || root.namespaceURI() != QLatin1String(kSoap))
        problems << QStringLiteral("no SOAP envelope");
    if (request.namespaceURI() != kSchema)
        problems << QStringLiteral("request outside the schema namespace");
    const QDomElement header = request.firstChildElement(QStringLiteral("Header"));
    *uuid = header.attribute(QStringLiteral("UUID"));
    // A RegisterTCRRequest is let through without a send time. For the others, 300 seconds off in
    // either direction still passes and 301 does not.
    if (*requestName != QLatin1String("RegisterTCRRequest")) {
        const QDateTime sent = QDateTime::fromString(header.attribute(QStringLiteral("SendDateTime")), Qt::ISODate);
        if (!sent.isValid() || qAbs(sent.secsTo(SystemClock::now())) > kSendTimeSlackSecs)
            problems << QStringLiteral("SendDateTime not near the service's clock");
    }
    const QDomElement invoice = request.firstChildElement(QStringLiteral("Invoice"));
    if (!invoice.isNull()) {
        const QByteArray signature = QByteArray::fromHex(invoice.attribute(QStringLiteral("IICSignature")).toLatin1());
        // toHex() writes lowercase, so the IIC must be lowercase too, while IICSignature may use
        // either case.
        if (QCryptographicHash::hash(signature, QCryptographicHash::Md5).toHex()
            != invoice.attribute(QStringLiteral("IIC")).toLatin1())
            problems << QStringLiteral("IIC is not the MD5 of IICSignature");
        // The order and the bars must match what the client signed. An absent attribute leaves an
        // empty field, as in "unit||soft" without a TCRCode, so the line always has seven fields.
        const QString line
            = QStringList { invoice.firstChildElement(QStringLiteral("Seller")).attribute(QStringLiteral("IDNum")),
                            invoice.attribute(QStringLiteral("IssueDateTime")),
                            invoice.attribute(QStringLiteral("InvOrdNum")),
                            invoice.attribute(QStringLiteral("BusinUnitCode")),
                            invoice.attribute(QStringLiteral("TCRCode")),
                            invoice.attribute(QStringLiteral("SoftCode")),
                            invoice.attribute(QStringLiteral("TotPrice")) }
                  .join(QLatin1Char('|'));
        if (!TestCertificate::instance().verifies(line.toUtf8(), signature))
            problems << QStringLiteral("IICSignature does not verify over ") + line;
    }
    // Passes the bytes as received, because writing the parsed document out again could change
    // what was signed.
    problems << verifySignature(body, *requestName);
    return problems;
}

QStringList TaxServiceSim::verifySignature(const QByteArray &body, const QString &requestName)
{
    // Removed on return. The process object is declared later and so destroyed first, which ends a
    // program still running after a timeout before its files go.
    QTemporaryDir dir;
    QFile message(dir.filePath(QStringLiteral("request.xml")));
    QFile certificate(dir.filePath(QStringLiteral("signer.der")));
    if (!message.open(QIODevice::WriteOnly) || !certificate.open(QIODevice::WriteOnly))
        return { QStringLiteral("cannot write the files to check") };
    message.write(body);
    // Closing flushes the data, so the program started below reads complete files.
    message.close();
    certificate.write(TestCertificate::instance().certificateDer());
    certificate.close();
    QProcess xmlsec;
    // "Id" is no DTD ID: the checker is told which attribute the reference points at.
    xmlsec.start(m_xmlsec,
                 { QStringLiteral("--verify"), QStringLiteral("--id-attr:Id"), kSchema + QLatin1Char(':') + requestName,
                   QStringLiteral("--trusted-der"), certificate.fileName(), message.fileName() });
    if (!xmlsec.waitForStarted(10000))
        return { QStringLiteral("xmlsec1 cannot run: ") + xmlsec.errorString() };
    // A timeout, a crash and a non-zero exit code all count as a failed signature, with the
    // program's error output as the reason.
    if (!xmlsec.waitForFinished(30000) || xmlsec.exitStatus() != QProcess::NormalExit || xmlsec.exitCode() != 0)
        return { QStringLiteral("XML signature does not verify: ")
                 + QString::fromLocal8Bit(xmlsec.readAllStandardError()) };
    return {};
}
