// The partner edit dialog: showing a subject, writing the widgets back by the column
// rules, the optional contact fields, and the company-register lookup by tax number.
#include "logcapture.h"
#include "partnersfixture.h"
#include "trade/partners/subjecteditform.h"
#include "web/publicsubjectregisterclient.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

namespace {
// A register that answers when the test says so.
class FakeRegister : public PublicSubjectRegisterClient
{
public:
    explicit FakeRegister(const QString &name)
    {
        setObjectName(name);
    }
    void answer(const QVariantMap &result) { completeSearch(result); }
    QStringList asked;

protected:
    void getSubjectInfo(QString number) override { asked << number; }
};

struct Form
{
    SubjectEditForm dialog;
    QLineEdit *edit(const char *name) { return dialog.findChild<QLineEdit *>(QLatin1String(name)); }
    QPlainTextEdit *text(const char *name) { return dialog.findChild<QPlainTextEdit *>(QLatin1String(name)); }
    QRadioButton *radio(const char *name) { return dialog.findChild<QRadioButton *>(QLatin1String(name)); }
    QToolButton *button(const char *name) { return dialog.findChild<QToolButton *>(QLatin1String(name)); }
    QAction *search() { return edit("code")->actions().value(0); }
};

Subject storedSubject()
{
    Subject subject;
    for (const auto &field : QList<QPair<QString, QVariant>> { { "id", 4 }, { "name", "Kupac" }, { "code", "02000001" },
                                                               { "vat", "30/31" }, { "type_id", 1 }, { "type", "partner" },
                                                               { "status", "aktivan" }, { "address", "Njegoseva 1" } })
        subject.insert(field.first, field.second);
    return subject;
}
} // namespace

class TestSubjectEditForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void showsTheSubject()
    {
        Form form;
        QCOMPARE(form.dialog.objectName(), QStringLiteral("SubjectEditForm"));
        QVERIFY(form.dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(form.edit("id")->isReadOnly());
        QVERIFY(form.edit("phone")->isHidden());
        QVERIFY(!form.edit("type")->isHidden());
        Subject subject = storedSubject();
        form.dialog.setSubject(&subject);
        QCOMPARE(form.edit("id")->text(), QStringLiteral("4"));
        QCOMPARE(form.edit("name")->text(), QStringLiteral("Kupac"));
        QCOMPARE(form.edit("code")->text(), QStringLiteral("02000001"));
        QCOMPARE(form.edit("vat")->text(), QStringLiteral("30/31"));
        QCOMPARE(form.edit("type")->text(), QStringLiteral("partner"));
        QCOMPARE(form.edit("status")->text(), QStringLiteral("aktivan"));
        QCOMPARE(form.text("address")->toPlainText(), QStringLiteral("Njegoseva 1"));
        QVERIFY(form.radio("typeId1")->isChecked());

        // A new subject has no type: a natural person.
        Subject created;
        form.dialog.setSubject(&created);
        QVERIFY(form.radio("typeId2")->isChecked());
        QVERIFY(form.edit("name")->text().isEmpty());

        form.edit("name")->setText(QStringLiteral("x"));
        form.dialog.setSubject(nullptr);
        QVERIFY(form.radio("typeId1")->isChecked());
        QVERIFY(form.edit("name")->text().isEmpty());
        QVERIFY(form.text("address")->toPlainText().isEmpty());
    }

    // Empty fields leave no column behind, so a new row takes the table's defaults.
    void emptyFieldsTakeTheDefaults_data() { TestDatabase::addDriverRows(); }
    void emptyFieldsTakeTheDefaults()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        PartnersFixture on(db);
        QVERIFY(on.ready);
        Form form;
        form.dialog.showSyncFields();
        QVERIFY(!form.edit("phone")->isHidden());
        QVERIFY(form.edit("type")->isHidden() && form.edit("status")->isHidden());
        Subject created;
        form.dialog.setSubject(&created);
        QTest::mouseClick(form.button("accept"), Qt::LeftButton);

        QCOMPARE(form.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(created.keys(), (QStringList { "contact", "email", "name", "note", "phone", "type_id" }));
        QCOMPARE(created.value(QStringLiteral("name")), QVariant(QString()));
        QCOMPARE(created.value(QStringLiteral("contact")), QVariant(QString()));
        QCOMPARE(created.typeId(), 2);
        QVERIFY(created.dbSave());
        QCOMPARE(PartnersFixture::rows(QStringLiteral("SELECT name, status, code, type_id FROM subject")),
                 (QList<QVariantList> { { "", "aktivan", QVariant(), 2 } }));
    }

    void writesTheFields()
    {
        Form form;
        Subject subject = storedSubject();
        form.dialog.setSubject(&subject);
        form.edit("name")->setText(QStringLiteral("Kupac d.o.o."));
        form.edit("vat")->clear();
        form.edit("status")->clear();
        form.radio("typeId2")->setChecked(true);
        form.text("address")->setPlainText(QStringLiteral("Bulevar 2"));
        form.edit("phone")->setText(QStringLiteral("067"));
        form.dialog.on_accept_clicked();

        QCOMPARE(subject.name(), QStringLiteral("Kupac d.o.o."));
        QCOMPARE(subject.typeId(), 2);
        QCOMPARE(subject.address(), QStringLiteral("Bulevar 2"));
        QCOMPARE(subject.code(), QStringLiteral("02000001"));
        QVERIFY(!subject.contains(QStringLiteral("vat")));
        QVERIFY(!subject.contains(QStringLiteral("status")));
        // The contact fields were not shown: none is written.
        for (const char *key : { "phone", "email", "contact", "note" })
            QVERIFY(!subject.contains(QLatin1String(key)));
    }

    void leavingWithoutAcceptingChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("close") << "close";
    }
    void leavingWithoutAcceptingChangesNothing()
    {
        QFETCH(QString, how);
        Form form;
        Subject subject = storedSubject();
        const QJsonObject before = subject.toJsonObject();
        form.dialog.setSubject(&subject);
        form.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form.dialog));
        form.edit("name")->setText(QStringLiteral("Drugi"));
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(form.button("cancel"), Qt::LeftButton);
        else if (how == QLatin1String("Esc"))
            QTest::keyClick(form.edit("name"), Qt::Key_Escape);
        else
            form.dialog.close();
        QCOMPARE(form.dialog.result(), int(QDialog::Rejected));
        QVERIFY(form.dialog.isHidden());
        QCOMPARE(subject.toJsonObject(), before);
    }

    void returnAccepts()
    {
        Form form;
        Subject subject;
        form.dialog.setSubject(&subject);
        form.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&form.dialog));
        form.edit("name")->setFocus();
        QTest::keyClicks(form.edit("name"), QStringLiteral("Novi"));
        // The shortcut presses the button as a short animated click.
        QTest::keyClick(form.edit("name"), Qt::Key_Return);
        QTRY_COMPARE(form.dialog.result(), int(QDialog::Accepted));
        QCOMPARE(subject.name(), QStringLiteral("Novi"));
    }

    void noRegisterNoSearch()
    {
        QVERIFY(PublicSubjectRegisterClient::clients.isEmpty());
        LogCapture log;
        Form form;
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"SubjectEditForm\" Pronadjeno klijenata  0")));
        QVERIFY(!form.search());
    }

    void registerLookupFillsNameAndAddress_data()
    {
        QTest::addColumn<QVariantMap>("result");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("logged");
        QTest::newRow("found") << QVariantMap { { "name", "Firma" }, { "address", "Trg 1" }, { "city", "Bar" } }
                               << "Firma" << "Trg 1" << "\"Crna Gora\" Pronađen subjekat \"Firma\"";
        QTest::newRow("no address") << QVariantMap { { "name", "Firma" } } << "Firma" << "" << "Pronađen subjekat";
        QTest::newRow("no name") << QVariantMap { { "address", "Trg 1" } } << "" << "Trg 1" << "Pronađen subjekat";
        QTest::newRow("not found") << QVariantMap() << "Kupac" << "Njegoseva 1"
                                   << "\"Crna Gora\" Nije pronađen subjekat sa traženim PIB-om";
    }
    void registerLookupFillsNameAndAddress()
    {
        QFETCH(QVariantMap, result);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, logged);
        FakeRegister montenegro(QStringLiteral("Crna Gora"));
        FakeRegister serbia(QStringLiteral("Srbija"));
        Form form;
        Subject subject = storedSubject();
        form.dialog.showSyncFields();
        form.dialog.setSubject(&subject);
        form.edit("phone")->setText(QStringLiteral("067"));
        form.radio("typeId2")->setChecked(true);

        QAction *search = form.search();
        QVERIFY(search);
        QCOMPARE(search->toolTip(), QStringLiteral("Pretraga javnog registra"));
        const QList<QAction *> entries = search->menu()->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Crna Gora"));
        QCOMPARE(entries.at(1)->text(), QStringLiteral("Srbija"));

        // Untrimmed, as typed.
        form.edit("code")->setText(QStringLiteral(" 02000001"));
        entries.at(0)->trigger();
        QCOMPARE(montenegro.asked, QStringList { " 02000001" });
        QVERIFY(serbia.asked.isEmpty());
        QCOMPARE(PublicSubjectRegisterClient::activeClient, &montenegro);

        LogCapture log;
        montenegro.answer(result);
        QVERIFY(log.contains(result.isEmpty() ? QtCriticalMsg : QtInfoMsg, logged));
        QCOMPARE(form.edit("name")->text(), name);
        QCOMPARE(form.text("address")->toPlainText(), address);
        QCOMPARE(form.edit("code")->text(), QStringLiteral(" 02000001"));
        QCOMPARE(form.edit("vat")->text(), QStringLiteral("30/31"));
        QCOMPARE(form.edit("phone")->text(), QStringLiteral("067"));
        QVERIFY(form.radio("typeId2")->isChecked());
        QVERIFY(!PublicSubjectRegisterClient::activeClient);
    }

    void registerRefusesEmptyAndConcurrentLookups()
    {
        FakeRegister montenegro(QStringLiteral("Crna Gora"));
        FakeRegister serbia(QStringLiteral("Srbija"));
        Form form;
        QAction *search = form.search();
        const qint64 icon = search->icon().cacheKey();
        LogCapture log;
        search->menu()->actions().at(0)->trigger();
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"Crna Gora\" Niste unijeli pib/jmbg za online pretragu")));
        QVERIFY(montenegro.asked.isEmpty());
        QCOMPARE(search->icon().cacheKey(), icon);

        form.edit("code")->setText(QStringLiteral("1"));
        search->menu()->actions().at(0)->trigger();
        search->menu()->actions().at(1)->trigger();
        QVERIFY(log.contains(QtCriticalMsg,
                             QStringLiteral("\"Srbija\"  Postoji aktivna pretraga, sacekajte rezultat  \"Crna Gora\"")));
        QVERIFY(serbia.asked.isEmpty());
    }

    // A client that goes away leaves neither the list nor the running lookup.
    void aDestroyedRegisterIsForgotten()
    {
        auto *gone = new FakeRegister(QStringLiteral("Privremeni"));
        gone->search(QStringLiteral("1"));
        QCOMPARE(PublicSubjectRegisterClient::activeClient, gone);
        delete gone;
        QVERIFY(PublicSubjectRegisterClient::clients.isEmpty());
        QVERIFY(!PublicSubjectRegisterClient::activeClient);
        Form form;
        QVERIFY(!form.search());
    }
};

QTEST_MAIN(TestSubjectEditForm)
#include "tst_subjecteditform.moc"
