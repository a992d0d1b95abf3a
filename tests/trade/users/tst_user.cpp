// The user record, the password hash, the user model's load, seeding and server merge,
// and the current user kept apart from the model's records.
#include "logcapture.h"
#include "trade/users/shift.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"
#include "usersfixture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {
const QString rootHash = QStringLiteral("bedf312ee6c5daf85fc0e2bddc401a9f");  // MD5 of "root-lozinka"
const QString adminHash = QStringLiteral("d555e13edcf56be2592069cfc338a39c"); // MD5 of "admin-lozinka"

struct PasswordSettings
{
    PasswordSettings(const QString &root, const QString &admin)
    {
        qApp->setProperty(UserModel::rootPasswordProperty, root);
        qApp->setProperty(UserModel::adminPasswordProperty, admin);
    }
    ~PasswordSettings()
    {
        qApp->setProperty(UserModel::rootPasswordProperty, QVariant());
        qApp->setProperty(UserModel::adminPasswordProperty, QVariant());
    }
};

QJsonObject serverUser(int id, const QString &username, const QJsonValue &email)
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("password_hash"), QStringLiteral("98b347ae0606d2d1bc2c4e19fe3f3db3")},
                       {QStringLiteral("version"), 2}};
    if (!email.isUndefined())
        object.insert(QStringLiteral("email"), email);
    return object;
}
} // namespace

class TestUser : public QObject
{
    Q_OBJECT

private slots:
    void passwordHash_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hash");
        QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("ascii") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("utf-8 letters") << QStringLiteral("čćđšž") << QStringLiteral("91704169f038d168a451fef3bb816339");
    }
    void passwordHash()
    {
        QFETCH(QString, password);
        QFETCH(QString, hash);
        QCOMPARE(User::hashPassword(password), hash);

        User user;
        user.setPassword(password);
        QCOMPARE(user.passwordHash(), hash);
        QCOMPARE(user.password(), password);
        // Held as a pending change, never as a column or a JSON member of its own.
        QVERIFY(user.isModified());
        QVERIFY(!user.toJsonObject().contains(QStringLiteral("password")));
    }

    void changeTest_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("greater");
        QTest::newRow("same row") << QString() << QVariant() << false;
        QTest::newRow("name") << QStringLiteral("name") << QVariant(QStringLiteral("Ana B")) << true;
        QTest::newRow("version") << QStringLiteral("version") << QVariant(4) << true;
        QTest::newRow("visible 1 to 2 is still true") << QStringLiteral("visible") << QVariant(2) << false;
        QTest::newRow("other id") << QStringLiteral("id") << QVariant(8) << false;
        QTest::newRow("flags are not compared") << QStringLiteral("flags") << QVariant(9) << false;
    }
    void changeTest()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, greater);
        User a;
        for (const auto &pair : QList<QPair<QString, QVariant>>{{QStringLiteral("id"), 7},
                                                                {QStringLiteral("name"), QStringLiteral("Ana")},
                                                                {QStringLiteral("version"), 3},
                                                                {QStringLiteral("visible"), 1},
                                                                {QStringLiteral("flags"), 1}})
            a.insert(pair.first, pair.second);
        User b = a;
        if (!field.isEmpty())
            b.insert(field, value);
        QCOMPARE(b > a, greater);
    }

    void seedsAnEmptyTable_data() { TestDatabase::addDriverRows(); }
    void seedsAnEmptyTable()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db, UsersFixture::Uninstalled);
        QVERIFY(fixture.schemaCreated());
        PasswordSettings settings(QStringLiteral("root-lozinka"), QStringLiteral("admin-lozinka"));
        LogCapture log;

        UserModel *model = UserModel::instance();

        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT id, username, password_hash, flags, visible, active FROM user ORDER BY id")),
                 (QList<QVariantList>{{1, QStringLiteral("kelvora"), rootHash, 0, 1, 1},
                                      {2, QStringLiteral("admin"), adminHash, 0, 1, 1}}));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Kreiran korisnik kelvora")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Kreiran korisnik admin")));
        // The seeded accounts enter the model at the next start.
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(UserModel::instance(), model);

        UsersFixture::resetSingletons();
        QCOMPARE(UserModel::instance()->rowCount(), 2);
        QCOMPARE(UserModel::instance()->data(UserModel::instance()->index(1, 1)), QVariant(QStringLiteral("admin")));
    }

    // An account without a password setting is not created at all; a start that creates
    // none says in one critical line how to give the passwords.
    void seedingSkipsAnAccountWithoutPassword_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("admin");
        QTest::addColumn<QStringList>("created");
        QTest::newRow("root only") << "root-lozinka" << QString() << QStringList { "kelvora" };
        QTest::newRow("admin only") << QString() << "admin-lozinka" << QStringList { "admin" };
        QTest::newRow("none") << QString() << QString() << QStringList();
    }
    void seedingSkipsAnAccountWithoutPassword()
    {
        QFETCH(QString, root);
        QFETCH(QString, admin);
        QFETCH(QStringList, created);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Uninstalled);
        QVERIFY(fixture.schemaCreated());
        PasswordSettings settings(root, admin);
        LogCapture log;
        log.setQuiet(true);

        UserModel::instance();

        QStringList users;
        for (const QVariantList &row : UsersFixture::rows(QStringLiteral("SELECT username FROM user ORDER BY id")))
            users << row.value(0).toString();
        QCOMPARE(users, created);
        QCOMPARE(log.texts(QtCriticalMsg).size(), created.isEmpty() ? 1 : 0);
        if (created.isEmpty()) {
            const QString line = log.texts(QtCriticalMsg).value(0);
            QVERIFY2(line.contains("--property rootPassword:") && line.contains("--property adminPassword:")
                         && line.contains("vide svi lokalni korisnici"),
                     qPrintable(line));
        }
    }

    void loadsWithoutSeedingATableWithRows()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        PasswordSettings settings(QStringLiteral("root-lozinka"), QStringLiteral("admin-lozinka"));
        // Beside the installation's accounts 1 and 2 (no version): 5 without one, 3 with one.
        QVERIFY(UsersFixture::exec(QStringLiteral("INSERT INTO user (id, username, password_hash, version) VALUES (5, 'ana', 'x', NULL), (3, 'bora', 'y', 7)")));

        LogCapture log;
        log.setQuiet(true);
        UserModel *model = UserModel::instance();

        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), 4);
        QVERIFY(!log.contains(QtDebugMsg, QStringLiteral("Kreiran korisnik")));
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->data(model->index(2, 0)), QVariant(3));
        QCOMPARE(model->data(model->index(2, 4)), QVariant(7));
        QCOMPARE(model->data(model->index(3, 4)), QVariant(0)); // NULL version
        QCOMPARE(model->data(model->index(0, 4)), QVariant(0));
        QVERIFY(!model->data(model->index(0, 2)).isValid());
        QVERIFY(!model->data(model->index(0, 1), Qt::EditRole).isValid());
        QCOMPARE(model->columnCount(), 5);
    }

    void failingLoadNeitherFillsNorSeeds()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Uninstalled);
        QVERIFY(fixture.schemaCreated());
        PasswordSettings settings(QStringLiteral("root-lozinka"), QStringLiteral("admin-lozinka"));
        UsersFixture::exec(QStringLiteral("DROP TABLE shift_user"));
        UsersFixture::exec(QStringLiteral("DROP TABLE shift"));
        UsersFixture::exec(QStringLiteral("DROP TABLE user"));
        LogCapture log;
        log.setQuiet(true);

        QCOMPARE(UserModel::instance()->rowCount(), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska ucitavanja korisnika iz baze")));
        QVERIFY(!log.contains(QtDebugMsg, QStringLiteral("Kreiranje root korisnika")));
    }

    // A server user without an e-mail never blanks a stored one and two new ones do not
    // collide on the unique e-mail key.
    void mergeKeepsEmailsThatTheServerLacks_data() { TestDatabase::addDriverRows(); }
    void mergeKeepsEmailsThatTheServerLacks()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        // The installation's two accounts, given e-mails and a version on top.
        QVERIFY(UsersFixture::exec(QStringLiteral("UPDATE user SET email = 'ana@kelvora.me', version = 1 WHERE id = 1")));
        QVERIFY(UsersFixture::exec(QStringLiteral("UPDATE user SET email = 'bora@kelvora.me', version = 1 WHERE id = 2")));
        UserModel *model = UserModel::instance();
        LogCapture log;
        log.setQuiet(true);

        model->update(QJsonArray{serverUser(1, QStringLiteral("ana"), QString()),
                                 serverUser(2, QStringLiteral("bora"), QJsonValue::Null),
                                 serverUser(3, QStringLiteral("ceca"), QJsonValue::Undefined),
                                 serverUser(4, QStringLiteral("dado"), QString())},
                      false);

        QCOMPARE(model->errorCount, 0);
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT id, username, COALESCE(email, 'NULL'), version FROM user ORDER BY id")),
                 (QList<QVariantList>{{1, QStringLiteral("ana"), QStringLiteral("ana@kelvora.me"), 2},
                                      {2, QStringLiteral("bora"), QStringLiteral("bora@kelvora.me"), 2},
                                      {3, QStringLiteral("ceca"), QStringLiteral("NULL"), 2},
                                      {4, QStringLiteral("dado"), QStringLiteral("NULL"), 2}}));
        QCOMPARE(model->rowCount(), 4);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("json update")));
    }

    void mergeOfAnEmptyArray_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<int>("left");
        QTest::newRow("keep") << false << 2;
        QTest::newRow("replace") << true << 0;
    }
    void mergeOfAnEmptyArray()
    {
        QFETCH(bool, replace);
        QFETCH(int, left);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation); // its two accounts
        QVERIFY(fixture.schemaCreated());
        UserModel *model = UserModel::instance();
        LogCapture log;
        log.setQuiet(true);

        model->update(QJsonArray(), replace);

        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), left);
        QCOMPARE(model->rowCount(), left);
    }

    // The current user is a record of its own: a merge that frees the model's record, or a
    // login that reloads the current user, cannot reach the other.
    void currentUserOutlivesTheModelRecord()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        // The installation's first shift, of its account 1 "kelvora".
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        LogCapture log;
        log.setQuiet(true);

        User *shiftUser = Shift::instance()->user();
        QVERIFY(shiftUser);
        QCOMPARE(shiftUser, static_cast<User *>(UserModel::instance()->map.value(1)));
        QVERIFY(User::one && User::one != shiftUser);
        QCOMPARE(User::one->username(), QStringLiteral("kelvora"));

        User::one->dbSelect(2);
        QCOMPARE(shiftUser->username(), QStringLiteral("kelvora"));

        UserModel::instance()->update(QJsonArray{serverUser(2, QStringLiteral("admin"), QString())}, true);
        QVERIFY(!UserModel::instance()->map.contains(1));
        QCOMPARE(User::one->username(), QStringLiteral("admin"));

        QVERIFY(!Shift::instance()->user());
        QVERIFY(!User::one);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nije pronadjen korisnik koji je napravio smjenu")));
    }
};

QTEST_MAIN(TestUser)
#include "tst_user.moc"
