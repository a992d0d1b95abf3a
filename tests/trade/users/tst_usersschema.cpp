// Users and shifts on the program's own schema of each driver, from an empty user table to
// a finished shift: seeding, login, shift start, shift users, password change, shift end.
#include "logcapture.h"
#include "trade/users/korisnik.h"
#include "trade/users/prijava.h"
#include "trade/users/shift.h"
#include "trade/users/shiftusermodel.h"
#include "trade/users/usermodel.h"
#include "usersfixture.h"

#include <QCoreApplication>
#include <QtTest>

// Runs one long scenario per driver row, in which each step builds on the rows and singletons left
// by the one before, so the steps cannot be reordered. The login dialog hands its Korisnik to the
// shift and password steps, and results are checked both on the objects and by plain SQL.
class TestUsersSchema : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each driver row, even when a failed check returned early. An invalid QVariant
    // removes the property, so no password carries over into the next row.
    void cleanup()
    {
        qApp->setProperty(UserModel::rootPasswordProperty, QVariant());
        qApp->setProperty(UserModel::adminPasswordProperty, QVariant());
    }

    void fromInstallationToShiftEnd_data() { TestDatabase::addDriverRows(); }
    void fromInstallationToShiftEnd()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        LogCapture log;
        log.setQuiet(true);
        UsersFixture fixture(db, UsersFixture::Schema);
        QVERIFY2(fixture.schemaCreated(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        qApp->setProperty(UserModel::rootPasswordProperty, QStringLiteral("root-lozinka"));
        qApp->setProperty(UserModel::adminPasswordProperty, QStringLiteral("admin-lozinka"));

        // Installation: the first start seeds, the next one holds the accounts.
        UserModel::instance();
        // Makes the next instance() build its model again over the same database; a count of 2
        // then shows that nothing was seeded twice.
        UsersFixture::resetSingletons();
        QCOMPARE(UserModel::instance()->rowCount(), 2);

        Prijava wrong;
        wrong.show();
        // The password is valid, but for root, so it must not open the admin account.
        UsersFixture::loginAs(QStringLiteral("admin"), QStringLiteral("root-lozinka"))(&wrong);
        QVERIFY(!wrong.prijavljen);

        Prijava login;
        login.show();
        UsersFixture::loginAs(QStringLiteral("admin"), QStringLiteral("admin-lozinka"))(&login);
        QVERIFY(login.prijavljen);
        Korisnik admin = login.korisnik;
        QCOMPARE(admin.id, 2);

        admin.Smjena();
        Shift *shift = Shift::instance();
        QCOMPARE(shift->value(QStringLiteral("user_id")).toInt(), 2);
        QCOMPARE(shift->user()->username(), QStringLiteral("admin"));
        shift->userJoin(1);
        shift->userJoin(2);
        shift->userLeave(1);
        shift->markForSync();
        // Users 1 and 2 joined and 1 left, so model and table must both hold just user 2.
        QCOMPARE(shift->shiftUserModel->rowCount(), 1);
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT user_id FROM shift_user")), (QList<QVariantList>{{2}}));

        admin.oldPassword = QStringLiteral("admin-lozinka");
        admin.password = QStringLiteral("nova");
        QVERIFY(admin.promjenaLozinke());
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT password_hash FROM user WHERE id = 2")).toString(),
                 User::hashPassword(QStringLiteral("nova")));

        admin.endShift();
        // A NULL end marks a shift still open.
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift WHERE `end` IS NULL")).toInt(), 0);
        admin.Odjavi();
        QCOMPARE(admin.id, 0);
        // Neither spelling matches the other, so both are searched.
        QVERIFY(!log.contains(QtCriticalMsg, QStringLiteral("Greska")));
        QVERIFY(!log.contains(QtCriticalMsg, QStringLiteral("Greška")));
    }
};

QTEST_MAIN(TestUsersSchema)
#include "tst_usersschema.moc"
