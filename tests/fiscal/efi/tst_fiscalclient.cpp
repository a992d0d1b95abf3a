// The older SOAP client: the messages it builds, and that it sends nothing.
#include "core/secretproperty.h"
#include "fiscal/efi/fiscalclient.h"
#include "logcapture.h"
#include "schemaproblems.h"
#include "sim/httptestserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {
QStringList childNames(const QDomNode &node)
{
    QStringList names;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        names << child.nodeName();
    return names;
}
} // namespace

class TestFiscalClient : public QObject
{
    Q_OBJECT

private slots:
    void signedEnvelope()
    {
        FiscalClient client;
        client.issuerTin = QStringLiteral("02345678");
        client.startDocument();
        client.tcrRequest();
        client.signRequest();
        client.envelopeDocument();
        const QDomElement envelope = client.requestDocument->documentElement();
        QCOMPARE(envelope.nodeName(), QStringLiteral("s:Envelope"));
        const QDomNode request = envelope.firstChild().firstChild();
        QCOMPARE(envelope.firstChild().nodeName(), QStringLiteral("s:Body"));
        QCOMPARE(request.nodeName(), QStringLiteral("RegisterTCRRequest"));
        QCOMPARE(childNames(request), QStringList({ "Header", "TCR", "Signature" }));
        const QDomElement tcr = request.firstChildElement(QStringLiteral("TCR"));
        QCOMPARE(tcr.attribute(QStringLiteral("IssuerTIN")), QStringLiteral("02345678"));
        QCOMPARE(tcr.attribute(QStringLiteral("ValidFrom")), QStringLiteral("2020-10-20"));
        QVERIFY(!request.firstChildElement(QStringLiteral("Header")).hasAttribute(QStringLiteral("SubseqDelivType")));
        const QDomElement signature = request.firstChildElement(QStringLiteral("Signature"));
        QVERIFY(
            signature.firstChildElement(QStringLiteral("SignatureValue")).text().startsWith(QStringLiteral("POTPIS")));
        QCOMPARE(signature.elementsByTagName(QStringLiteral("X509Certificate")).item(0).toElement().text(),
                 QStringLiteral("SERTIFIKAT"));
        QVERIFY(client.signMessage("data").isEmpty());
    }

    // The registration as the service's schema takes it, also when the installation left
    // the optional codes empty.
    void registrationMeetsTheServiceSchema_data()
    {
        QTest::addColumn<QString>("maintainerCode");
        QTest::addColumn<QString>("softCode");
        QTest::newRow("both codes") << "mm123mm123"
                                    << "ss123ss123";
        QTest::newRow("no maintainer code") << ""
                                            << "ss123ss123";
        QTest::newRow("no codes") << ""
                                  << "";
    }
    void registrationMeetsTheServiceSchema()
    {
        QFETCH(QString, maintainerCode);
        QFETCH(QString, softCode);
        FiscalClient client;
        client.issuerTin = QStringLiteral("02345678");
        client.businUnitCode = QStringLiteral("bb123bb123");
        client.maintainerCode = maintainerCode;
        client.softCode = softCode;
        client.startDocument();
        QDomElement request = client.tcrRequest();
        client.signRequest();
        // This client signs with placeholders (it sends nothing); base64 in their place lets
        // the schema judge the rest.
        for (const QString &name : { QStringLiteral("SignatureValue"), QStringLiteral("X509Certificate") }) {
            QDomElement element = request.elementsByTagName(name).item(0).toElement();
            QVERIFY(!element.isNull());
            element.firstChild().setNodeValue(QStringLiteral("AAAA"));
        }
        QString text;
        QTextStream out(&text);
        request.save(out, -1);
        out.flush();
        QTemporaryDir dir;
        const QString problems = schemaProblems(text.toUtf8(), dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void registrationMessageUnsigned()
    {
        FiscalClient client;
        client.setEndpoint(QStringLiteral("https://service.test/fs-v1"));
        client.startDocument();
        client.registerTCR();
        QCOMPARE(client.soapAction, QStringLiteral("https://service.test/fs/RegisterTCR"));
        QVERIFY(client.requestDocument->firstChild().isProcessingInstruction());
        QVERIFY(client.requestDocument->toString(-1).startsWith(QStringLiteral("<?xml version=\"1.0\"?>")));
        const QDomElement envelope = client.requestDocument->documentElement();
        QCOMPARE(envelope.tagName(), QStringLiteral("soap:Envelope"));
        QCOMPARE(childNames(envelope.firstChild().firstChild()), QStringList({ "Header", "TCR" }));
    }

    void sendsNothingAndKeepsSecrets()
    {
        HttpTestServer server;
        QVERIFY(server.listen());
        LogCapture log;
        log.setQuiet(true);
        FiscalClient client;
        // Configuration rows mask it by its name.
        QVERIFY(SecretProperty::isSecret(QStringLiteral("FiscalClient::keyPassword")));
        client.setProperty("keyPassword", QStringLiteral("tajna-lozinka"));
        QSignalSpy changed(&client, &FiscalClient::endpointChanged);
        client.setEndpoint(server.url(QStringLiteral("/fs-v1")));
        client.setEndpoint(server.url(QStringLiteral("/fs-v1")));
        QCOMPARE(changed.count(), 1);
        client.startDocument();
        client.registerTCR();
        client.sendRequest();
        QTest::qWait(300);
        QVERIFY(server.requests().isEmpty());
        client.loadP12File(QStringLiteral("/nonexistent/company.pfx"), client.keyPassword);
        QVERIFY(log.contains(QtCriticalMsg, "nije pronadjen pem fajl "));
        for (const QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg })
            QVERIFY(!log.contains(type, QStringLiteral("tajna-lozinka")));
    }
};

QTEST_MAIN(TestFiscalClient)
#include "tst_fiscalclient.moc"
