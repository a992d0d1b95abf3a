// The issuer code: issue-time and amount texts, the issuer-code line, local and server
// signing, the verification link, and the calculator dialog.
#include "core/systemclock.h"
#include "db/fiscal.h"
#include "fiscal/efi/corvalenfiscalizer.h"
#include "fiscal/efi/eficlient.h"
#include "fiscal/efi/fiscalsignatureform.h"
#include "gui/modaldialog.h"
#include "logcapture.h"
#include "net/sync.h"
#include "registered.h"
#include "sim/httptestserver.h"
#include "switchablecipher.h"
#include "testcertificate.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <ctime>

namespace {
const QString kIssuerCodeTin = QStringLiteral("02345678");
// Everything after the TIN in the sample line. It begins with the separator, so kIssuerCodeTin +
// kSampleTail makes a whole line of seven fields: TIN, time, number, store, device, software and
// amount. It has to stay in step with sampleRecord(), which supplies the same values as a record.
const QString kSampleTail = QStringLiteral("|2019-06-12T17:05:43+02:00|9952|bb123bb123|cc123cc123|ss123ss123|99.01");

// Builds the record whose line is kIssuerCodeTin + kSampleTail. The caller owns the result; both
// users hand it to a unique_ptr at once and then alter fields for their case.
Fiscal *sampleRecord()
{
    auto *f = new Fiscal;
    f->setCompany(kIssuerCodeTin);
    // The offset is given outright, 2 * 3600 s = +02:00, so this time prints the same whatever
    // zone the process runs in.
    f->setIssueDate(QDateTime(QDate(2019, 6, 12), QTime(17, 5, 43), Qt::OffsetFromUTC, 2 * 3600));
    // Four parts between slashes, of which the line carries just the second, 9952.
    f->setNumber(QStringLiteral("bb123bb123/9952/2019/cc123cc123"));
    f->setStore(QStringLiteral("bb123bb123"));
    f->setDevice(QStringLiteral("cc123cc123"));
    f->setSoftware(QStringLiteral("ss123ss123"));
    f->setAmount(99.01);
    return f;
}
} // namespace

// The tests climb from the time text to the whole line, then to its signature, the link and the
// dialog built on them. One cipher, made in initTestCase(), decides where signing happens:
// switched on, signMessage() signs locally; switched off, it asks the server at the address held
// by Sync. A test that needs local signing or a fixed clock sets that itself, and cleanup() undoes
// both so that neither leaks into the next test.
class TestIssuerCode : public QObject
{
    Q_OBJECT

    SwitchableCipher *m_cipher = nullptr;

private slots:
    void initTestCase()
    {
        // Montenegro's zone, whatever the machine's.
        qputenv("TZ", "Europe/Podgorica");
        // Makes the C library read TZ again; without it a zone loaded earlier could stay in force
        // and the +01:00 and +02:00 expectations below would depend on the machine.
        tzset();
        // Creating the object is enough to make it the shared Cipher, which the next line
        // confirms. The tests then steer signing through this pointer.
        m_cipher = new SwitchableCipher;
        QCOMPARE(Cipher::instance(), m_cipher);
    }
    // Runs after every data row, also after a failed one, so a check that returns early cannot
    // leave the cipher on or the clock fixed.
    void cleanup()
    {
        m_cipher->setOn(false);
        SystemClock::reset();
    }

    void issueTimeText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // Milliseconds are cut off, not rounded: 10:00:05.999 prints as 10:00:05. July falls in
        // summer time, hence +02:00, while the January row gives +01:00.
        QTest::newRow("summer local") << QDateTime(QDate(2024, 7, 1), QTime(10, 0, 5, 999))
                                      << "2024-07-01T10:00:05+02:00";
        QTest::newRow("winter local") << QDateTime(QDate(2024, 1, 15), QTime(23, 59, 59))
                                      << "2024-01-15T23:59:59+01:00";
        QTest::newRow("utc") << QDateTime(QDate(2024, 1, 15), QTime(8, 0), Qt::UTC) << "2024-01-15T08:00:00Z";
        // A time with its own offset keeps it and is not converted to local time: -(5 * 3600 + 30
        // * 60) = -19800 s prints as -05:30.
        QTest::newRow("own negative offset")
            << QDateTime(QDate(2024, 1, 15), QTime(8, 0), Qt::OffsetFromUTC, -(5 * 3600 + 30 * 60))
            << "2024-01-15T08:00:00-05:30";
        // An invalid time gives empty text; the "invalid date" row of issuerCodeLine relies on the
        // same rule.
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void issueTimeText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        CorvalenFiscalizer fiscalizer;
        QCOMPARE(fiscalizer.dtString(time), text);
    }

    void issuerCodeLine_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("validDate");
        QTest::addColumn<QString>("line");
        QTest::newRow("sample") << "bb123bb123/9952/2019/cc123cc123" << 99.01 << true << kIssuerCodeTin + kSampleTail;
        // With no slash to split at, the whole number is used, so "9952" gives the same line as
        // the full four-part form.
        QTest::newRow("number without slash") << "9952" << 99.01 << true << kIssuerCodeTin + kSampleTail;
        // An empty second part is kept as an empty field: "x//2019/y" splits into x, nothing, 2019
        // and y, which leaves two separators side by side in the line.
        QTest::newRow("empty second part")
            << "x//2019/y" << 99.01 << true
            << kIssuerCodeTin + "|2019-06-12T17:05:43+02:00||bb123bb123|cc123cc123|ss123ss123|99.01";
        // Amounts have two decimals and keep their sign, so -5.0 becomes -5.00.
        QTest::newRow("negative amount") << "9952" << -5.0 << true
                                         << kIssuerCodeTin
                + "|2019-06-12T17:05:43+02:00|9952|bb123bb123|cc123cc123|ss123ss123|-5.00";
        // A missing time does not stop the line; its field is just left empty. That differs from
        // the fields in missingFieldGivesEmptyLineAndWarning, which refuse the line altogether.
        QTest::newRow("invalid date") << "9952" << 99.01 << false
                                      << kIssuerCodeTin + "||9952|bb123bb123|cc123cc123|ss123ss123|99.01";
    }
    void issuerCodeLine()
    {
        QFETCH(QString, number);
        QFETCH(double, amount);
        QFETCH(bool, validDate);
        QFETCH(QString, line);
        CorvalenFiscalizer fiscalizer;
        std::unique_ptr<Fiscal> f(sampleRecord());
        f->setNumber(number);
        f->setAmount(amount);
        if (!validDate)
            f->setIssueDate(QDateTime());
        QCOMPARE(fiscalizer.signatureLine(f.get()), line);
    }

    void missingFieldGivesEmptyLineAndWarning_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("warning");
        QTest::newRow("tin") << "company"
                             << "Nedostaje PIB za kreiranje potpisa";
        QTest::newRow("number") << "number"
                                << "Nedostaje broj računa za kreiranje potpisa";
        // Store, device and software share one warning text, so the message alone does not tell
        // which of the three is missing.
        QTest::newRow("store") << "store"
                               << "Nedostaje fiskalni kod radnje za kreiranje potpisa";
        QTest::newRow("device") << "device"
                                << "Nedostaje fiskalni kod radnje za kreiranje potpisa";
        QTest::newRow("software") << "software"
                                  << "Nedostaje fiskalni kod radnje za kreiranje potpisa";
    }
    void missingFieldGivesEmptyLineAndWarning()
    {
        QFETCH(QString, column);
        QFETCH(QString, warning);
        CorvalenFiscalizer fiscalizer;
        fiscalizer.setObjectName(QStringLiteral("efi"));
        std::unique_ptr<Fiscal> f(sampleRecord());
        // The value is blanked through its column name, which lets one test body serve every row;
        // the names in the data must match the record's columns.
        f->insert(column, QString());
        LogCapture log;
        log.setQuiet(true);
        QCOMPARE(fiscalizer.signatureLine(f.get()), QString());
        // Exactly one warning is expected: the first missing field ends the work with an empty
        // line instead of a partly filled one.
        QCOMPARE(log.count(QtWarningMsg, warning), 1);
    }

    // Signs one line through both classes. EFIClient returns the raw signature, which the test
    // certificate can verify; CorvalenFiscalizer returns the MD5 of that signature in hex. The
    // comparison holds because signing the same line twice yields the same bytes.
    void localIssuerCodeVerifiesApartFromOurCode()
    {
        m_cipher->setOn(true);
        CorvalenFiscalizer fiscalizer;
        EFIClient client; // its signMessage gives the raw signature
        const QByteArray line = (kIssuerCodeTin + kSampleTail).toUtf8();
        const QByteArray signature = client.signMessage(line);
        QVERIFY(TestCertificate::instance().verifies(line, signature));
        const QByteArray iic = fiscalizer.signMessage(line);
        QCOMPARE(iic, QCryptographicHash::hash(signature, QCryptographicHash::Md5).toHex());
        // MD5 has 16 bytes, so its hex form has 32 digits, and toHex() writes them in lower case.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(iic)).hasMatch());
    }

    void verificationLinkKeysInOrder()
    {
        CorvalenFiscalizer fiscalizer;
        fiscalizer.setVerifyUrl(QStringLiteral("https://verify.test/ic#verify"));
        fiscalizer.setCompany(kIssuerCodeTin);
        fiscalizer.setStore(QStringLiteral("bb123bb123"));
        fiscalizer.setDevice(QStringLiteral("cc123cc123"));
        fiscalizer.setSoftware(QStringLiteral("ss123ss123"));
        // Local time without an offset of its own; the +02:00 in the link comes from the zone set
        // in initTestCase().
        const QDateTime issued(QDate(2019, 6, 12), QTime(17, 5, 43));
        // The query is appended after the address's "#verify" part, and the plus sign and colons
        // of the time stay unescaped. The comparison is on the whole text, so a change in the
        // order of keys fails too.
        QCOMPARE(fiscalizer.verificationLink(QStringLiteral("abc"), issued, 9952, 99.01),
                 QStringLiteral("https://verify.test/ic#verify?iic=abc&tin=02345678&crtd=2019-06-12T17:05:43+02:00"
                                "&ord=9952&bu=bb123bb123&cr=cc123cc123&sw=ss123ss123&prc=99.01"));
    }

    // Without a valid signer the server signs; its reply may be empty or of a wrong type.
    void serverSigning_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("signature") << QByteArray(R"({"signature":"0123456789abcdef0123456789abcdef"})")
                                   << QByteArray("0123456789abcdef0123456789abcdef");
        QTest::newRow("empty reply") << QByteArray("{}") << QByteArray();
        // A number where text is expected counts as no signature, the same as a missing member:
        // the code comes back empty.
        QTest::newRow("not a string") << QByteArray(R"({"signature":12})") << QByteArray();
    }
    void serverSigning()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, code);
        HttpTestServer server;
        QVERIFY(server.listen());
        server.setReply(200, reply, "Content-Type: application/json\r\n");
        // The address belongs to the shared Sync object and not to the fiscaliser, so it has to be
        // set before signMessage() sends its command.
        Sync::instance()->setUrl(server.url(QStringLiteral("/sync")));
        CorvalenFiscalizer fiscalizer;
        LogCapture log;
        log.setQuiet(true);
        QCOMPARE(fiscalizer.signMessage("linija"), code);
        // One request even for the unusable replies: an empty or mistyped signature is not asked
        // for again.
        QCOMPARE(server.requests().size(), 1);
        const QJsonObject sent = QJsonDocument::fromJson(server.requests().first().body).object();
        QCOMPARE(sent.value(QStringLiteral("command")).toString(), QStringLiteral("signature"));
        QCOMPARE(sent.value(QStringLiteral("message")).toString(), QStringLiteral("linija"));
    }

    void calculatorBindsToExactlyOneFiscalizer()
    {
        {
            // The inner block destroys this form before any fiscaliser is registered. With none to
            // bind to, the form still opens, but its calculate button is disabled.
            FiscalSignatureForm unbound;
            QVERIFY(!unbound.fiscalizer());
            QVERIFY(!unbound.findChild<QToolButton *>(QStringLiteral("calculate"))->isEnabled());
        }
        CorvalenFiscalizer first;
        Object::addMetaObject(&CorvalenFiscalizer::staticMetaObject);
        Registered one(QStringLiteral("/efi"), &first);
        // Set before the form is built, because the field is expected to be filled as soon as the
        // constructor returns.
        first.setCompany(kIssuerCodeTin);
        FiscalSignatureForm form;
        QCOMPARE(form.fiscalizer(), &first);
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("company"))->text(), kIssuerCodeTin);
        // EFIClient derives from CorvalenFiscalizer, so it counts as a second candidate. The new
        // form does not pick one of the two: it stays unbound and its company field empty.
        EFIClient second;
        Registered two(QStringLiteral("/efi2"), &second);
        FiscalSignatureForm both;
        QVERIFY(!both.fiscalizer());
        QCOMPARE(both.findChild<QLineEdit *>(QStringLiteral("company"))->text(), QString());
    }

    void fiscaliserOpensTheCalculatorModally()
    {
        CorvalenFiscalizer fiscalizer;
        fiscalizer.setCompany(kIssuerCodeTin);
        Registered registered(QStringLiteral("/efi"), &fiscalizer);
        QString shown;
        // The runner stands in for showing the dialog: it reads the field while the dialog exists
        // and returns at once, so the test does not wait for a user.
        ModalDialog::setRunner([&](QDialog *dialog) {
            if (auto *form = qobject_cast<FiscalSignatureForm *>(dialog))
                shown = form->findChild<QLineEdit *>(QStringLiteral("company"))->text();
            return int(QDialog::Rejected);
        });
        fiscalizer.verifySignatureForm();
        // The runner holds a reference to the local variable shown. It is removed before the
        // comparison, because a failing QCOMPARE returns from the function and would leave that
        // reference dangling.
        ModalDialog::setRunner({});
        QCOMPARE(shown, kIssuerCodeTin);
    }

    void calculatorSignsBothTabs()
    {
        m_cipher->setOn(true);
        EFIClient client; // the raw-signature slot of this class must not be the one used
        client.setCompany(kIssuerCodeTin);
        client.setStore(QStringLiteral("bb123bb123"));
        client.setDevice(QStringLiteral("cc123cc123"));
        client.setSoftware(QStringLiteral("ss123ss123"));
        Registered registered(QStringLiteral("/efi"), &client);
        // The untouched form takes the current time, so the clock is fixed; 09:30 on 1 July is
        // local and prints with +02:00.
        SystemClock::setFixed(QDateTime(QDate(2024, 7, 1), QTime(9, 30, 0)));
        FiscalSignatureForm form;
        QCOMPARE(form.fiscalizer(), &client);
        auto *calculate = form.findChild<QToolButton *>(QStringLiteral("calculate"));
        auto *signature = form.findChild<QLineEdit *>(QStringLiteral("signature"));
        LogCapture log;
        log.setQuiet(true);

        // What an untouched form signs: the fiscaliser's own codes, the present time, number 0 and
        // amount 0.00.
        const QString bound = kIssuerCodeTin + "|2024-07-01T09:30:00+02:00|0|bb123bb123|cc123cc123|ss123ss123|0.00";
        calculate->click();
        // The qualified call bypasses EFIClient's override, so the expected value is the 32-digit
        // code and not the raw signature.
        QCOMPARE(signature->text(), QString::fromLatin1(client.CorvalenFiscalizer::signMessage(bound.toUtf8())));
        QVERIFY(log.contains(QtInfoMsg, bound));

        // Number, time and amount now come from the form and the rest from the client, which
        // together give the sample line.
        form.findChild<QLineEdit *>(QStringLiteral("number"))
            ->setText(QStringLiteral("bb123bb123/9952/2019/cc123cc123"));
        form.findChild<QLineEdit *>(QStringLiteral("issue_date"))->setText(QStringLiteral("2019-06-12T17:05:43+02:00"));
        form.findChild<QLineEdit *>(QStringLiteral("amount"))->setText(QStringLiteral("99.01"));
        calculate->click();
        QCOMPARE(signature->text(),
                 QString::fromLatin1(client.CorvalenFiscalizer::signMessage((kIssuerCodeTin + kSampleTail).toUtf8())));

        // Bad input is shown, never a crash: unparsable time and amount.
        form.findChild<QLineEdit *>(QStringLiteral("issue_date"))->setText(QStringLiteral("juce"));
        form.findChild<QLineEdit *>(QStringLiteral("amount"))->setText(QStringLiteral("abc"));
        calculate->click();
        // Just the length is checked here: a code is still produced from the bad input, whatever
        // line it stands for.
        QCOMPARE(signature->text().size(), 32);

        form.findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
        // The second tab signs its text exactly as typed. The trailing newline makes that visible:
        // were it trimmed, the code would equal that of the sample line, which the last check
        // rules out.
        const QString typed = kIssuerCodeTin + kSampleTail + QLatin1Char('\n');
        form.findChild<QPlainTextEdit *>(QStringLiteral("text"))->setPlainText(typed);
        calculate->click();
        QCOMPARE(signature->text(), QString::fromLatin1(client.CorvalenFiscalizer::signMessage(typed.toUtf8())));
        QVERIFY(signature->text()
                != QString::fromLatin1(client.CorvalenFiscalizer::signMessage((kIssuerCodeTin + kSampleTail).toUtf8())));
    }
};

QTEST_MAIN(TestIssuerCode)
#include "tst_issuercode.moc"
