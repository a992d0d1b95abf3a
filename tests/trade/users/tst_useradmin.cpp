// The user administration, the password form and the user menu, driven through their
// widgets; the logins and confirmations they ask for are answered by the test.
#include "logcapture.h"
#include "trade/users/korisnici.h"
#include "trade/users/promjenalozinke.h"
#include "trade/users/shift.h"
#include "trade/users/shiftform.h"
#include "trade/users/usermenu.h"
#include "trade/users/usermodel.h"
#include "usersfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSqlTableModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
const QString tajnaHashInUseradmin = QStringLiteral("98b347ae0606d2d1bc2c4e19fe3f3db3"); // MD5 of "tajna"

QString storedHash(const QString &username)
{
    return UsersFixture::scalar(QStringLiteral("SELECT password_hash FROM user WHERE username = '%1'").arg(username)).toString();
}

struct Admin
{
    Korisnici dialog;
    QTableView *table = dialog.findChild<QTableView *>(QStringLiteral("TabelaKorisnici"));
    QLineEdit *username = dialog.findChild<QLineEdit *>(QStringLiteral("username"));
    QLineEdit *password = dialog.findChild<QLineEdit *>(QStringLiteral("password"));
    QLineEdit *flags = dialog.findChild<QLineEdit *>(QStringLiteral("flags"));
    QCheckBox *active = dialog.findChild<QCheckBox *>(QStringLiteral("active"));

    Admin() { dialog.show(); }
    void click(const char *button) { QTest::mouseClick(dialog.findChild<QToolButton *>(QLatin1String(button)), Qt::LeftButton); }
    void selectUser(const QString &name)
    {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 2).data().toString() == name)
                table->selectRow(row);
        }
    }
    QStringList visibleColumns() const
    {
        QStringList names;
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            if (!table->isColumnHidden(column))
                names << table->model()->headerData(column, Qt::Horizontal).toString();
        }
        return names;
    }
};

struct PasswordForm
{
    QPointer<PromjenaLozinke> form = new PromjenaLozinke(nullptr);
    QLabel *message = form->findChild<QLabel *>(QStringLiteral("poruka"));

    PasswordForm(Korisnik *k)
    {
        form->setKorisnik(k);
        form->show();
    }
    ~PasswordForm() { delete form; }
    void change(const QString &current, const QString &next, const QString &again)
    {
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("stara")), current);
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("nova")), next);
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("ponova")), again);
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("promijeni")), Qt::LeftButton);
    }
};

// Answers the administrator login first and then every delete confirmation with `button`.
Baza::DialogRunner adminThenConfirm(const QString &button)
{
    return [button](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == button)
                    b->click();
            }
            return 0;
        }
        return UsersFixture::loginAs(QStringLiteral("admin"), QStringLiteral("admin-lozinka"))(dialog);
    };
}
} // namespace

class TestUserAdmin : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qApp->setProperty(Korisnici::requiredRightsProperty, QVariant()); }

    // Without an administrator's login the dialog shows and changes nothing. The
    // installation's own accounts administer; other users only when the administrators'
    // mask is set and their rights hold all of it.
    void administrationAsksForTheAdministrator_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<quint64>("required");
        QTest::addColumn<bool>("authorized");
        QTest::newRow("seeded account") << "admin" << "admin-lozinka" << quint64(0) << true;
        QTest::newRow("seeded account, mask set") << "kelvora" << "root-lozinka" << quint64(16) << true;
        QTest::newRow("wrong password") << "admin" << "x" << quint64(0) << false;
        QTest::newRow("cashier") << "ana" << "tajna" << quint64(0) << false;
        QTest::newRow("cashier holding the mask") << "ana" << "tajna" << quint64(8) << true;
        QTest::newRow("cashier holding part of it") << "ana" << "tajna" << quint64(24) << false;
    }
    void administrationAsksForTheAdministrator()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(quint64, required);
        QFETCH(bool, authorized);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("kelvora"), QStringLiteral("root-lozinka"));
        UsersFixture::addUser(QStringLiteral("admin"), QStringLiteral("admin-lozinka"));
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"), 8);
        qApp->setProperty(Korisnici::requiredRightsProperty, required);
        Baza::setDialogRunner(UsersFixture::loginAs(username, password));
        LogCapture log;
        log.setQuiet(true);
        Admin admin;

        QCOMPARE(admin.dialog.isAuthorized(), authorized);
        QCOMPARE(admin.table->model()->rowCount(), authorized ? 3 : 0);
        QCOMPARE(admin.username->isEnabled(), authorized);
        QCOMPARE(log.contains(QtCriticalMsg, QStringLiteral("pristup odbijen")), !authorized);
        // Checking the administrator does not make him the current user.
        QVERIFY(!User::one);
        QTest::keyClicks(admin.username, QStringLiteral("ceca"));
        QTest::keyClicks(admin.password, QStringLiteral("tajna"));
        admin.click("Dodaj");
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), authorized ? 4 : 3);
    }

    // Adding with an empty password field (the field is emptied on every selection) is
    // refused in the form, which keeps what was typed.
    void addingWithoutPasswordIsRefused()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("admin"), QStringLiteral("admin-lozinka"));
        Baza::setDialogRunner(UsersFixture::loginAs(QStringLiteral("admin"), QStringLiteral("admin-lozinka")));
        LogCapture log;
        log.setQuiet(true);
        Admin admin;
        QLabel *message = admin.dialog.findChild<QLabel *>(QStringLiteral("poruka"));

        admin.selectUser(QStringLiteral("admin"));
        admin.username->setText(QStringLiteral("ceca"));
        admin.click("Dodaj");
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), 1);
        QCOMPARE(message->text(), QStringLiteral("Novi korisnik mora imati lozinku"));
        QVERIFY(admin.dialog.isVisible());
        QCOMPARE(admin.username->text(), QStringLiteral("ceca"));

        QTest::keyClicks(admin.password, QStringLiteral("tajna"));
        QVERIFY(message->text().isEmpty());
        admin.click("Dodaj");
        QCOMPARE(storedHash(QStringLiteral("ceca")), tajnaHashInUseradmin);
    }

    // The table shows no hash or token and the password editor never holds the stored
    // hash; a save without a typed password keeps it, a typed one replaces it.
    void editingUsers_data() { TestDatabase::addDriverRows(); }
    void editingUsers()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        UsersFixture fixture(db);
        UsersFixture::addUser(QStringLiteral("admin"), QStringLiteral("admin-lozinka"));
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"), qint32(0x80000004));
        UsersFixture::exec(QStringLiteral("UPDATE user SET remember_token = 'token', password_bcrypt = 7"));
        Baza::setDialogRunner(adminThenConfirm(QStringLiteral("obriši")));
        LogCapture log;
        log.setQuiet(true);
        Admin admin;

        const QStringList columns = admin.visibleColumns();
        QVERIFY(columns.contains(QStringLiteral("id")));
        // The login name beside the name, which the seeded accounts leave empty.
        QVERIFY2(columns.contains(QStringLiteral("username")), qPrintable(columns.join(',')));
        for (const char *secret : {"password_hash", "password_bcrypt", "remember_token"})
            QVERIFY2(!columns.contains(QLatin1String(secret)), secret);

        admin.selectUser(QStringLiteral("ana"));
        QCOMPARE(admin.username->text(), QStringLiteral("ana"));
        QVERIFY(admin.password->text().isEmpty());
        QCOMPARE(admin.flags->text(), QStringLiteral("2147483652"));
        QVERIFY(admin.active->isChecked());

        // Save untouched: hash and rights (bit 31 included) as they were.
        admin.click("Sacuvaj");
        QCOMPARE(storedHash(QStringLiteral("ana")), tajnaHashInUseradmin);
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT flags FROM user WHERE username = 'ana'")).toLongLong(),
                 qlonglong(qint32(0x80000004)));
        QVERIFY(admin.username->text().isEmpty()); // every action ends with a refresh

        admin.selectUser(QStringLiteral("ana"));
        QTest::keyClicks(admin.password, QStringLiteral("nova"));
        admin.flags->setText(QStringLiteral("nije broj"));
        QTest::mouseClick(admin.active, Qt::LeftButton, {}, QPoint(8, admin.active->height() / 2));
        admin.click("Sacuvaj");
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT password_hash, flags, active FROM user WHERE username = 'ana'")),
                 (QList<QVariantList>{{User::hashPassword(QStringLiteral("nova")), 0, 0}}));

        // Add takes the editors as typed; the running program's user model knows the new
        // account at once (a shift can take it without a restart).
        UserModel *loaded = UserModel::instance();
        QTest::keyClicks(admin.username, QStringLiteral("ceca"));
        QTest::keyClicks(admin.password, QStringLiteral("tajna"));
        admin.flags->setText(QStringLiteral("3"));
        admin.click("Dodaj");
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT password_hash, flags FROM user WHERE username = 'ceca'")),
                 (QList<QVariantList>{{tajnaHashInUseradmin, 3}}));
        QCOMPARE(admin.table->model()->rowCount(), 3);
        const int cecaId = UsersFixture::scalar(QStringLiteral("SELECT id FROM user WHERE username = 'ceca'")).toInt();
        const auto *known = static_cast<User *>(loaded->map.value(cecaId));
        QVERIFY(known);
        QCOMPARE(known->username(), QStringLiteral("ceca"));
        QCOMPARE(loaded->rowCount(), 3);

        // Delete with confirmation; with nobody shown it matches no row.
        admin.selectUser(QStringLiteral("ceca"));
        admin.click("Obrisi");
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), 2);
        admin.click("Obrisi");
        admin.click("Sacuvaj");
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM user")).toInt(), 2);
        QCOMPARE(storedHash(QStringLiteral("admin")), User::hashPassword(QStringLiteral("admin-lozinka")));
    }

    void passwordForm_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        QTest::newRow("changed") << QStringLiteral("tajna") << QStringLiteral("nova") << QStringLiteral("nova") << true
                                 << QString() << QStringLiteral("nova");
        QTest::newRow("wrong current") << QStringLiteral("x") << QStringLiteral("nova") << QStringLiteral("nova") << false
                                       << QStringLiteral("Pogrešna stara lozinka") << QStringLiteral("tajna");
        QTest::newRow("repeated differs") << QStringLiteral("tajna") << QStringLiteral("nova") << QStringLiteral("novo")
                                          << false << QStringLiteral("Razlicita ponovljena lozinka") << QStringLiteral("tajna");
        QTest::newRow("empty twice") << QStringLiteral("tajna") << QString() << QString() << true << QString() << QString();
    }
    void passwordForm()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, again);
        QFETCH(bool, closed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        Korisnik k;
        k.load(UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna")));
        LogCapture log;
        log.setQuiet(true);
        PasswordForm screen(&k);
        QCOMPARE(screen.form->findChild<QLabel *>(QStringLiteral("korisnik"))->text(), QStringLiteral("ana"));

        screen.change(current, next, again);

        QCOMPARE(storedHash(QStringLiteral("ana")), User::hashPassword(stored));
        if (closed) {
            QTRY_VERIFY_WITH_TIMEOUT(screen.form.isNull(), 5000);
        } else {
            QVERIFY(screen.form->isVisible());
            QCOMPARE(screen.message->text(), message);
            // The form shows it; the log has it too, below critical for a mistyped password.
            QVERIFY(log.contains(QtCriticalMsg, message) || log.contains(QtWarningMsg, message));
        }
    }

    void passwordFormLanguageChangeShowsDash()
    {
        Korisnik k;
        k.username = QStringLiteral("ana");
        PromjenaLozinke form(nullptr);
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        form.setKorisnik(&k);
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&form, &change);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("korisnik"))->text(), QStringLiteral("-"));
    }

    void userMenu()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db);
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        const int bora = UsersFixture::addUser(QStringLiteral("bora"), QStringLiteral("lozinka"));
        const int shiftId = UsersFixture::addShift(ana);
        LogCapture log;
        log.setQuiet(true);
        UserMenu menu;

        QCOMPARE(menu.title(), QStringLiteral("Korisnici"));
        QStringList shown;
        QStringList hidden;
        for (QAction *action : menu.actions()) {
            if (!action->isSeparator())
                (action->isVisible() ? shown : hidden) << action->text();
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("Smjena"), QStringLiteral("Korisnici u smjeni"),
                                     QStringLiteral("Kraj smjene"), QStringLiteral("Izlaz"),
                                     QStringLiteral("Promjena lozinke"), QStringLiteral("Podesavanja")}));
        QCOMPARE(hidden, (QStringList{QStringLiteral("Prijava"), QStringLiteral("Odjava"), QStringLiteral("Zaključaj")}));
        QCOMPARE(menu.actions().last()->isSeparator(), true);
        QVERIFY(!menu.icon().isNull());

        auto *smjena = menu.findChild<QAction *>(QStringLiteral("actionSmjena"));
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        smjena->trigger();
        QVERIFY(!User::one);

        // A login makes the user current and starts no shift.
        Baza::setDialogRunner(UsersFixture::loginAs(QStringLiteral("bora"), QStringLiteral("lozinka")));
        smjena->trigger();
        QVERIFY(User::one);
        QCOMPARE(User::one->id(), bora);
        QCOMPARE(UsersFixture::rows(QStringLiteral("SELECT id, user_id FROM shift")), (QList<QVariantList>{{shiftId, ana}}));

        auto *forms = menu.findChild<QAction *>(QStringLiteral("actionKorisnici_u_smjeni"));
        forms->trigger();
        forms->trigger();
        QList<ShiftForm *> open;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *form = qobject_cast<ShiftForm *>(w))
                open << form;
        }
        QCOMPARE(open.size(), 2);
        QVERIFY(open.at(0)->isVisible() && open.at(1)->isVisible());
        qDeleteAll(open);

        // The entries the main window handles do nothing here.
        menu.findChild<QAction *>(QStringLiteral("actionKraj_smjene"))->trigger();
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift WHERE `end` IS NULL")).toInt(), 1);
    }
};

QTEST_MAIN(TestUserAdmin)
#include "tst_useradmin.moc"
