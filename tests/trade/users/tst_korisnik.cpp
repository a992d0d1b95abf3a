// The logged-in user value: its user statements (hashes computed here, on both drivers),
// logout, and the start and end of shifts.
#include "core/systemclock.h"
#include "logcapture.h"
#include "trade/users/korisnik.h"
#include "trade/users/shift.h"
#include "usersfixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

namespace {
const QString tajnaHash = QStringLiteral("98b347ae0606d2d1bc2c4e19fe3f3db3"); // MD5 of "tajna"

Korisnik loaded(int id)
{
    Korisnik k;
    k.load(id);
    return k;
}

QString storedHash(int id)
{
    return UsersFixture::scalar(QStringLiteral("SELECT password_hash FROM user WHERE id = %1").arg(id)).toString();
}

// Answers the delete confirmation with the button of that text.
Baza::DialogRunner answer(const QString &buttonText)
{
    return [buttonText](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return int(QDialog::Rejected);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == buttonText)
                button->click();
        }
        return box->result();
    };
}
} // namespace

class TestKorisnik : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SystemClock::reset(); }

    void insertSaveAndPasswordChange_data() { TestDatabase::addDriverRows(); }
    void insertSaveAndPasswordChange()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db);
        LogCapture log;
        log.setQuiet(true);

        Korisnik k;
        k.username = QStringLiteral("ana");
        k.password = QStringLiteral("tajna");
        k.visible = true;
        k.prava = 6;
        k.insert();
        QVERIFY(k.id > 0);
        // Routine facts stay out of the cashier's window of critical lines.
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Novi korisnik: ")));
        QVERIFY(log.texts(QtCriticalMsg).isEmpty());
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT username, password_hash, visible, active, flags FROM user")),
                 (QList<QVariantList>{{QStringLiteral("ana"), tajnaHash, 1, 0, 6}}));
        // Only the hash is ever bound, so no statement or log line carries the password.
        for (const LogCapture::Entry &entry : log.entries())
            QVERIFY2(!entry.text.contains(QStringLiteral("tajna")), qPrintable(entry.text));

        // A save without a typed password writes the stored hash back.
        Korisnik edited = loaded(k.id);
        QCOMPARE(edited.password, tajnaHash);
        edited.username = QStringLiteral("ana2");
        edited.save();
        QCOMPARE(storedHash(k.id), tajnaHash);
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT username FROM user")).toString(), QStringLiteral("ana2"));

        edited.password = QStringLiteral("čćđšž");
        edited.save();
        QCOMPARE(storedHash(k.id), QStringLiteral("91704169f038d168a451fef3bb816339"));
        QCOMPARE(edited.password, edited.passwordHash);

        // The password change, with the wrong and the right current password and with the
        // same password again (MySQL reports no changed row for that).
        Korisnik self = loaded(k.id);
        self.oldPassword = QStringLiteral("pogresna");
        self.password = QStringLiteral("nova");
        QVERIFY(!self.promjenaLozinke());
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Pogrešna stara lozinka ")));
        QCOMPARE(storedHash(k.id), QStringLiteral("91704169f038d168a451fef3bb816339"));

        self.oldPassword = QStringLiteral("čćđšž");
        QVERIFY(self.promjenaLozinke());
        QCOMPARE(storedHash(k.id), User::hashPassword(QStringLiteral("nova")));
        self.oldPassword = QStringLiteral("nova");
        QVERIFY(self.promjenaLozinke());
        QCOMPARE(log.count(QtInfoMsg, QStringLiteral("Promijenjena lozinka za korisnika: ")), 2);
        QVERIFY(log.texts(QtCriticalMsg).isEmpty());
    }

    // Rights with bit 31 set read back sign-extended and are written back unchanged.
    void highRightsBitSurvivesARoundTrip_data() { TestDatabase::addDriverRows(); }
    void highRightsBitSurvivesARoundTrip()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db);
        LogCapture log;
        log.setQuiet(true);
        const int id = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"), qint32(0x80000001));

        Korisnik k = loaded(id);
        QCOMPARE(k.prava, Q_UINT64_C(0xFFFFFFFF80000001));
        k.save();
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT flags FROM user")).toLongLong(), qlonglong(qint32(0x80000001)));
    }

    void removeAsksFirst()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        LogCapture log;
        log.setQuiet(true);
        Korisnik k = loaded(UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna")));

        Baza::setDialogRunner(answer(QStringLiteral("odustani")));
        k.remove();
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), 1);

        Baza::setDialogRunner(answer(QStringLiteral("obriši")));
        k.remove();
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), 0);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Obrisan korisnik: ")));
        QVERIFY(log.texts(QtCriticalMsg).isEmpty());
        QCOMPARE(k.id, 1); // the value itself is not cleared
    }

    void loadOfAMissingUserLeavesTheValue()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        LogCapture log;
        log.setQuiet(true);
        Korisnik k;
        k.username = QStringLiteral("neko");

        k.load(42);

        QCOMPARE(k.id, 0);
        QCOMPARE(k.username, QStringLiteral("neko"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nije pronadjen korisnik id = ")));
    }

    void logout_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("logged");
        QTest::newRow("logged in") << 5 << true;
        QTest::newRow("nobody") << 0 << false;
    }
    void logout()
    {
        QFETCH(int, id);
        QFETCH(bool, logged);
        LogCapture log;
        log.setQuiet(true);
        Korisnik k;
        k.id = id;
        k.username = QStringLiteral("ana");
        k.name = QStringLiteral("Ana");
        k.password = QStringLiteral("tajna");
        k.passwordHash = tajnaHash;
        k.prava = 3;

        k.Odjavi();

        QCOMPARE(log.contains(QtInfoMsg, QStringLiteral("Odjavljen korisnik: ")), logged);
        QCOMPARE(k.id, 0);
        QVERIFY(k.username.isEmpty() && k.name.isEmpty() && k.password.isEmpty());
        QCOMPARE(k.prava, quint64(0));
        QVERIFY(k.active);
        QVERIFY(!k.visible);
        QCOMPARE(k.passwordHash, tajnaHash);
    }

    // Every open shift of every user ends, then one new shift starts; twice in a row
    // leaves one open shift, the second.
    void startShiftEndsTheOpenOnes_data() { TestDatabase::addDriverRows(); }
    void startShiftEndsTheOpenOnes()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db);
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int bora = UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("tajna"));
        UsersFixture::addShift(ana);
        UsersFixture::addShift(bora);
        UsersFixture::exec(QStringLiteral("UPDATE shift SET remote_version = 3"));
        SystemClock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(14, 0)));
        Shift *current = Shift::instance();
        LogCapture log;
        log.setQuiet(true);

        Korisnik k = loaded(bora);
        k.startShift();
        QCOMPARE(log.count(QtInfoMsg, QStringLiteral(" završio smjenu")), 2);
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("\"ana\"  završio smjenu")));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral(" preuzeo smjenu")));
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT user_id, `end` IS NULL, remote_version IS NULL FROM shift ORDER BY id")),
                 (QList<QVariantList>{{ana, 0, 1}, {bora, 0, 1}, {bora, 1, 1}}));
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT `end` FROM shift WHERE id = 1")).toDateTime(),
                 QDateTime(QDate(2026, 3, 2), QTime(14, 0)));

        k.Smjena();
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift WHERE `end` IS NULL")).toInt(), 1);
        const int newest = UsersFixture::scalar(QStringLiteral("SELECT MAX(id) FROM shift")).toInt();
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT id FROM shift WHERE `end` IS NULL")).toInt(), newest);
        QCOMPARE(Shift::instance(), current);
        QCOMPARE(current->id(), newest);

        Korisnik resumed;
        resumed.loadFromShift();
        QCOMPARE(resumed.id, bora);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral(" nastavio smjenu")));
    }

    void endShiftWithNoOpenShiftDoesNothing()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addShift(UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna")), true);
        const QList<QVariantList> before = UsersFixture::rows(QStringLiteral("SELECT * FROM shift"));
        LogCapture log;
        log.setQuiet(true);

        Korisnik().endShift();

        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT * FROM shift")), before);
        QVERIFY(!log.contains(QtInfoMsg, QStringLiteral("završio smjenu")));
        QVERIFY(!log.contains(QtCriticalMsg, QStringLiteral("Greška")));
    }
};

QTEST_MAIN(TestKorisnik)
#include "tst_korisnik.moc"
