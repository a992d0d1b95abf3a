// The current shift, its users, joining and leaving, the JSON form and the shift-user model.
#include "core/systemclock.h"
#include "logcapture.h"
#include "trade/users/shift.h"
#include "trade/users/shiftusermodel.h"
#include "trade/users/usermodel.h"
#include "usersfixture.h"

#include <QJsonArray>
#include <QtTest>

// Checks that the one shared Shift object and its user model stay in step with the shift and
// shift_user tables. The tests follow one pattern: open a database, let the fixture create the
// installation's rows, prepare the rows the case needs, then get Shift::instance() and compare
// object, table and log after the calls. Rows meant to be loaded have to be written before that
// instance() call or be followed by a reload. Tests with a driver column run once for each row
// that addDriverRows() adds; the others use SQLite alone.
class TestShift : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each data row, also after a failure, so the
    // fixed time set in one test cannot reach the next.
    void cleanup() { SystemClock::reset(); }

    void emptyTableGetsAShiftOfUserOne_data() { TestDatabase::addDriverRows(); }
    void emptyTableGetsAShiftOfUserOne()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        // The installation's first shift taken away: the table is empty.
        QVERIFY(UsersFixture::exec(QStringLiteral("DELETE FROM shift_user")));
        // shift_user is emptied first because its rows name a shift by shift_id; in this order no
        // row is left pointing at a deleted shift.
        QVERIFY(UsersFixture::exec(QStringLiteral("DELETE FROM shift")));
        // With the clock fixed at 7:30, the start of the automatic shift can be compared exactly
        // instead of within a tolerance.
        SystemClock::setFixed(QDateTime(QDate(2026, 3, 2), QTime(7, 30)));
        LogCapture log;
        log.setQuiet(true);

        // There is no row to load, so this call has to insert one itself; the new row and the
        // warning both come from here.
        Shift *shift = Shift::instance();

        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Smjena automatski napravljena")));
        QVERIFY(shift->id() > 0);
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT user_id FROM shift")).toInt(), 1);
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT start FROM shift")).toDateTime(),
                 QDateTime(QDate(2026, 3, 2), QTime(7, 30)));
        // Checked before the next line uses the pointer: a shift made on the spot must have its
        // user model too, though with nobody in it.
        QVERIFY(shift->shiftUserModel);
        QCOMPARE(shift->shiftUserModel->rowCount(), 0);

        // Emptied so that the check below sees only the second call, which must return the same
        // pointer, log nothing and leave the count at 1: the automatic insert happens once.
        log.clear();
        QCOMPARE(Shift::instance(), shift);
        QVERIFY(log.entries().isEmpty());
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift")).toInt(), 1);
    }

    void currentShiftIsTheLastRowEvenWhenEnded()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        // After the installation's shift 1: shift 3, and shift 7 already ended.
        QVERIFY(UsersFixture::exec(QStringLiteral("INSERT INTO shift (id, user_id, start) VALUES (3, %1, '2026-01-01T08:00:00+01:00')").arg(ana)));
        // This row has the highest id and is inserted last, but it has an end time. Shift 3 has
        // none, so a lookup that preferred open shifts would give 3 and fail below.
        QVERIFY(UsersFixture::exec(QStringLiteral("INSERT INTO shift (id, user_id, start, end) VALUES (7, %1, '2026-01-02T08:00:00+01:00', '2026-01-02T16:00:00+01:00')").arg(ana)));
        LogCapture log;
        log.setQuiet(true);

        QCOMPARE(Shift::instance()->id(), 7);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Ucitana poslednja smjena")));
    }

    // Joining twice gives two rows; one leave removes both; leaving when absent does nothing.
    void joinAndLeave_data() { TestDatabase::addDriverRows(); }
    void joinAndLeave()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int bora = UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("tajna"));
        // Added before instance() is called, so that this shift, and not the installation's, is
        // the current one the joins go to.
        const int shiftId = UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        Shift *shift = Shift::instance();

        shift->userJoin(ana);
        shift->userJoin(bora);
        shift->userJoin(ana);
        QCOMPARE(shift->shiftUserModel->rowCount(), 3);
        // The table is asked as well as the model. The joins were ana, bora, ana, so ana has 2 of
        // the 3 rows: a repeated join is neither refused nor merged.
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift_user WHERE shift_id = %1 AND user_id = %2").arg(shiftId).arg(ana)).toInt(), 2);

        shift->userLeave(ana);
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT user_id FROM shift_user WHERE shift_id = %1").arg(shiftId)),
                 (QList<QVariantList>{{bora}}));
        QCOMPARE(shift->shiftUserModel->rowCount(), 1);
        QCOMPARE(shift->shiftUserModel->at(0)->userId(), bora);
        // One message for each deleted row: ana had joined twice, hence 2 from a single
        // userLeave().
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Brisanje korisnika ")), 2);

        // The two messages from the first leave would otherwise still be in the log and make the
        // absence check fail.
        log.clear();
        shift->userLeave(ana);
        QCOMPARE(shift->shiftUserModel->rowCount(), 1);
        QVERIFY(!log.contains(QtDebugMsg, QStringLiteral("Brisanje korisnika ")));

        // A reload reads the same users back from the table.
        shift->dbSelectLast();
        // Still 1, so the reload replaces the model's rows; adding to them would give 2.
        QCOMPARE(shift->shiftUserModel->rowCount(), 1);
    }

    void jsonFormCarriesTheShiftUsers()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int bora = UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("tajna"));
        const int shiftId = UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        Shift *shift = Shift::instance();

        // A loaded shift without users has the key with an empty array. For a missing key
        // QJsonObject::value() gives an undefined value, which would not compare equal.
        QCOMPARE(shift->toJsonObject().value(QStringLiteral("shiftUser")), QJsonValue(QJsonArray()));
        QCOMPARE(shift->toJsonObject().value(QStringLiteral("id")).toInt(), shiftId);

        // Bora joins first though ana was added first, so the array must follow the order of
        // joining and not that of the user table.
        shift->userJoin(bora);
        shift->userJoin(ana);
        const QJsonArray users = shift->toJsonObject().value(QStringLiteral("shiftUser")).toArray();
        QCOMPARE(users.size(), 2);
        QCOMPARE(users.at(0).toObject().value(QStringLiteral("user_id")).toInt(), bora);
        QCOMPARE(users.at(1).toObject().value(QStringLiteral("user_id")).toInt(), ana);
        QCOMPARE(users.at(1).toObject().value(QStringLiteral("shift_id")).toInt(), shiftId);

        // Made directly and not loaded, unlike the shared instance, so the key is absent
        // altogether: no key and an empty array are two different states.
        Shift neverLoaded;
        QVERIFY(!neverLoaded.toJsonObject().contains(QStringLiteral("shiftUser")));
    }

    void markForSyncAndConfirmLogin()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int shiftId = UsersFixture::addShift(ana);
        // Gives the row a version to lose: starting from 4, a NULL at the end shows that it was
        // cleared.
        UsersFixture::exec(QStringLiteral("UPDATE shift SET remote_version = 4 WHERE id = %1").arg(shiftId));
        LogCapture log;
        log.setQuiet(true);
        Shift *shift = Shift::instance();

        shift->setConfirmLogin(true);
        QVERIFY(shift->confirmLogin());
        // The setter changes just the object; the column still reads 0 at this point.
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT confirm_login FROM shift WHERE id = %1").arg(shiftId)).toInt(), 0);

        shift->markForSync();
        // markForSync() does the writing: it stores the waiting flag as 1 and clears
        // remote_version, for which IS NULL gives the second 1.
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT confirm_login, remote_version IS NULL FROM shift WHERE id = %1").arg(shiftId)),
                 (QList<QVariantList>{{1, 1}}));
    }

    void shiftUserModelColumns()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        // The installation's "admin" (2) has no name; ana is added with one.
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        // The blanks around the name are there to be trimmed: column 4 must give it without them.
        QVERIFY(UsersFixture::exec(QStringLiteral("UPDATE user SET name = ' Ana Anić ' WHERE id = %1").arg(ana)));
        UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        Shift *shift = Shift::instance();
        shift->userJoin(ana);
        shift->userJoin(2);
        shift->userJoin(999); // no such user in the model
        ShiftUserModel *model = shift->shiftUserModel;

        // Rows follow the joins: 0 is ana, 1 is user 2, 2 is user 999. Column 2 gives the user id
        // of the row, while 3 and 4 depend on finding that user.
        QCOMPARE(model->data(model->index(0, 3)), QVariant(QStringLiteral("ana")));
        QCOMPARE(model->data(model->index(0, 4)), QVariant(QStringLiteral("Ana Anić")));
        QCOMPARE(model->data(model->index(1, 3)), QVariant(QStringLiteral("admin")));
        // A user without a name gives an empty string, but one who is not found gives an invalid
        // QVariant, as row 2 shows below.
        QCOMPARE(model->data(model->index(1, 4)), QVariant(QString()));
        QCOMPARE(model->data(model->index(0, 2)).toInt(), ana);
        QVERIFY(!model->data(model->index(2, 3)).isValid());
        QVERIFY(!model->data(model->index(2, 4)).isValid());
        QVERIFY(!model->data(model->index(0, 3), Qt::EditRole).isValid());

        QCOMPARE(model->headerData(3, Qt::Horizontal), QVariant(QStringLiteral("korisnik")));
        // 129 is 1 + 128, that is Qt::AlignLeft with Qt::AlignVCenter.
        QCOMPARE(model->headerData(7, Qt::Horizontal, Qt::TextAlignmentRole), QVariant(129));
        QVERIFY(!model->headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    // Starting a shift reloads the current one in place: a window holding the shift or
    // its user model keeps a valid object that now is the new shift.
    void newShiftReloadsTheCurrentOneInPlace()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        Shift *shift = Shift::instance();
        ShiftUserModel *users = shift->shiftUserModel;
        shift->userJoin(ana);
        // The spy starts after userJoin(), so it counts resets from the reload and not from the
        // joining.
        QSignalSpy reset(users, &QAbstractItemModel::modelReset);

        const int newId = UsersFixture::addShift(ana);
        Shift::updateInstance();

        QCOMPARE(Shift::instance(), shift);
        QCOMPARE(shift->id(), newId);
        QCOMPARE(shift->shiftUserModel, users);
        QCOMPARE(users->rowCount(), 0);
        // At least one, not exactly one: attached views have to hear of the change, but how many
        // resets a reload takes is left open.
        QVERIFY(reset.count() >= 1);
    }

    void removeShiftUserByRowId()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int shiftId = UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        Shift *shift = Shift::instance();
        shift->userJoin(ana);
        shift->userJoin(ana);
        // The id of the shift_user row, not of the user; this is what removeShiftUser() takes.
        const int rowId = shift->shiftUserModel->at(0)->id();

        shift->removeShiftUser(999);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("zapis nije pronadjen")));
        shift->removeShiftUser(rowId);
        // One row id was passed, yet both of ana's rows are gone, 2 down to 0, just as with
        // userLeave().
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift_user WHERE shift_id = %1").arg(shiftId)).toInt(), 0);
        // The installation's first shift keeps its user.
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift_user")).toInt(), 1);
    }
};

QTEST_MAIN(TestShift)
#include "tst_shift.moc"
