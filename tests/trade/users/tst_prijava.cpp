// The login dialog driven as a cashier drives it: pick or type a name, type the password,
// press "Prijavi", read the message.
#include "logcapture.h"
#include "trade/users/prijava.h"
#include "trade/users/shift.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"
#include "usersfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {
// Key presses carrying any letter, also those QTest::keyClicks cannot name.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

struct Screen
{
    Prijava dialog;
    QLineEdit *name = dialog.findChild<QLineEdit *>(QStringLiteral("Korisnik"));
    QLineEdit *password = dialog.findChild<QLineEdit *>(QStringLiteral("Lozinka"));
    QPushButton *login = dialog.findChild<QPushButton *>(QStringLiteral("Prijavi"));
    QLabel *error = dialog.findChild<QLabel *>(QStringLiteral("error"));
    QTableView *list = dialog.findChild<QTableView *>(QStringLiteral("TVidljivi"));

    Screen() { dialog.show(); }

    void type(const QString &username, const QString &typed)
    {
        if (name->isEnabled()) {
            name->clear();
            typeText(name, username);
        }
        password->clear();
        typeText(password, typed);
    }
    QStringList listed() const
    {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            names << list->model()->index(row, 0).data().toString();
        return names;
    }
};
} // namespace

class TestPrijava : public QObject
{
    Q_OBJECT

private slots:
    void logsInWithTheRightPassword_data() { TestDatabase::addDriverRows(); }
    void logsInWithTheRightPassword()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db);
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("čćđšž"), 6);
        LogCapture log;
        log.setQuiet(true);
        Screen screen;

        screen.type(QStringLiteral("ana"), QStringLiteral("čćđšž"));
        QTest::keyClick(screen.password, Qt::Key_Return);

        QVERIFY(screen.dialog.prijavljen);
        QVERIFY(!screen.dialog.isVisible());
        QCOMPARE(screen.dialog.korisnik.id, ana);
        QCOMPARE(screen.dialog.korisnik.username, QStringLiteral("ana"));
        QCOMPARE(screen.dialog.korisnik.prava, quint64(6));
        QCOMPARE(screen.dialog.korisnik.passwordHash, QStringLiteral("91704169f038d168a451fef3bb816339"));
        QVERIFY(screen.dialog.korisnik.name.isEmpty());
        QVERIFY(screen.error->text().isEmpty());
        QVERIFY(User::one);
        QCOMPARE(User::one->id(), ana);
        QCOMPARE(User::one->username(), QStringLiteral("ana"));
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Prijavljen korisnik: ")));
    }

    // Wrong password, wrong case, unknown and inactive users: a message, nobody logged in.
    void refusesWrongCredentials_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        for (auto driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
            const char *d = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            QTest::addRow("%s wrong password", d) << driver << QStringLiteral("ana") << QStringLiteral("tajn");
            QTest::addRow("%s name in other case", d) << driver << QStringLiteral("Ana") << QStringLiteral("tajna");
            QTest::addRow("%s unknown user", d) << driver << QStringLiteral("niko") << QStringLiteral("tajna");
            QTest::addRow("%s inactive user", d) << driver << QStringLiteral("bivsi") << QStringLiteral("tajna");
            QTest::addRow("%s empty password", d) << driver << QStringLiteral("ana") << QString();
        }
    }
    void refusesWrongCredentials()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, username);
        QFETCH(QString, password);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        UsersFixture::addUser(QStringLiteral("bivsi"), QStringLiteral("tajna"), 0, false);
        LogCapture log;
        log.setQuiet(true);
        Screen screen;

        screen.type(username, password);
        QTest::mouseClick(screen.login, Qt::LeftButton);

        const QString message = QStringLiteral("Pogresno korisnicko ime/lozinka: ") + username;
        QCOMPARE(screen.error->text(), message);
        QVERIFY(log.contains(QtCriticalMsg, message));
        QVERIFY(!screen.dialog.prijavljen);
        QCOMPARE(screen.dialog.korisnik.id, 0);
        QVERIFY(screen.dialog.isVisible());
        QVERIFY(!User::one);

        // Typing again clears the message.
        QTest::keyClicks(screen.password, QStringLiteral("x"));
        QVERIFY(screen.error->text().isEmpty());
    }

    // A login the rights test refuses leaves nobody logged in.
    void rightsTest_data()
    {
        QTest::addColumn<qint32>("flags");
        QTest::addColumn<quint64>("required");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("no rights asked, none held") << 0 << quint64(0) << true;
        QTest::newRow("shares bit 2") << 6 << quint64(4) << true;
        QTest::newRow("shares no bit") << 3 << quint64(4) << false;
        QTest::newRow("any bit refuses rights 0") << 0 << quint64(1) << false;
        QTest::newRow("bit 31 widened") << qint32(0x80000000) << Q_UINT64_C(0x100000000) << true;
    }
    void rightsTest()
    {
        QFETCH(qint32, flags);
        QFETCH(quint64, required);
        QFETCH(bool, allowed);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"), flags);
        LogCapture log;
        log.setQuiet(true);
        Screen screen;
        screen.dialog.potrebnaPrava = required;

        screen.type(QStringLiteral("ana"), QStringLiteral("tajna"));
        QTest::mouseClick(screen.login, Qt::LeftButton);

        QCOMPARE(screen.dialog.prijavljen, allowed);
        QCOMPARE(screen.dialog.korisnik.id, allowed ? ana : 0);
        QCOMPARE(screen.dialog.isVisible(), !allowed);
        QCOMPARE(User::one != nullptr, allowed);
        if (!allowed) {
            QCOMPARE(screen.error->text(), QStringLiteral("Korisnik: ana nema potrebno pravo"));
            QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Korisnik: ana nema potrebno pravo")));
            QVERIFY(screen.dialog.korisnik.password.isEmpty());
        }
    }

    // Visible and active users only; the most recent shift first, users without shifts
    // last by name. A click fills the name, a double click logs in.
    void userList_data() { TestDatabase::addDriverRows(); }
    void userList()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db);
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int bora = UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("tajna"));
        UsersFixture::addUser(QStringLiteral("ceca"), QStringLiteral("tajna"));
        UsersFixture::addUser(QStringLiteral("aca"), QStringLiteral("tajna"));
        UsersFixture::addUser(QStringLiteral("skriven"), QStringLiteral("tajna"), 0, true, false);
        UsersFixture::addUser(QStringLiteral("bivsi"), QStringLiteral("tajna"), 0, false, true);
        UsersFixture::addShift(ana, true);
        UsersFixture::addShift(bora);
        LogCapture log;
        log.setQuiet(true);
        Screen screen;

        QCOMPARE(screen.listed(), (QStringList{QStringLiteral("bora"), QStringLiteral("ana"), QStringLiteral("aca"),
                                               QStringLiteral("ceca")}));
        // The first three users are seen whole without scrolling.
        for (int shown = 0; shown < 3; ++shown) {
            const QRect cell = screen.list->visualRect(screen.list->model()->index(shown, 0));
            QVERIFY2(screen.list->viewport()->rect().contains(cell), qPrintable(QString::number(shown)));
        }

        const QModelIndex row = screen.list->model()->index(1, 0);
        QTest::mouseClick(screen.list->viewport(), Qt::LeftButton, {}, screen.list->visualRect(row).center());
        QCOMPARE(screen.name->text(), QStringLiteral("ana"));
        QCOMPARE(screen.dialog.focusWidget(), static_cast<QWidget *>(screen.password));

        QTest::keyClicks(screen.password, QStringLiteral("tajna"));
        QTest::mouseDClick(screen.list->viewport(), Qt::LeftButton, {}, screen.list->visualRect(row).center());
        QVERIFY(screen.dialog.prijavljen);
        QCOMPARE(screen.dialog.korisnik.id, ana);

        // A hidden user is not listed but logs in by typing the name.
        Screen typed;
        typed.type(QStringLiteral("skriven"), QStringLiteral("tajna"));
        QTest::mouseClick(typed.login, Qt::LeftButton);
        QVERIFY(typed.dialog.prijavljen);
    }

    // Opened over the till, the dialog took the cashier's typing into the user list, where
    // it only moved the highlight: the name goes into the user-name field, and with a forced
    // user the password into the password field, without a click first.
    void typingGoesIntoTheFirstField_data()
    {
        QTest::addColumn<bool>("forced");
        QTest::newRow("free") << false;
        QTest::newRow("forced user") << true;
    }
    void typingGoesIntoTheFirstField()
    {
        QFETCH(bool, forced);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        User bora;
        bora.setUsername(QStringLiteral("bora"));
        Prijava dialog;
        if (forced)
            dialog.setForcedUser(&bora);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ana"));
        const char *field = forced ? "Lozinka" : "Korisnik";
        QCOMPARE(dialog.findChild<QLineEdit *>(QString::fromLatin1(field))->text(), QStringLiteral("ana"));
    }

    void forcedUserTypesOnlyThePassword()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int bora = UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("lozinka"));
        LogCapture log;
        log.setQuiet(true);
        User forced;
        forced.setUsername(QStringLiteral("bora"));
        Screen screen;
        screen.dialog.setForcedUser(&forced);

        QCOMPARE(screen.name->text(), QStringLiteral("bora"));
        QVERIFY(!screen.name->isEnabled());
        QVERIFY(!screen.list->isEnabled());
        QTest::mouseClick(screen.list->viewport(), Qt::LeftButton, {},
                          screen.list->visualRect(screen.list->model()->index(0, 0)).center());
        QCOMPARE(screen.name->text(), QStringLiteral("bora"));

        screen.type(QString(), QStringLiteral("tajna"));
        QTest::mouseClick(screen.login, Qt::LeftButton);
        QCOMPARE(screen.error->text(), QStringLiteral("Pogresno korisnicko ime/lozinka: bora"));

        screen.type(QString(), QStringLiteral("lozinka"));
        QTest::mouseClick(screen.login, Qt::LeftButton);
        QCOMPARE(screen.dialog.korisnik.id, bora);
    }

    // The database goes away between opening the dialog and pressing "Prijavi".
    void lostDatabaseLogsNobodyIn()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        LogCapture log;
        log.setQuiet(true);
        Screen screen;
        UsersFixture::exec(QStringLiteral("DROP TABLE shift_user"));
        UsersFixture::exec(QStringLiteral("DROP TABLE shift"));
        UsersFixture::exec(QStringLiteral("DROP TABLE user"));

        screen.type(QStringLiteral("ana"), QStringLiteral("tajna"));
        QTest::mouseClick(screen.login, Qt::LeftButton);

        QVERIFY(screen.error->text().startsWith(QStringLiteral("Greska pretrage korisnika ")));
        QVERIFY(!screen.dialog.prijavljen);
        QVERIFY(screen.dialog.isVisible());
        QVERIFY(!User::one);
    }

    // A login replaces the current user, never the user model's record of the shift's user.
    void loginLeavesTheUserModelAlone()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int bora = UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("lozinka"));
        UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        User *shiftUser = Shift::instance()->user();
        QVERIFY(shiftUser);

        Screen screen;
        screen.type(QStringLiteral("bora"), QStringLiteral("lozinka"));
        QTest::mouseClick(screen.login, Qt::LeftButton);

        QCOMPARE(User::one->id(), bora);
        QCOMPARE(shiftUser->id(), ana);
        QCOMPARE(shiftUser->username(), QStringLiteral("ana"));
        QCOMPARE(static_cast<User *>(UserModel::instance()->map.value(bora))->username(), QStringLiteral("bora"));
    }

    void cancelChangesNothing()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        Screen screen;
        screen.type(QStringLiteral("ana"), QStringLiteral("tajna"));

        QTest::mouseClick(screen.dialog.findChild<QPushButton *>(QStringLiteral("Odustani")), Qt::LeftButton);

        QVERIFY(!screen.dialog.isVisible());
        QVERIFY(!screen.dialog.prijavljen);
        QCOMPARE(screen.dialog.korisnik.id, 0);
    }
};

QTEST_MAIN(TestPrijava)
#include "tst_prijava.moc"
