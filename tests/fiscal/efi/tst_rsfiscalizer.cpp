// The Serbian fiscal device client against the fake device on loopback HTTP: the first
// fiscalisation's PIN and status, the invoice request, the device's codes and refusals,
// transfer failures and bad answers, tax labels by rate, and a sale completed through the
// POS engine on SQLite and MariaDB.
#include "core/secretproperty.h"
#include "endlesspeer.h"
#include "enginedatabase.h"
#include "fiscal/efi/rsfiscalizer.h"
#include "fiscal/framework/fiscaltaxmodel.h"
#include "logcapture.h"
#include "sim/sdcdevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// QTest carries column values as QVariant, so the list type must be declared before labelsByRate
// can use it as a column.
Q_DECLARE_METATYPE(QList<SdcDevice::Rate>)

namespace {
// The rates the device announces unless a test replaces them. They cover the sale's lines, 21 %
// for coffee and 7 % for water, and the 0 % that tax-exempt lines need.
QList<SdcDevice::Rate> engineRates()
{
    return {{QStringLiteral("VAT"), 0, QStringLiteral("Ђ"), 21},
            {QStringLiteral("VAT"), 0, QStringLiteral("Е"), 7},
            {QStringLiteral("Oslobođeno"), 2, QStringLiteral("Г"), 0}};
}

// Empty expects no error; any other text is how the error starts.
bool errorIs(const QString &actual, const QString &expected)
{
    return expected.isEmpty() ? actual.isEmpty() : actual.startsWith(expected);
}

// A body that is not a JSON object gives an empty one, so the checks then see default values.
// Where 0 is the expected figure the tests read it with toInt(-1), which tells a real 0 from a
// missing member.
QJsonObject bodyOf(const HttpTestServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}
} // namespace

// Each test gets a fresh fake device and a fresh client pointed at it by init(). Most call
// fiscalize() on the document from sale(), then compare the client's lastError() with the requests
// the device recorded. On a new client fiscalize() goes through PIN, status and invoice in that
// order, and the flags pinVerified and statusReceived spare the first two later; tests aimed at
// one stage call verifyPin() or getStatus() themselves. The engine tests reach the same client
// through Fiscalizer::instance().
class TestRSFiscalizer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Built on *m_db, so it has to go first; cleanup() resets the two in that order.
    std::unique_ptr<BazaTestDatabase> m_on;
    std::unique_ptr<SdcDevice> m_device;
    std::unique_ptr<RSFiscalizer> m_client;
    // Holds the document last returned by sale().
    std::unique_ptr<Document> m_document;
    std::unique_ptr<LogCapture> m_log;
    /// Texts and details of the message boxes shown.
    QStringList m_boxes;

    // Valid between init() and cleanup(); outside them there is no client to refer to.
    RSFiscalizer &client() { return *m_client; }

    /// A sale of two coffees (21 %) and a water (7 %), paid in cash.
    Document *sale()
    {
        // The fixture keeps ownership, so the pointer returned by an earlier sale() is dead after
        // this line. Callers pass it straight to fiscalize() and do not store it.
        m_document.reset(new Document);
        // A local time without an offset, which the request writes as plain 2026-12-17T10:00:05.
        m_document->setIssueDate(QDateTime(QDate(2026, 12, 17), QTime(10, 0, 5)));
        m_document->documentItemModel->add(EngineDatabase::line(1, 2));
        m_document->documentItemModel->add(EngineDatabase::line(2, 1));
        m_document->documentPaymentModel->add(DocumentDatabase::payment(1, 10));
        return m_document.get();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        // Keeps dialogs from waiting for a user. A message box is recorded in m_boxes and
        // accepted; any other dialog is rejected unseen.
        Baza::setDialogRunner([this](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (box)
                m_boxes << box->text() + box->informativeText() + box->detailedText();
            return int(box ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    void init()
    {
        // Comes first so that messages logged during the setup below are caught too; the PIN check
        // reads through all the entries.
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
        m_boxes.clear();
        // The shared models read their rows from the database the test has open; the
        // device's own answers need none, the sale through the engine opens its own.
        const QByteArray test = QTest::currentTestFunction();
        // Tests are told apart by function name, so renaming one of these four means changing its
        // name here as well, or it would get a database it does not expect.
        if (test != "saleThroughEngine" && test != "cashDocumentsSendNothing" && test != "pinAnswers"
            && test != "statusBadInput") {
            m_db.reset(new TestDatabase(TestDatabase::SQLite));
            // The database must be current before prepare() fills it.
            m_on.reset(new BazaTestDatabase(*m_db));
            QVERIFY(EngineDatabase::prepare());
        }
        m_device.reset(new SdcDevice);
        m_device->setPin(QStringLiteral("739146"));
        m_device->setRates(engineRates());
        QVERIFY(m_device->start());
        // Cleared before the client is built so that the new client becomes the one
        // Fiscalizer::instance() returns. The first test checks this, and the engine tests depend
        // on it.
        Fiscalizer::one = nullptr;
        m_client.reset(new RSFiscalizer);
        m_client->setObjectName(QStringLiteral("sdc"));
        m_client->setUrl(m_device->url());
        // The same digits as the device's PIN, so a test that wants a refusal has to change one
        // side.
        m_client->setPin(QStringLiteral("739146"));
        m_client->setRequestTimeout(2000);
        // The model is shared by the whole program. Emptied here, it lets the tests compare its
        // row count with the rates of a single status answer.
        FiscalTaxModel::instance()->clear();
    }
    // Takes things down in order of use: the document and client before the device and the
    // database, the open connection before the database it was built on, and the log last so that
    // it hears the rest. The shared pointer is cleared at the end, so it does not keep pointing at
    // the deleted client.
    void cleanup()
    {
        m_document.reset();
        m_client.reset();
        m_device.reset();
        m_on.reset();
        m_db.reset();
        m_log.reset();
        Fiscalizer::one = nullptr;
    }
    void cleanupTestCase()
    {
        // The runner captured this object, so it must not outlive it.
        Baza::setDialogRunner(nullptr);
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // The first fiscalisation presents the PIN and reads the status, later ones only post;
    // each line carries the label of its tax rate, and the PIN never reaches the log.
    void firstFiscalisationVerifiesAndReadsStatus()
    {
        // Telling a secret is not a matter of the name merely ending in "pin": drawerPin ends that
        // way too and is not one.
        QVERIFY(SecretProperty::isSecret(QStringLiteral("pin")));
        QVERIFY(!SecretProperty::isSecret(QStringLiteral("drawerPin")));
        QCOMPARE(Fiscalizer::instance(), m_client.get());
        client().fiscalize(sale());
        QVERIFY2(client().lastError().isEmpty(), qPrintable(client().lastError()));
        QVERIFY(client().pinVerified);
        QVERIFY(client().statusReceived);
        QCOMPARE(m_device->requests(QStringLiteral("pin")).size(), 1);
        // The body is the bare digits without JSON quotes, although the content type says JSON.
        QCOMPARE(m_device->requests(QStringLiteral("pin")).first().body, QByteArray("739146"));
        QCOMPARE(m_device->requests(QStringLiteral("pin")).first().headers.value("content-type"),
                 QByteArray("application/json"));
        QCOMPARE(m_device->requests(QStringLiteral("status")).size(), 1);
        QVERIFY2(m_device->problems.isEmpty(), qPrintable(m_device->problems.join('\n')));
        // The tax model is keyed by the label's character code: 0x0402 is Ђ with 21 %, 0x0413 is Г
        // with 0 %. A rate of 0 is an entry like the others, so the row count is 3.
        QCOMPARE(FiscalTaxModel::instance()->value(QChar(0x0402).unicode()), 21.0);
        QCOMPARE(FiscalTaxModel::instance()->value(QChar(0x0413).unicode()), 0.0);
        QCOMPARE(FiscalTaxModel::instance()->rowCount(), 3);

        const QJsonObject request = bodyOf(m_device->requests(QStringLiteral("invoices")).first());
        QCOMPARE(request.value("dateAndTimeOfIssue").toString(), QStringLiteral("2026-12-17T10:00:05"));
        // Reading with -1 as the default shows that the member is there and is 0, not just absent.
        QCOMPARE(request.value("invoiceType").toInt(-1), 0);
        QCOMPARE(request.value("transactionType").toInt(-1), 0);
        const QJsonArray items = request.value("items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value("name").toString(), QStringLiteral("Kafa"));
        // Quantities are sent as text with three decimals and money as text with two: 2.000 × 3.50
        // = 7.00. The payment amount further down is a number instead.
        QCOMPARE(items.at(0).toObject().value("quantity").toString(), QStringLiteral("2.000"));
        QCOMPARE(items.at(0).toObject().value("unitPrice").toString(), QStringLiteral("3.50"));
        QCOMPARE(items.at(0).toObject().value("totalAmount").toString(), QStringLiteral("7.00"));
        QCOMPARE(items.at(0).toObject().value("labels").toArray(), QJsonArray{QStringLiteral("Ђ")});
        QCOMPARE(items.at(1).toObject().value("labels").toArray(), QJsonArray{QStringLiteral("Е")});
        const QJsonArray payments = request.value("payment").toArray();
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments.at(0).toObject().value("paymentType").toInt(), 1);
        QCOMPARE(payments.at(0).toObject().value("amount").toDouble(), 10.0);

        // Later documents go straight to the invoice, even after the PIN changes.
        client().setPin(QStringLiteral("9999"));
        // The PIN just set is wrong, yet this sale passes: the client has already verified one and
        // does not send the new one. The counts below show it, with one PIN request and one status
        // request still, but two invoices.
        client().fiscalize(sale());
        QVERIFY2(client().lastError().isEmpty(), qPrintable(client().lastError()));
        QCOMPARE(m_device->requests(QStringLiteral("pin")).size(), 1);
        QCOMPARE(m_device->requests(QStringLiteral("status")).size(), 1);
        QCOMPARE(m_device->requests(QStringLiteral("invoices")).size(), 2);
        // Searches every entry caught since init(), setup included, for the digits of the PIN.
        for (const LogCapture::Entry &entry : m_log->entries())
            QVERIFY2(!entry.text.contains(QStringLiteral("739146")), qPrintable(entry.text));
    }

    // Zero-quantity lines are left out, a return line keeps its signs, payment types map
    // by fiscal id (an unloaded one is 0 with a warning), a reason makes it a refund.
    void invoiceRequestFigures()
    {
        // Calls invoiceRequest() directly with a status filled in by hand, so nothing is sent to
        // the device and only the figures are under test.
        Document document;
        // A UTC time keeps its mark and ends in Z, unlike the local time used by sale().
        document.setIssueDate(QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC));
        // The reason that turns the document into a refund: transactionType becomes 1 instead of
        // 0.
        document.insert(QStringLiteral("document_option_id"), 2);
        // A return of one piece at 12.50. The sign sits in the quantity and the total, -1.000 and
        // -12.50, while the unit price stays positive.
        DocumentItem *back = EngineDatabase::line(1, -1);
        back->setPrice(12.5);
        back->insert(QStringLiteral("total"), -12.5);
        document.documentItemModel->add(back);
        // Quantity 0, so this line is dropped and three lines become two items.
        document.documentItemModel->add(EngineDatabase::line(2, 0));
        DocumentItem *exempt = EngineDatabase::line(1, 1);
        exempt->setTaxExemptId(3);
        document.documentItemModel->add(exempt);
        document.documentPaymentModel->add(DocumentDatabase::payment(EngineDatabase::kCard, -12.5));
        // Type 99 is not among the loaded payment types. It does not refuse the invoice: the
        // payment goes out with type 0 and a warning is logged.
        auto *unknown = DocumentDatabase::payment(1, 0);
        unknown->insert(QStringLiteral("payment_type_id"), 99);
        document.documentPaymentModel->add(unknown);
        // The status lists 21 and 0 but no 7. The water line is taxed at 7 and still no error
        // comes back, so a dropped line is not asked for a label either.
        client().status = QJsonDocument::fromJson(
                              "{\"currentTaxRates\":{\"taxCategories\":[{\"taxRates\":[{\"label\":\"Ђ\",\"rate\":21},"
                              "{\"label\":\"Г\",\"rate\":0}]}]}}")
                              .object();
        QString error;
        const QJsonObject request = client().invoiceRequest(&document, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(request.value("dateAndTimeOfIssue").toString(), QStringLiteral("2026-12-17T10:00:00Z"));
        QCOMPARE(request.value("transactionType").toInt(), 1);
        const QJsonArray items = request.value("items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toObject().value("labels").toArray(), QJsonArray{QStringLiteral("Ђ")});
        // A tax-exempt line carries the label of rate 0 whatever its item's tax.
        QCOMPARE(items.at(1).toObject().value("labels").toArray(), QJsonArray{QStringLiteral("Г")});
        QCOMPARE(items.at(0).toObject().value("quantity").toString(), QStringLiteral("-1.000"));
        QCOMPARE(items.at(0).toObject().value("unitPrice").toString(), QStringLiteral("12.50"));
        QCOMPARE(items.at(0).toObject().value("totalAmount").toString(), QStringLiteral("-12.50"));
        const QJsonArray payments = request.value("payment").toArray();
        QCOMPARE(payments.at(0).toObject().value("paymentType").toInt(), 2);
        // The default of -1 separates a type sent as 0 from a payment sent without one.
        QCOMPARE(payments.at(1).toObject().value("paymentType").toInt(-1), 0);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Nepoznat način plaćanja")));
    }

    // The label of a line is the device's label for its rate; the setting decides when the
    // status gives none or several; a line still without one refuses the invoice locally.
    void labelsByRate_data()
    {
        QTest::addColumn<QList<SdcDevice::Rate>>("rates");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("coffee");
        QTest::addColumn<QString>("error");
        // Rates a and c share 21 % under different labels, which makes the coffee's label
        // ambiguous whenever the device announces both.
        const SdcDevice::Rate a{QStringLiteral("VAT"), 0, QStringLiteral("Ђ"), 21};
        const SdcDevice::Rate b{QStringLiteral("VAT"), 0, QStringLiteral("Е"), 7};
        const SdcDevice::Rate c{QStringLiteral("VAT"), 0, QStringLiteral("А"), 21};
        QTest::newRow("one match") << QList<SdcDevice::Rate>{a, b} << "" << "Ђ" << "";
        // The setting is a list of rate=label pairs parted by semicolons. Ђ and А both fit 21, so
        // the pair 21=А decides.
        QTest::newRow("two match, setting decides") << QList<SdcDevice::Rate>{a, b, c} << "21=А; 7=Е" << "А" << "";
        // With two candidates and no setting, the client does not take the first: it reports the
        // rate, printed with two decimals.
        QTest::newRow("two match, no setting") << QList<SdcDevice::Rate>{a, b, c} << "" << ""
                                               << "Uređaj nema poresku oznaku za stopu 21.00%";
        QTest::newRow("none, setting") << QList<SdcDevice::Rate>{b, c} << "21=А" << "А" << "";
        // The setting names 7 alone, which does not help the coffee at 21, so the invoice is
        // refused although the water has its label.
        QTest::newRow("none") << QList<SdcDevice::Rate>{b} << "7=Е" << "" << "Uređaj nema poresku oznaku za stopu 21.00%";
    }
    void labelsByRate()
    {
        QFETCH(QList<SdcDevice::Rate>, rates);
        QFETCH(QString, setting);
        QFETCH(QString, coffee);
        QFETCH(QString, error);
        // Replaces the rates from init(); the status is not read until the first fiscalisation, so
        // the client sees these.
        m_device->setRates(rates);
        client().setLabels(setting);
        client().fiscalize(sale());
        const auto invoices = m_device->requests(QStringLiteral("invoices"));
        // The refusal must come from the client itself: besides the error text, no invoice request
        // may have reached the device.
        if (!error.isEmpty()) {
            QVERIFY2(errorIs(client().lastError(), error), qPrintable(client().lastError()));
            QVERIFY(invoices.isEmpty());
            return;
        }
        QVERIFY2(client().lastError().isEmpty(), qPrintable(client().lastError()));
        QCOMPARE(bodyOf(invoices.first()).value("items").toArray().at(0).toObject().value("labels").toArray(),
                 QJsonArray{coffee});
    }

    // The device's PIN answers: quoted codes starting with 0 pass, others are decoded.
    void pinAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        // A proper answer is a four-character code inside double quotes. Codes starting with 0
        // count as success, so 0210 passes as well as 0100.
        QTest::newRow("correct") << QByteArray("\"0100\"") << "";
        QTest::newRow("other 0 code") << QByteArray("\"0210\"") << "";
        // White space around the quotes is trimmed before the code is taken out.
        QTest::newRow("white space and CR LF") << QByteArray(" \t\"0100\"\r\n") << "";
        QTest::newRow("wrong pin") << QByteArray("\"2100\"") << "Pin Not OK";
        QTest::newRow("card absent") << QByteArray("\"1300\"") << "Smart Card is not present";
        QTest::newRow("unknown") << QByteArray("\"9999\"") << "UNKNOWN ERROR: 9999";
        // The first and last characters are taken for the quotes: 0100 loses both and leaves "10",
        // which is too short for a code.
        QTest::newRow("no quotes") << QByteArray("0100") << "Wrong response code length 10";
        QTest::newRow("empty") << QByteArray(" ") << "Verify PIN error";
        // The length counts bytes, not letters. 0ž is 3 bytes in UTF-8 and fails as too short,
        // while ž01 in the next row is 4 bytes, passes the length check and ends as an unknown
        // code. Both messages show the text decoded.
        QTest::newRow("non-ascii length") << QByteArray("\"0\xC5\xBE\"") << "Wrong response code length 0ž";
        // The literal is split because a hex escape takes in all the hex digits that follow;
        // joined, \xBE would swallow the 01.
        QTest::newRow("non-ascii code") << QByteArray("\"\xC5\xBE" "01\"") << "UNKNOWN ERROR: ž01";
    }
    void pinAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        m_device->setPinBody(answer);
        // For the blank row the device is switched to its empty 200 answer, so an empty body is
        // what the client gets.
        if (answer.trimmed().isEmpty())
            m_device->setMode(SdcDevice::EmptyOk);
        client().verifyPin();
        // The text in the data serves as a marker for the blank row; the message actually expected
        // is the one about the length.
        if (error == QLatin1String("Verify PIN error")) {
            // An empty answer has no code: its length is what is wrong.
            QVERIFY2(client().lastError().startsWith(QStringLiteral("Wrong response code length")),
                     qPrintable(client().lastError()));
            return;
        }
        // The flag and the error must agree: verified exactly when no error is left.
        QCOMPARE(client().pinVerified, error.isEmpty());
        QCOMPARE(client().lastError(), error);
    }

    // A refused PIN is not sent again until it changes: the card locks after a few.
    void refusedPinNotResent()
    {
        client().setPin(QStringLiteral("9999"));
        // Five sales with the wrong PIN report the same refusal five times, but the device sees
        // one PIN request. The client remembers the refusal and answers from it without asking
        // again.
        for (int i = 0; i < 5; ++i) {
            client().fiscalize(sale());
            QCOMPARE(client().lastError(), QStringLiteral("Pin Not OK"));
        }
        QCOMPARE(m_device->requests(QStringLiteral("pin")).size(), 1);
        QVERIFY(!m_device->locked());
        QVERIFY(m_device->requests(QStringLiteral("invoices")).isEmpty());
        // Setting another PIN lifts the remembered refusal, so the next sale sends it: the second
        // PIN request in all.
        client().setPin(QStringLiteral("739146"));
        client().fiscalize(sale());
        QVERIFY2(client().lastError().isEmpty(), qPrintable(client().lastError()));
        QCOMPARE(m_device->requests(QStringLiteral("pin")).size(), 2);
    }

    // Every failed transfer ends as an error, whichever request meets it; the next
    // fiscalisation tries again.
    void transferFailures_data()
    {
        // The mode travels as an int, since its enum is not declared as a meta-type here, and is
        // cast back where it is used.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("stage");
        const QList<QPair<const char *, SdcDevice::Mode>> modes = {{"time-out", SdcDevice::Stall},
                                                                   {"dropped", SdcDevice::HangUp},
                                                                   {"html 500", SdcDevice::HtmlError},
                                                                   {"empty 200", SdcDevice::EmptyOk}};
        // Four failures at three stages give twelve rows, named like "time-out, pin".
        for (const auto &mode : modes) {
            for (const char *stage : {"pin", "status", "invoices"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(mode.first, stage))) << int(mode.second) << stage;
        }
    }
    void transferFailures()
    {
        QFETCH(int, mode);
        QFETCH(QString, stage);
        // Shortened from the usual 2000 ms so that the stalled rows end quickly.
        client().setRequestTimeout(300);
        // Brings the client past the earlier stages while the device still works normally, so that
        // the failure set below meets the request named by the stage.
        if (stage != QLatin1String("pin")) {
            client().verifyPin();
            QVERIFY(client().pinVerified);
        }
        if (stage == QLatin1String("invoices")) {
            client().getStatus();
            QVERIFY(client().statusReceived);
        }
        m_device->setMode(SdcDevice::Mode(mode));
        client().fiscalize(sale());
        QVERIFY(!client().lastError().isEmpty());
        // An invoice may have been sent only when the failure was planned for that stage; an
        // earlier failure must stop the work before it.
        QCOMPARE(m_device->requests(QStringLiteral("invoices")).isEmpty(), stage != QLatin1String("invoices"));
        // An empty 200 is a finished transfer with unusable content, so it need not carry the "No
        // status " prefix that the real transfer failures have.
        if (stage == QLatin1String("status"))
            QVERIFY(client().lastError().startsWith(QStringLiteral("No status ")) || mode == SdcDevice::EmptyOk);
        if (mode == SdcDevice::Stall)
            QVERIFY2(client().lastError().contains(QStringLiteral("nije odgovorio u roku")), qPrintable(client().lastError()));
        m_device->setMode(SdcDevice::Normal);
        // A failed transfer is not remembered the way a refused PIN is: with the device back to
        // normal the same client succeeds without being reset.
        client().fiscalize(sale());
        QVERIFY2(client().lastError().isEmpty(), qPrintable(client().lastError()));
    }

    // Status answers of the wrong shape: kept out of the tax model, never a crash.
    void statusBadInput_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("received");
        QTest::addColumn<int>("rates");
        QTest::addColumn<QString>("error");
        QTest::newRow("array") << QByteArray("[1,2]") << false << 0 << "Primljeni dokument nije u očekivanom formatu";
        QTest::newRow("html") << QByteArray("<html/>") << false << 0 << "Primljeni dokument nije u očekivanom formatu";
        QTest::newRow("error") << QByteArray("{\"error\":{\"text\":\"Kvar\"}}") << false << 0 << "Kvar";
        // The error member is a number here, with no text to show, so a general message takes its
        // place.
        QTest::newRow("error without text") << QByteArray("{\"error\":1}") << false << 0 << "Uređaj je javio grešku";
        // An object without rates still counts as a status: it is received without error and
        // leaves the model empty.
        QTest::newRow("no rates") << QByteArray("{\"uid\":\"X\"}") << true << 0 << "";
        QTest::newRow("categories not an array")
            << QByteArray("{\"currentTaxRates\":{\"taxCategories\":{\"a\":1}}}") << true << 0 << "";
        // The bare 7 has no rates to read, and the three entries of the other category end as two
        // rows. Mistyped members do not turn the whole status into an error.
        QTest::newRow("wrong member types")
            << QByteArray("{\"currentTaxRates\":{\"taxCategories\":[7,{\"name\":3,\"categoryType\":[],\"taxRates\":"
                          "[\"x\",{\"label\":5,\"rate\":\"20\"},{\"label\":\"Ђ\",\"rate\":20}]}]}}")
            << true << 2 << "";
        QByteArray many = "{\"currentTaxRates\":{\"taxCategories\":[{\"name\":\"VAT\",\"taxRates\":[";
        // The labels run through 5000 different characters from U+4E00 up. The model is keyed by
        // the label's character, so a repeated one would lower the row count; the rates may
        // repeat, as they are i % 100.
        for (int i = 0; i < 5000; ++i)
            many += (i ? "," : "") + QByteArray("{\"label\":\"") + QString(QChar(0x4E00 + i)).toUtf8() + "\",\"rate\":"
                    + QByteArray::number(i % 100) + "}";
        many += "]}]}}";
        QTest::newRow("thousands of rates") << many << true << 5000 << "";
        // 1100 * 1024 = 1,126,400 bytes, just above the limit of 1,048,576. The JSON itself is
        // well formed, so size is the sole reason to refuse it.
        QTest::newRow("over 1 MiB") << QByteArray("{\"x\":\"") + QByteArray(1100 * 1024, 'a') + "\"}" << false << 0
                                    << "No status Odgovor uređaja je veći od 1 MiB";
    }
    void statusBadInput()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, received);
        QFETCH(int, rates);
        QFETCH(QString, error);
        m_device->setStatusBody(body);
        // Asked for directly, without a PIN first, so the error can come from the status alone.
        client().getStatus();
        QCOMPARE(client().statusReceived, received);
        QCOMPARE(FiscalTaxModel::instance()->rowCount(), rates);
        QVERIFY2(errorIs(client().lastError(), error), qPrintable(client().lastError()));
    }

    // A device that answers without end is stopped at the limit, not read until the wait
    // runs out: announced too long, or just never ending.
    void endlessAnswerStopsAtTheLimit_data() { EndlessPeer::addRows(); }
    void endlessAnswerStopsAtTheLimit()
    {
        QFETCH(QByteArray, headers);
        QFETCH(qint64, cap);
        EndlessPeer peer(headers, cap);
        QVERIFY(peer.start());
        client().setUrl(peer.url(QStringLiteral("/api/v3/")));
        // The wait is set to 20 s and the check below allows 10 s. Finishing in time therefore
        // proves that the size limit ended the reading, not the time-out.
        client().setRequestTimeout(20000);
        QElapsedTimer took;
        took.start();
        client().getStatus();
        QCOMPARE(client().lastError(), QStringLiteral("No status Odgovor uređaja je veći od 1 MiB"));
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    }

    // Invoice answers: a refusal with "message" is the whole answer; arrays, null, HTML
    // and oversized bodies are failures too.
    void invoiceAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("accepted") << 200 << QByteArray("{\"invoiceNumber\":\"A-1\"}") << "";
        // The error is the device's answer printed as indented JSON, hence the line break and four
        // spaces. Members are written in key order, so "message" comes before "modelState".
        QTest::newRow("refused") << 400 << QByteArray("{\"message\":\"Field Out Of Range\",\"modelState\":[]}")
                                 << "{\n    \"message\": \"Field Out Of Range\"";
        // A "message" member means refusal even when the HTTP status is 200.
        QTest::newRow("refused with 200") << 200 << QByteArray("{\"message\":\"Bad\"}") << "{\n    \"message\": \"Bad\"";
        QTest::newRow("array") << 200 << QByteArray("[]") << "Odgovor uređaja nije JSON objekat";
        QTest::newRow("null") << 200 << QByteArray("null") << "Odgovor uređaja nije JSON objekat";
        QTest::newRow("html") << 200 << QByteArray("<html>OK</html>") << "Odgovor uređaja nije JSON objekat";
        // An object without "message" does not pass for an accepted invoice when the HTTP status
        // is 500.
        QTest::newRow("object with 500") << 500 << QByteArray("{\"x\":1}") << "Fiskalizacija nije uspjela: ";
        QTest::newRow("over 1 MiB") << 200 << QByteArray("{\"x\":\"") + QByteArray(1100 * 1024, 'a') + "\"}"
                                    << "Fiskalizacija nije uspjela: Odgovor uređaja je veći od 1 MiB";
    }
    void invoiceAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        m_device->setInvoiceAnswer(status, body);
        // The whole path runs each time: PIN and status succeed as usual and the prepared answer
        // meets the invoice request.
        client().fiscalize(sale());
        QVERIFY2(errorIs(client().lastError(), error), qPrintable(client().lastError()));
        QCOMPARE(client().lastError().isEmpty(), error.isEmpty());
    }

    // The device's own refusal of a checked request, and the attention request.
    void deviceRefusalAndAttention()
    {
        m_device->setMode(SdcDevice::SecureElementLocked);
        // The error holds the device's whole answer, so the check looks for the message inside it.
        client().fiscalize(sale());
        QVERIFY2(client().lastError().contains(QStringLiteral("\"message\": \"Secure Element is locked\"")),
                 qPrintable(client().lastError()));
        m_device->setMode(SdcDevice::Normal);
        client().getAttention();
        QVERIFY(client().attentionConfirmed.isValid());
        // Without a trailing slash the path is glued onto the last segment.
        client().setUrl(m_device->url().chopped(1));
        // Clears the earlier error, so that the text checked at the end must come from this
        // attention request.
        client().setLastError(QString());
        client().getAttention();
        QCOMPARE(m_device->requests().last().path, QByteArray("/api/v3attention"));
        // The prefix is compared letter by letter with the client's text, so its spelling here has
        // to follow the client's.
        QVERIFY(client().lastError().startsWith(QStringLiteral("No atention ")));
    }

    // A sale completed through the POS engine with the device client as the fiscaliser:
    // accepted by the device it is fiscalised, though it carries no fiscal number of its
    // own; refused, the cashier is told the device's reason.
    void saleThroughEngine_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("refused");
        QTest::newRow("sqlite") << TestDatabase::SQLite << false;
        QTest::newRow("mariadb") << TestDatabase::MariaDB << false;
        QTest::newRow("sqlite, refused") << TestDatabase::SQLite << true;
    }
    void saleThroughEngine()
    {
        QFETCH(bool, refused);
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        // Set before the sale is completed, since the device is first contacted during
        // completeDocument().
        if (refused)
            m_device->setMode(SdcDevice::SecureElementLocked);
        PosCore core;
        // Connected before the sale is completed, as a spy records only signals emitted after it
        // is made.
        QSignalSpy failed(&core, &PosCore::fiscalReceiptFailed);
        Document document;
        document.init();
        document.setTypeId(1);
        document.setUserId(1);
        document.setSupplierId(EngineDatabase::kStoreId);
        document.documentItemModel->add(EngineDatabase::line(1, 2));
        document.documentItemModel->add(EngineDatabase::line(3, 1));
        document.documentPaymentModel->add(DocumentDatabase::payment(1, 17));
        QVERIFY(document.dbSave());
        // Completing returns true in the refused row as well: the sale stands, and the refusal is
        // reported by other means.
        QVERIFY(core.completeDocument(&document));
        const auto invoices = m_device->requests(QStringLiteral("invoices"));
        QCOMPARE(invoices.size(), 1);
        // The device client leaves the fiscal id at 0 whether the sale was accepted or refused, so
        // this value cannot tell the two apart.
        QCOMPARE(document.fiscalId(), 0);
        if (refused) {
            QVERIFY(client().lastError().contains(QStringLiteral("Secure Element is locked")));
            // A refusal shows in four places: the client's error, one signal, one message box with
            // the device's reason, and a critical log entry. The accepted rows check that none of
            // them appears.
            QCOMPARE(failed.count(), 1);
            QCOMPARE(m_boxes.size(), 1);
            QVERIFY2(m_boxes.first().contains(QStringLiteral("Secure Element is locked")), qPrintable(m_boxes.first()));
            QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("NIJE FISKALIZOVAN ")));
            return;
        }
        QVERIFY2(client().lastError().isEmpty(), qPrintable(client().lastError()));
        QCOMPARE(failed.count(), 0);
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join('\n')));
        QVERIFY(!m_log->contains(QtCriticalMsg, QStringLiteral("NIJE FISKALIZOVAN ")));
        QVERIFY2(m_device->problems.isEmpty(), qPrintable(m_device->problems.join('\n')));
        const QJsonArray items = bodyOf(invoices.first()).value("items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1).toObject().value("name").toString(), QStringLiteral("Usluga"));
        // Compared with the document after completion, not with a fixed text, because this test
        // sets no issue time itself.
        QCOMPARE(bodyOf(invoices.first()).value("dateAndTimeOfIssue").toString(),
                 document.issueDate().toString(Qt::ISODate));
    }

    // The fiscal day's deposit and withdrawal are no invoices: nothing reaches the device
    // and the engine counts them as done.
    void cashDocumentsSendNothing()
    {
        ENGINE_SQLITE();
        PosCore core;
        // The client is not named here: the engine finds it as the shared fiscaliser that init()
        // set up.
        core.startFiscalPeriod(25.5);
        QVERIFY2(client().lastError().isEmpty(), qPrintable(client().lastError()));
        core.stopFiscalPeriod(25.5);
        QVERIFY2(client().lastError().isEmpty(), qPrintable(client().lastError()));
        // Not a single request of any kind, so not even the PIN or the status is asked for on
        // account of a cash document.
        QVERIFY(m_device->requests().isEmpty());
        QVERIFY(!m_log->contains(QtCriticalMsg, QStringLiteral("Greska fiskalizacije")));
        // Both documents are nevertheless stored, so the silence toward the device does not come
        // from the engine skipping the work.
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT id FROM document WHERE type_id IN (9, 10)")).size(), 2);
    }
};

QTEST_MAIN(TestRSFiscalizer)
#include "tst_rsfiscalizer.moc"
