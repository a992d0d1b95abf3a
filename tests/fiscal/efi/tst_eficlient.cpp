// The e-fiscal SOAP client against the fake tax service: requests checked against the
// service's schema, their money figures, the enveloped signature checked by xmlsec1, every
// fault of the service and the transport, fiscalisation of saved documents and codes that
// outlive a failed save, on SQLite and MariaDB.
#include "core/job.h"
#include "efifixture.h"
#include "efiservice.h"
#include "endlesspeer.h"
#include "fiscal/efi/fiscalcodejournal.h"
#include "gui/modaldialog.h"
#include "gui/modelselectdialog.h"
#include "logcapture.h"
#include "net/opensslcipher.h"
#include "schemaproblems.h"
#include "sim/taxservicesim.h"
#include "testcertificate.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace EfiFixture;

class TestEfiClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    OpenSSLCipher *m_cipher = nullptr;
    TaxServiceSim *m_service = nullptr;

    void configure(EFIClient &client) { EfiService::configure(client, *m_service); }

private slots:
    void initTestCase()
    {
        EfiService::fixTimeZone();
        m_cipher = EfiService::companySigner(m_dir, this);
        QVERIFY(m_cipher);
        QCOMPARE(Cipher::instance(), m_cipher);
        QVERIFY(m_cipher->isValid());
        m_service = EfiService::startService(this);
        QVERIFY(m_service);
        QVERIFY(EfiFixture::loadSharedModels());
        LinesFixture::article(1, 12.10, 21);
        LinesFixture::article(2, 10.70, 7);
        // A name the XML must escape and the signature must still cover.
        Item *odd = LinesFixture::article(3, 1.21, 21);
        odd->setName(QStringLiteral("Sok \"Jabuka\" & <kruška>\tA\r\nB"));
        // On top of the shared rows: a company card, a customer without a tax number, and
        // names holding bytes XML cannot carry, as a scanner or a pasted text leaves them.
        auto *companyCard = new PaymentType;
        companyCard->setId(PaymentTypeModel::instance()->map.lastKey() + 1);
        companyCard->insert(QStringLiteral("name"), QStringLiteral("Biznis kartica"));
        companyCard->insert(QStringLiteral("fiscal_id"), int(PaymentType::BUSINESS_CARD));
        PaymentTypeModel::instance()->add(companyCard);
        auto *noNumber = new Subject;
        noNumber->setId(7);
        noNumber->insert(QStringLiteral("name"), QStringLiteral("Kupac bez PIB-a"));
        SubjectModel::instance()->add(noNumber);
        auto *oddCustomer = new Subject;
        oddCustomer->setId(8);
        oddCustomer->insert(QStringLiteral("name"), QStringLiteral("Marko\x01 Markovi\u0107\x0b"));
        oddCustomer->insert(QStringLiteral("code"), QStringLiteral("12345678"));
        SubjectModel::instance()->add(oddCustomer);
        LinesFixture::article(4, 2.42, 21)->setName(QStringLiteral("Kafa\x1b[0m\x02 espreso\uFFFF"));
        // An exemption under a code the service knows (the shared row's code is made up).
        auto *exemption = new TaxExempt;
        exemption->setId(4);
        exemption->insert(QStringLiteral("code"), QStringLiteral("VAT_CL20"));
        TaxExemptModel::instance()->add(exemption);
        // The fiscalisation job's failure is part of what a fault must leave.
        JobCenter::createInstance();
    }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void init()
    {
        m_service->setMode(TaxServiceSim::Answer);
        ModalDialog::setRunner({});
        SystemClock::reset();
    }

    void roundingHalvesUp_data()
    {
        QTest::addColumn<qint64>("tenThousandths");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("2.5 cents") << qint64(250) << qint64(3);
        QTest::newRow("-2.5 cents") << qint64(-250) << qint64(-2);
        QTest::newRow("0.004") << qint64(40) << qint64(0);
        QTest::newRow("1.0049") << qint64(10049) << qint64(100);
        QTest::newRow("-1.0051") << qint64(-10051) << qint64(-101);
    }
    void roundingHalvesUp()
    {
        QFETCH(qint64, tenThousandths);
        QFETCH(qint64, cents);
        QCOMPARE(EFIClient::roundToCents(tenThousandths), cents);
    }

    // Tax groups and totals of an invoice built from real lines.
    void invoiceMoney_data()
    {
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<QList<int>>("exempt");
        QTest::addColumn<QStringList>("groups"); // NumOfItems/PriceBefVAT/ExemptFromVAT/VATRate/VATAmt
        QTest::addColumn<QString>("totPriceWoVat");
        QTest::addColumn<QString>("totVat");
        QTest::newRow("no lines") << QList<int>() << QList<int>() << QStringList() << "0.00"
                                  << "0.00";
        QTest::newRow("same rate joins") << QList<int> { 1, 1 } << QList<int> { 0, 0 }
                                         << QStringList { "2/20.00//21.00/4.20" } << "20.00"
                                         << "4.20";
        QTest::newRow("exempt apart") << QList<int> { 1, 1 } << QList<int> { 0, 3 }
                                      << QStringList { "1/10.00//21.00/2.10", "1/10.00/VAT_EX/21.00/0.00" } << "20.00"
                                      << "2.10";
        QTest::newRow("text order") << QList<int> { 2, 1 } << QList<int> { 0, 0 }
                                    << QStringList { "1/10.00//21.00/2.10", "1/10.00//7.00/0.70" } << "20.00"
                                    << "2.80";
    }
    void invoiceMoney()
    {
        QFETCH(QList<int>, items);
        QFETCH(QList<int>, exempt);
        QFETCH(QStringList, groups);
        QFETCH(QString, totPriceWoVat);
        QFETCH(QString, totVat);
        Document document;
        for (int i = 0; i < items.size(); ++i) {
            DocumentItem *l = line(items.at(i), 1);
            if (exempt.at(i))
                l->setTaxExemptId(exempt.at(i));
            document.documentItemModel->add(l);
        }
        document.setIssueDate(QDateTime(QDate(2024, 7, 1), QTime(10, 0)));
        EFIClient client;
        configure(client);
        client.startDocument();
        client.invoiceRequest(&document);
        const QDomElement invoice = client.requestElement().firstChildElement(QStringLiteral("Invoice"));
        QStringList found;
        for (QDomElement t = invoice.firstChildElement(QStringLiteral("SameTaxes")).firstChildElement(); !t.isNull();
             t = t.nextSiblingElement())
            found << QStringList { t.attribute("NumOfItems"), t.attribute("PriceBefVAT"), t.attribute("ExemptFromVAT"),
                                   t.attribute("VATRate"), t.attribute("VATAmt") }
                         .join('/');
        QCOMPARE(found, groups);
        QCOMPARE(invoice.attribute(QStringLiteral("TotPriceWoVAT")), totPriceWoVat);
        QCOMPARE(invoice.attribute(QStringLiteral("TotVATAmt")), totVat);
        QCOMPARE(invoice.firstChildElement(QStringLiteral("Items")).childNodes().size(), items.size());
        QVERIFY(invoice.firstChildElement(QStringLiteral("Buyer")).isNull());
    }

    void invoiceLineAttributes()
    {
        Document document;
        document.documentItemModel->add(line(1, 2, 2.42, 10)); // a real discount
        document.documentItemModel->add(line(2, 1, 0, 5)); // a percent but no amount
        document.documentItemModel->add(line(1, 0)); // no quantity
        auto *loose = new DocumentItem; // no catalogue item
        loose->setDescription(QStringLiteral("Usluga"));
        document.documentItemModel->add(loose);
        document.documentItemModel->add(line(2, 2)); // plain
        document.setIssueDate(QDateTime(QDate(2024, 7, 1), QTime(10, 0)));
        document.setCustomerId(6);
        document.setCompanyId(5);
        document.documentPaymentModel->add(payment(PaymentType::TRANSFER, 1));
        EFIClient client;
        configure(client);
        client.startDocument();
        client.invoiceRequest(&document);
        const QDomElement invoice = client.requestElement().firstChildElement(QStringLiteral("Invoice"));
        const QDomNodeList lines = invoice.firstChildElement(QStringLiteral("Items")).childNodes();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.item(0).toElement().attribute(QStringLiteral("R")), QStringLiteral("10.00"));
        QVERIFY(!lines.item(1).toElement().hasAttribute(QStringLiteral("R")));
        const QDomElement plain = lines.item(4).toElement();
        QCOMPARE(
            QStringList({ plain.attribute("Q"), plain.attribute("UPB"), plain.attribute("VR"), plain.attribute("VA"),
                          plain.attribute("PB"), plain.attribute("UPA"), plain.attribute("PA") }),
            QStringList({ "2.000", "10.0000", "7.00", "1.4000", "20.0000", "10.7000", "21.4000" }));
        QCOMPARE(lines.item(2).toElement().attribute(QStringLiteral("UPA")), QStringLiteral("0.0000"));
        QCOMPARE(lines.item(3).toElement().attribute(QStringLiteral("N")), QStringLiteral("Usluga"));
        QCOMPARE(lines.item(3).toElement().attribute(QStringLiteral("U")), QStringLiteral("kom"));
        // Paid by account transfer only: not a cash sale.
        QCOMPARE(invoice.attribute(QStringLiteral("TypeOfInv")), QStringLiteral("NONCASH"));
        const QDomElement buyer = invoice.firstChildElement(QStringLiteral("Buyer"));
        QCOMPARE(buyer.attribute(QStringLiteral("IDNum")), QStringLiteral("P6"));
        QCOMPARE(invoice.firstChildElement(QStringLiteral("Seller")).attribute(QStringLiteral("Name")),
                 QStringLiteral("Firma d.o.o."));
        // Two requests, two UUIDs; the send time is the time of sending.
        const QString first = client.requestUuid;
        SystemClock::setFixed(QDateTime(QDate(2024, 7, 2), QTime(8, 0)));
        client.startDocument();
        client.invoiceRequest(&document);
        QVERIFY(client.requestUuid != first);
        const QDomElement header = client.requestElement().firstChildElement(QStringLiteral("Header"));
        QCOMPARE(header.attribute(QStringLiteral("SendDateTime")), QStringLiteral("2024-07-02T08:00:00+02:00"));
        QVERIFY(!header.hasAttribute(QStringLiteral("SubseqDelivType")));
        QCOMPARE(client.requestElement().firstChildElement(QStringLiteral("Invoice")).attribute(QStringLiteral("IssueDateTime")),
                 QStringLiteral("2024-07-01T10:00:00+02:00"));
    }

    // The request is written in canonical form as it is built: read back and canonicalised
    // apart, it gives the same bytes, and the signature digests them without itself.
    void signatureDigestsTheRequestWithoutItself()
    {
        EFIClient client;
        configure(client);
        client.startDocument();
        client.transactionRequest(QStringLiteral("INITIAL"), 50, SystemClock::now(), QString());
        const QByteArray canonical = client.canonicalRequest();
        DomDocument reread;
        QVERIFY(reread.setContent(canonical));
        QDomNode node = reread.documentElement();
        QCOMPARE(reread.canonized(node), canonical);
        client.signRequest();
        const QDomElement signature = client.requestElement().lastChildElement();
        QCOMPARE(signature.tagName(), QStringLiteral("Signature"));
        QCOMPARE(signature.elementsByTagName(QStringLiteral("DigestValue")).item(0).toElement().text().toLatin1(),
                 QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toBase64());
        QVERIFY(client.canonicalRequest().startsWith(canonical.left(canonical.lastIndexOf("</"))));
        // Read back as posted: inside the SOAP envelope's body, or alone.
        client.envelopeDocument();
        QCOMPARE(client.requestElement().tagName(), QStringLiteral("RegisterCashDepositRequest"));
        QCOMPARE(client.envelope.tagName(), QStringLiteral("env:Envelope"));
        QCOMPARE(client.request.parentNode().toElement().tagName(), QStringLiteral("env:Body"));
        QCOMPARE(client.requestDocument.documentElement(), client.envelope);
        client.skipEnvelope();
        const QDomElement alone = client.requestElement();
        QCOMPARE(alone, client.requestDocument.documentElement());
        QVERIFY(client.envelope.isNull());
    }

    // The signed request of a fixed invoice, byte for byte in its canonical form: what the
    // service digests must not move when the request is built another way. The random UUID
    // and the issuer code (signed with this run's key, checked apart) stand in as fixed
    // texts; the signature value and the certificate differ per key and are checked apart.
    void requestBytesOfAFixedInvoice()
    {
        Document document;
        document.documentItemModel->add(line(1, 2, 2.42, 10));
        document.documentItemModel->add(line(3, 3)); // a name to escape
        DocumentItem *exempt = line(2, 1.5);
        exempt->setTaxExemptId(3);
        document.documentItemModel->add(exempt);
        auto *loose = new DocumentItem;
        loose->setDescription(QStringLiteral("Usluga"));
        document.documentItemModel->add(loose);
        document.documentItemModel->add(line(2, -1)); // a return
        document.setIssueDate(QDateTime(QDate(2024, 7, 1), QTime(10, 0)));
        document.insert(QStringLiteral("number"), 17);
        document.setCustomerId(6);
        document.setCompanyId(5);
        document.documentPaymentModel->add(payment(PaymentType::CASH, 20));
        document.documentPaymentModel->add(payment(PaymentType::TRANSFER, 19.77));
        SystemClock::setFixed(QDateTime(QDate(2024, 7, 1), QTime(10, 0, 5)));
        EFIClient client;
        configure(client);
        client.startDocument();
        client.invoiceRequest(&document);

        const QDomElement invoice = client.requestElement().firstChildElement(QStringLiteral("Invoice"));
        const QString issuerSignatureHex = invoice.attribute(QStringLiteral("IICSignature"));
        const QByteArray issuerSignature = QByteArray::fromHex(issuerSignatureHex.toLatin1());
        QVERIFY(TestCertificate::instance().verifies(
            "02345678|2024-07-01T10:00:00+02:00|17|bb123bb123|cc123cc123|ss123ss123|29.71", issuerSignature));
        QCOMPARE(invoice.attribute(QStringLiteral("IIC")),
                 QString::fromLatin1(QCryptographicHash::hash(issuerSignature, QCryptographicHash::Md5).toHex()));
        const QByteArray unsignedRequest = client.canonicalRequest();
        client.signRequest();

        auto pinned = [&](QString text) {
            return text.replace(client.iic, QStringLiteral("iic"))
                .replace(issuerSignatureHex, QStringLiteral("iicsignature"))
                .replace(client.requestUuid, QStringLiteral("00000000-0000-4000-8000-000000000000"));
        };
        const QString request = QStringLiteral(
            "<RegisterInvoiceRequest xmlns=\"https://efi.tax.gov.me/fs/schema\" Id=\"Request\" Version=\"1\">"
            "<Header SendDateTime=\"2024-07-01T10:00:05+02:00\" UUID=\"00000000-0000-4000-8000-000000000000\">"
            "</Header>"
            "<Invoice BusinUnitCode=\"bb123bb123\" IIC=\"iic\" IICSignature=\"iicsignature\" "
            "InvNum=\"bb123bb123/17/2024/cc123cc123\" InvOrdNum=\"17\" IsIssuerInVAT=\"true\" "
            "IsReverseCharge=\"false\" IsSimplifiedInv=\"false\" IssueDateTime=\"2024-07-01T10:00:00+02:00\" "
            "OperatorCode=\"ab123ab123\" SoftCode=\"ss123ss123\" TCRCode=\"cc123cc123\" TaxFreeAmt=\"0.00\" "
            "TotPrice=\"29.71\" TotPriceWoVAT=\"26.00\" TotVATAmt=\"3.71\" TypeOfInv=\"CASH\">"
            "<Items>"
            "<I N=\"Artikal 1\" PA=\"21.7800\" PB=\"18.0000\" Q=\"2.000\" R=\"10.00\" U=\"kom\" UPA=\"10.8900\" "
            "UPB=\"10.0000\" VA=\"3.7800\" VR=\"21.00\">"
            "</I>"
            "<I N=\"Sok &quot;Jabuka&quot; &amp; &lt;kruška>&#x9;A&#xD;&#xA;B\" PA=\"3.6300\" PB=\"3.0000\" "
            "Q=\"3.000\" U=\"kom\" UPA=\"1.2100\" UPB=\"1.0000\" VA=\"0.6300\" VR=\"21.00\">"
            "</I>"
            "<I EX=\"VAT_EX\" N=\"Artikal 2\" PA=\"15.0000\" PB=\"15.0000\" Q=\"1.500\" U=\"kom\" "
            "UPA=\"10.0000\" UPB=\"10.0000\" VA=\"0.0000\" VR=\"7.00\">"
            "</I>"
            "<I N=\"Usluga\" PA=\"0.0000\" PB=\"0.0000\" Q=\"0.000\" U=\"kom\" UPA=\"0.0000\" UPB=\"0.0000\" "
            "VA=\"0.0000\" VR=\"0.00\">"
            "</I>"
            "<I N=\"Artikal 2\" PA=\"-10.7000\" PB=\"-10.0000\" Q=\"-1.000\" U=\"kom\" UPA=\"10.7000\" "
            "UPB=\"10.0000\" VA=\"-0.7000\" VR=\"7.00\">"
            "</I>"
            "</Items>"
            "<SameTaxes>"
            "<SameTax NumOfItems=\"1\" PriceBefVAT=\"0.00\" VATAmt=\"0.00\" VATRate=\"0.00\">"
            "</SameTax>"
            "<SameTax NumOfItems=\"2\" PriceBefVAT=\"21.00\" VATAmt=\"4.41\" VATRate=\"21.00\">"
            "</SameTax>"
            "<SameTax NumOfItems=\"1\" PriceBefVAT=\"-10.00\" VATAmt=\"-0.70\" VATRate=\"7.00\">"
            "</SameTax>"
            "<SameTax ExemptFromVAT=\"VAT_EX\" NumOfItems=\"1\" PriceBefVAT=\"15.00\" VATAmt=\"0.00\" "
            "VATRate=\"7.00\">"
            "</SameTax>"
            "</SameTaxes>"
            "<PayMethods>"
            "<PayMethod Amt=\"20.00\" Type=\"BANKNOTE\">"
            "</PayMethod>"
            "<PayMethod Amt=\"19.77\" Type=\"ACCOUNT\">"
            "</PayMethod>"
            "</PayMethods>"
            "<Seller IDNum=\"02345678\" IDType=\"TIN\" Name=\"Firma d.o.o.\">"
            "</Seller>"
            "<Buyer IDNum=\"P6\" IDType=\"TIN\" Name=\"Petar Petrovic\">"
            "</Buyer>"
            "</Invoice>");
        const QString digested = request + QStringLiteral("</RegisterInvoiceRequest>");
        QCOMPARE(pinned(QString::fromUtf8(unsignedRequest)).split(QStringLiteral("><")),
                 digested.split(QStringLiteral("><")));
        // The digest of those very bytes, as it stood when the request was built on a DOM.
        QCOMPARE(QCryptographicHash::hash(digested.toUtf8(), QCryptographicHash::Sha256).toBase64(),
                 QByteArray("BfMoJ7EEcWX7j4Q4KOTzUWe9UfvBEUMSY/hRB3wUeeQ="));

        // SignedInfo is signed on its own, declaring the namespace it inherits in the request.
        const QString digest
            = QString::fromLatin1(QCryptographicHash::hash(unsignedRequest, QCryptographicHash::Sha256).toBase64());
        const QString signedInfo = QStringLiteral(
            "<SignedInfo%1>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\">"
            "</CanonicalizationMethod>"
            "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\">"
            "</SignatureMethod>"
            "<Reference URI=\"#Request\">"
            "<Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\">"
            "</Transform>"
            "<Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\">"
            "</Transform>"
            "</Transforms>"
            "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\">"
            "</DigestMethod>"
            "<DigestValue>%2</DigestValue>"
            "</Reference>"
            "</SignedInfo>");
        QCOMPARE(QString::fromUtf8(client.signedInfo),
                 signedInfo.arg(QStringLiteral(" xmlns=\"http://www.w3.org/2000/09/xmldsig#\""), digest));
        const QDomElement signature = client.requestElement().lastChildElement();
        const QString value = signature.firstChildElement(QStringLiteral("SignatureValue")).text();
        QVERIFY(TestCertificate::instance().verifies(client.signedInfo, QByteArray::fromBase64(value.toLatin1())));
        const QString certificate = signature.elementsByTagName(QStringLiteral("X509Certificate")).item(0).toElement().text();
        QVERIFY(!certificate.isEmpty());
        const QString expected = request + QStringLiteral("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">")
            + signedInfo.arg(QString(), digest)
            + QStringLiteral("<SignatureValue>%1</SignatureValue>"
                             "<KeyInfo><X509Data><X509Certificate>%2</X509Certificate></X509Data></KeyInfo>"
                             "</Signature></RegisterInvoiceRequest>")
                  .arg(value, certificate);
        QCOMPARE(pinned(QString::fromUtf8(client.canonicalRequest())).split(QStringLiteral("><")),
                 expected.split(QStringLiteral("><")));
    }

    void invoiceFiscalizedEndToEnd_data() { TestDatabase::addDriverRows(); }
    void invoiceFiscalizedEndToEnd()
    {
        EFI_DATABASE();
        EFIClient client;
        configure(client);
        QCOMPARE(Fiscalizer::instance(), &client);
        Document document;
        document.documentItemModel->add(line(1, 2));
        document.documentItemModel->add(line(3, 1));
        QVERIFY(completeSale(document, 1, 7));
        const int before = m_service->requests().size();
        LogCapture log;
        log.setQuiet(true);
        Fiscalizer::instance()->fiscalize(&document);
        QVERIFY2(client.lastError().isEmpty(), qPrintable(client.lastError()));
        QCOMPARE(m_service->requests().size(), before + 1);
        const TaxServiceSim::Received sent = m_service->requests().last();
        QVERIFY2(sent.problems.isEmpty(), qPrintable(sent.problems.join('\n')));
        QCOMPARE(sent.contentType, QByteArray("text/xml"));
        QVERIFY(sent.body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<"));
        QVERIFY(!sent.body.mid(39).contains('\n'));
        QCOMPARE(EfiService::requestOf(sent.body).firstChildElement("Invoice").attribute("TypeOfInv"),
                 QStringLiteral("CASH"));

        QCOMPARE(document.fiscal->code(), m_service->lastCode());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(document.fiscal->signature()).hasMatch());
        QVERIFY(document.fiscal->url().startsWith(QStringLiteral("https://verify.test/ic#verify?iic=")
                                                  + document.fiscal->signature()));
        QCOMPARE(document.fiscal->number(),
                 QStringLiteral("%1/7/%2/%3").arg(kStore).arg(document.issueDate().date().year()).arg(kDevice));
        QCOMPARE(document.fiscalId(), document.id());

        Document stored;
        stored.dbSelect(document.id());
        QCOMPARE(stored.fiscalId(), document.id());
        QCOMPARE(stored.fiscal->code(), m_service->lastCode());
        QCOMPARE(client.dtString(stored.fiscal->issueDate()), client.dtString(document.issueDate()));
    }

    // A code the service gave is never lost to a save that fails after it: the job fails,
    // the code is logged with the document and noted in the journal; a new attempt stores
    // it without registering again, from this run's memory or from the journal, and the
    // next start stores what the journal still holds.
    void codeSurvivesAFailedSave_data() { TestDatabase::addDriverRows(); }
    void codeSurvivesAFailedSave()
    {
        EFI_DATABASE();
        WorkingFolder folder;
        EFIClient client;
        configure(client);
        Document documents[3];
        for (int n = 0; n < 3; ++n)
            QVERIFY(oneLineSale(documents[n], 1, 1, 21 + n));
        QVERIFY(refuseFiscalCodes(true));
        const int before = m_service->requests().size();
        LogCapture log;
        log.setQuiet(true);
        QStringList codes;
        for (Document &document : documents) {
            FiscalisationJob job;
            client.fiscalize(&document);
            codes << m_service->lastCode();
            QCOMPARE(client.lastError(), QStringLiteral("Fiskalizovan dokument %1 nije sacuvan").arg(document.id()));
            QVERIFY(job);
            QCOMPARE(job->errorCount(), 1);
            QCOMPARE(job->lastError(), client.lastError());
            QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Fiskalni kod %1 dokumenta %2 nije sacuvan")
                                                    .arg(codes.last())
                                                    .arg(document.id())));
            QCOMPARE(FiscalCodeJournal::codeOf(document.id()), codes.last());
            QCOMPARE(storedFiscal(document.id()).value(0).toString(), QString());
        }
        QCOMPARE(m_service->requests().size(), before + 3);
        QVERIFY(refuseFiscalCodes(false));

        // Offered again in this run, read afresh: stored from memory, not registered again.
        Document again;
        again.dbSelect(documents[0].id());
        client.fiscalize(&again);
        QVERIFY2(client.lastError().isEmpty(), qPrintable(client.lastError()));
        QCOMPARE(storedFiscal(again.id()), QVariantList({ codes.at(0), again.id() }));
        QVERIFY(FiscalCodeJournal::codeOf(again.id()).isEmpty());
        // By another fiscaliser, as after a restart: the journal knows the code.
        EFIClient next;
        configure(next);
        Document later;
        later.dbSelect(documents[1].id());
        next.fiscalize(&later);
        QVERIFY2(next.lastError().isEmpty(), qPrintable(next.lastError()));
        QCOMPARE(storedFiscal(later.id()), QVariantList({ codes.at(1), later.id() }));
        QCOMPARE(m_service->requests().size(), before + 3);

        // The start stores the rest and clears the journal.
        QCOMPARE(FiscalCodeJournal::apply(), 1);
        QCOMPARE(storedFiscal(documents[2].id()), QVariantList({ codes.at(2), documents[2].id() }));
        QVERIFY(!QFile::exists(FiscalCodeJournal::path()));
    }

    void cashOperations_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("operation");
        QTest::newRow("deposit") << 9 << "INITIAL";
        QTest::newRow("withdrawal") << 10 << "WITHDRAW";
    }
    void cashOperations()
    {
        EFI_SQLITE_DATABASE();
        QFETCH(int, typeId);
        QFETCH(QString, operation);
        EFIClient client;
        configure(client);
        Document document;
        document.documentItemModel->add(line(1, 5)); // the fiscal amount: 60.50
        QVERIFY(completeSale(document, typeId, 3, false));
        QCOMPARE(document.typeId(), typeId);
        client.fiscalize(&document);
        QVERIFY2(client.lastError().isEmpty(), qPrintable(client.lastError()));
        const TaxServiceSim::Received sent = m_service->requests().last();
        QVERIFY2(sent.problems.isEmpty(), qPrintable(sent.problems.join('\n')));
        const QDomElement deposit = EfiService::requestOf(sent.body).firstChildElement(QStringLiteral("CashDeposit"));
        QCOMPARE(deposit.attribute(QStringLiteral("Operation")), operation);
        QCOMPARE(deposit.attribute(QStringLiteral("CashAmt")), QStringLiteral("60.50"));
        QCOMPARE(document.fiscal->code(), m_service->lastCode());
        QCOMPARE(document.fiscalId(), document.id());
    }

    void registerCashRegister()
    {
        EFIClient client;
        configure(client);
        client.tcrIntId = QStringLiteral("1");
        const QString code = client.registerTCR();
        QVERIFY2(!code.isEmpty(), qPrintable(client.lastError()));
        QCOMPARE(code, m_service->lastCode());
        const QDomElement request = EfiService::requestOf(m_service->requests().last().body);
        QVERIFY(!request.firstChildElement(QStringLiteral("Header")).attribute(QStringLiteral("UUID")).isEmpty());
        QCOMPARE(request.firstChildElement(QStringLiteral("TCR")).attribute(QStringLiteral("TCRIntID")),
                 QStringLiteral("1"));
    }

    // Every request the client builds, signed, as the service's schema takes it: invoices
    // of every shape the shop makes, cash in and out, the register's registration.
    void requestsMeetTheServiceSchema_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("items"); // article ids, one piece each; negative: one returned
        QTest::addColumn<QList<int>>("payments"); // the fiscal kinds paid in; the last pays what is left
        QTest::addColumn<int>("customer");
        QTest::addColumn<QStringList>("payMethods"); // Type/Amt as sent
        const int cash = PaymentType::CASH;
        const int card = PaymentType::CARD;
        QTest::newRow("cash sale, two rates") << "invoice" << QList<int> { 1, 2 } << QList<int> { cash } << 0
                                              << QStringList { "BANKNOTE/22.80" };
        QTest::newRow("return, escaped name, customer") << "invoice" << QList<int> { 1, 3, -2 } << QList<int> { cash }
                                                        << 6 << QStringList { "BANKNOTE/2.61" };
        QTest::newRow("exempt line (first), discount") << "invoice" << QList<int> { 2, 1 } << QList<int> { cash } << 0
                                                       << QStringList { "BANKNOTE/20.89" };
        QTest::newRow("two cards") << "invoice" << QList<int> { 1, 2 } << QList<int> { card, card } << 0
                                   << QStringList { "CARD/22.80" };
        QTest::newRow("cash, cheque and transfer")
            << "invoice" << QList<int> { 1, 2 } << QList<int> { PaymentType::CHEQUE, cash, PaymentType::TRANSFER } << 6
            << QStringList { "ACCOUNT/21.80", "BANKNOTE/1.00" };
        QTest::newRow("company card") << "invoice" << QList<int> { 1 } << QList<int> { PaymentType::BUSINESS_CARD } << 0
                                      << QStringList { "BUSINESSCARD/12.10" };
        QTest::newRow("customer without a tax number")
            << "invoice" << QList<int> { 1 } << QList<int> { cash } << 7 << QStringList { "BANKNOTE/12.10" };
        QTest::newRow("control bytes in names") << "invoice" << QList<int> { 4 } << QList<int> { cash } << 8
                                                << QStringList { "BANKNOTE/2.42" };
        QTest::newRow("deposit") << "deposit" << QList<int>() << QList<int>() << 0 << QStringList();
        QTest::newRow("withdrawal") << "withdrawal" << QList<int>() << QList<int>() << 0 << QStringList();
        QTest::newRow("registration") << "registration" << QList<int>() << QList<int>() << 0 << QStringList();
        // Codes the installation left empty are optional ones the schema would refuse as "".
        QTest::newRow("registration, no maintainer code")
            << "registration without maintainer" << QList<int>() << QList<int>() << 0 << QStringList();
        QTest::newRow("registration, no maintainer or software code")
            << "registration without codes" << QList<int>() << QList<int>() << 0 << QStringList();
    }
    void requestsMeetTheServiceSchema()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, items);
        QFETCH(QList<int>, payments);
        QFETCH(int, customer);
        QFETCH(QStringList, payMethods);
        EFIClient client;
        configure(client);
        client.tcrIntId = QStringLiteral("1");
        client.maintainerCode = QStringLiteral("mm123mm123");
        Document document;
        LogCapture log;
        log.setQuiet(true);
        client.startDocument();
        if (kind == QLatin1String("invoice")) {
            for (const int item : items)
                document.documentItemModel->add(line(qAbs(item), item < 0 ? -1 : 1));
            if (QByteArray(QTest::currentDataTag()).startsWith("exempt")) {
                auto *first = static_cast<DocumentItem *>(document.documentItemModel->rows.at(0));
                first->setTaxExemptId(4);
                auto *second = static_cast<DocumentItem *>(document.documentItemModel->rows.at(1));
                second->insert(QStringLiteral("discount"), 1.21);
                second->insert(QStringLiteral("discount_percent"), 10);
            }
            for (int n = 0; n < payments.size(); ++n) {
                const auto kind = PaymentType::FiscalType(payments.at(n));
                QVERIFY2(DocumentDatabase::paymentTypeId(kind), qPrintable(QString::number(kind)));
                const double rest = document.total() - (payments.size() - 1);
                document.documentPaymentModel->add(payment(kind, n + 1 < payments.size() ? 1 : rest));
            }
            document.setIssueDate(QDateTime(QDate(2024, 7, 1), QTime(10, 0)));
            document.insert(QStringLiteral("number"), 17);
            document.setCompanyId(5);
            document.setCustomerId(customer);
            client.invoiceRequest(&document);
        } else if (kind.startsWith(QLatin1String("registration"))) {
            if (kind != QLatin1String("registration"))
                client.maintainerCode.clear();
            if (kind.endsWith(QLatin1String("codes")))
                client.setSoftware(QString());
            client.tcrRequest();
        } else {
            client.transactionRequest(kind == QLatin1String("deposit") ? QStringLiteral("INITIAL")
                                                                       : QStringLiteral("WITHDRAW"),
                                      50, QDateTime(QDate(2024, 7, 1), QTime(10, 0)), QString());
        }
        client.signRequest();
        const QString problems = schemaProblems(client.canonicalRequest(), m_dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        const QDomElement invoice = client.requestElement().firstChildElement(QStringLiteral("Invoice"));
        QStringList sentMethods;
        for (QDomElement m = invoice.firstChildElement(QStringLiteral("PayMethods")).firstChildElement(); !m.isNull();
             m = m.nextSiblingElement())
            sentMethods << m.attribute(QStringLiteral("Type")) + QLatin1Char('/') + m.attribute(QStringLiteral("Amt"));
        QCOMPARE(sentMethods, payMethods);
        if (customer == 7) {
            QVERIFY(invoice.firstChildElement(QStringLiteral("Buyer")).isNull());
            QVERIFY(log.contains(QtWarningMsg, "Kupac bez PIB-a"));
        }
        if (customer == 8) {
            // The names lose only what XML cannot carry; the issuer code still verifies.
            QCOMPARE(invoice.firstChildElement(QStringLiteral("Buyer")).attribute(QStringLiteral("Name")),
                     QStringLiteral("Marko Markovi\u0107"));
            QCOMPARE(invoice.firstChildElement(QStringLiteral("Items")).firstChildElement().attribute(QStringLiteral("N")),
                     QStringLiteral("Kafa[0m espreso"));
        }
    }

    // A peer that answers without end is stopped at the limit, not read until the wait
    // runs out: announced too long, or just never ending.
    void endlessReplyStopsAtTheLimit_data() { EndlessPeer::addRows(); }
    void endlessReplyStopsAtTheLimit()
    {
        QFETCH(QByteArray, headers);
        QFETCH(qint64, cap);
        EndlessPeer peer(headers, cap);
        QVERIFY(peer.start());
        EFIClient client;
        configure(client);
        client.setServiceUrl(peer.url(QStringLiteral("/fs-v1")));
        client.requestTimeout = 20000;
        QElapsedTimer took;
        took.start();
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(client.registerDeposit(10, SystemClock::now(), QString()).isEmpty());
        QCOMPARE(client.lastError(), QStringLiteral("Odgovor poreskog servisa je veci od 1 MiB"));
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    }

    // Every fault ends with no code, a reason as last error, a failed job and nothing
    // stored as fiscalised.
    void faults_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("fault") << int(TaxServiceSim::Fault) << "Neispravan zahtjev: PIB nije registrovan";
        QTest::newRow("fault without text") << int(TaxServiceSim::FaultNoString) << "Greska poreskog servisa bez opisa";
        QTest::newRow("401") << int(TaxServiceSim::Unauthorized) << "NetworkError: ";
        QTest::newRow("not xml") << int(TaxServiceSim::NotXml) << "nije XML";
        QTest::newRow("dtd") << int(TaxServiceSim::Dtd) << "DTD";
        QTest::newRow("huge") << int(TaxServiceSim::Huge) << "1 MiB";
        QTest::newRow("no envelope header") << int(TaxServiceSim::NoEnvelopeHeader) << "nema tijelo";
        QTest::newRow("other request's uuid") << int(TaxServiceSim::WrongUuid) << "drugom zahtjevu";
        QTest::newRow("prefixed response") << int(TaxServiceSim::PrefixedResponse) << "Neocekivan odgovor";
        QTest::newRow("no answer in time") << int(TaxServiceSim::Delay) << "NetworkError: ";
        QTest::newRow("dropped") << int(TaxServiceSim::Drop) << "NetworkError: ";
        QTest::newRow("untrusted certificate") << int(TaxServiceSim::Untrusted) << "NetworkError: ";
    }
    void faults()
    {
        QFETCH(int, mode);
        QFETCH(QString, error);
        EFI_SQLITE_DATABASE();
        EFIClient client;
        configure(client);
        // Only the late answer is about time; the others get time enough for a loaded
        // machine to carry a reply of a megabyte through the sanitizers.
        client.requestTimeout = mode == TaxServiceSim::Delay ? 1500 : 15000;
        Document document;
        QVERIFY(oneLineSale(document, 1, 1, 4));
        m_service->setMode(TaxServiceSim::Mode(mode));
        FiscalisationJob job;
        LogCapture log;
        log.setQuiet(true);
        client.fiscalize(&document);
        QVERIFY2(client.lastError().contains(error), qPrintable(client.lastError()));
        QVERIFY(job);
        QCOMPARE(job->errorCount(), 1);
        QVERIFY2(job->lastError().contains(error), qPrintable(job->lastError()));
        QCOMPARE(job->lastError(), client.lastError());
        QVERIFY(document.fiscal->code().isEmpty());
        QCOMPARE(document.fiscalId(), 0);
        QVERIFY(BazaTestDatabase::rows(QStringLiteral("SELECT count(*) FROM fiscal WHERE code IS NOT NULL"))
                    .value(0)
                    .value(0)
                    .toInt()
                == 0);
        QVERIFY(
            BazaTestDatabase::rows(QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(document.id()))
                .value(0)
                .value(0)
                .isNull());
        if (mode == TaxServiceSim::Unauthorized)
            QVERIFY(log.contains(QtCriticalMsg, "Unauthorized"));
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("serviceUrl");
        QTest::addColumn<QString>("error");
        QTest::newRow("return") << 3 << "sim"
                                << "Vrsta dokumenta 3 se ne fiskalizuje direktno";
        QTest::newRow("no address") << 1 << ""
                                    << "Nije postavljena adresa poreskog servisa";
    }
    void refusedBeforeSending()
    {
        QFETCH(int, typeId);
        QFETCH(QString, serviceUrl);
        QFETCH(QString, error);
        EFI_SQLITE_DATABASE();
        EFIClient client;
        configure(client);
        if (serviceUrl.isEmpty())
            client.setServiceUrl(QString());
        Document document;
        QVERIFY(oneLineSale(document, 1, typeId, 5));
        const int before = m_service->requests().size();
        LogCapture log;
        log.setQuiet(true);
        client.fiscalize(&document);
        QCOMPARE(client.lastError(), error);
        QCOMPARE(m_service->requests().size(), before);
        QVERIFY(document.fiscal->code().isEmpty());
    }

    void lateDocumentAsksForReason_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("choice"); // -1 cancels, -2 must not be asked
        QTest::addColumn<QString>("subsequent");
        QTest::newRow("900 s is not late") << 900 << -2 << "";
        QTest::newRow("901 s, reason chosen") << 901 << 0 << "NOINTERNET";
        QTest::newRow("901 s, cancelled") << 901 << -1 << "";
    }
    void lateDocumentAsksForReason()
    {
        QFETCH(int, seconds);
        QFETCH(int, choice);
        QFETCH(QString, subsequent);
        EFI_SQLITE_DATABASE();
        const QDateTime issued(QDate::currentDate(), QTime(10, 0));
        SystemClock::setFixed(issued);
        EFIClient client;
        configure(client);
        Document document;
        QVERIFY(oneLineSale(document, 1, 1, 6));
        SystemClock::setFixed(issued.addSecs(seconds));
        int asked = 0;
        QString title;
        ModalDialog::setRunner([&](QDialog *dialog) {
            ++asked;
            auto *select = qobject_cast<ModelSelectDialog *>(dialog);
            if (!select)
                return int(QDialog::Rejected);
            title = select->windowTitle();
            auto *view = select->findChild<QAbstractItemView *>();
            QModelIndex index = choice >= 0 && view ? view->model()->index(choice, 0) : QModelIndex();
            select->setProperty("index", index);
            return int(choice >= 0 ? QDialog::Accepted : QDialog::Rejected);
        });
        const int before = m_service->requests().size();
        LogCapture log;
        log.setQuiet(true);
        client.fiscalize(&document);
        QCOMPARE(asked, choice == -2 ? 0 : 1);
        if (asked)
            QCOMPARE(title, QStringLiteral("Odaberi razlog za naknadnu fiskalizaciju"));
        if (choice == -1) {
            QCOMPARE(client.lastError(), QStringLiteral("Nije odabran razlog naknadne fiskalizacije"));
            QCOMPARE(m_service->requests().size(), before);
            QVERIFY(!client.busy());
            return;
        }
        QVERIFY2(client.lastError().isEmpty(), qPrintable(client.lastError()));
        const QDomElement header
            = EfiService::requestOf(m_service->requests().last().body).firstChildElement(QStringLiteral("Header"));
        QCOMPARE(header.attribute(QStringLiteral("SubseqDelivType")), subsequent);
        QCOMPARE(document.fiscal->subsequent(), subsequent);
    }

    void secondFiscalizationWhileOneWaitsIsRefused()
    {
        EFI_SQLITE_DATABASE();
        EFIClient client;
        configure(client);
        client.requestTimeout = 1500;
        Document first;
        QVERIFY(oneLineSale(first, 1, 1, 8));
        Document second;
        QVERIFY(oneLineSale(second, 2, 1, 9));
        m_service->setMode(TaxServiceSim::Delay);
        connect(
            m_service, &TaxServiceSim::requestReceived, &client, [&] { client.fiscalize(&second); },
            Qt::QueuedConnection);
        LogCapture log;
        log.setQuiet(true);
        client.fiscalize(&first);
        disconnect(m_service, &TaxServiceSim::requestReceived, &client, nullptr);
        QCOMPARE(log.count(QtCriticalMsg, "odbijena: u toku je fiskalizacija dokumenta"), 1);
        QVERIFY(client.lastError().startsWith(QStringLiteral("NetworkError: ")));
        QVERIFY(second.fiscal->number().isEmpty());
        QVERIFY(second.fiscal->code().isEmpty());
    }

    // Without its checking program the fake refuses: a signature is never taken unchecked.
    void missingCheckerFails()
    {
        EFIClient client;
        configure(client);
        m_service->setXmlsecProgram(QStringLiteral("/nonexistent/xmlsec1"));
        LogCapture log;
        log.setQuiet(true);
        const QString code = client.registerDeposit(10, SystemClock::now(), QString());
        m_service->setXmlsecProgram(QStringLiteral("xmlsec1"));
        QVERIFY(code.isEmpty());
        QVERIFY2(client.lastError().contains(QStringLiteral("xmlsec1 cannot run")), qPrintable(client.lastError()));
    }

    void missingSignerPartsRefuseBeforeBuilding()
    {
        EFIClient client;
        configure(client);
        const QByteArray key = m_cipher->privateKey();
        m_cipher->setPrivateKey(QByteArray());
        const int before = m_service->requests().size();
        QVERIFY(client.registerDeposit(10, SystemClock::now(), QString()).isEmpty());
        QCOMPARE(client.lastError(), QStringLiteral("Nije postavljen RSA kljuc"));
        QCOMPARE(m_service->requests().size(), before);
        client.maintainerCode = client.tcrIntId = client.companyName = QStringLiteral("x");
        QVERIFY(!client.isValid());
        QCOMPARE(client.lastError(), QStringLiteral("Nije postavljen RSA kljuc"));
        m_cipher->setPrivateKey(key);
        QVERIFY(client.isValid());
    }
};

QTEST_MAIN(TestEfiClient)
#include "tst_eficlient.moc"
