// The first-run wizard seeds an empty database with a built-in scenario.
#include "bazatestdatabase.h"
#include "core/job.h"
#include "db/baza.h"
#include "installer/corvaleninstaller.h"
#include "pos/users/prijava.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>

namespace {
QVariant scalar(const QString &sql)
{
    QSqlQuery q(Baza::instance()->threadConnection());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

// Moves from the scenario page to the password page and types the two passwords.
void typePasswords(CorvalenInstaller &wizard, const QString &password, const QString &repeated)
{
    wizard.button(QWizard::NextButton)->click();
    wizard.findChild<QLineEdit *>("adminPassword")->setText(password);
    wizard.findChild<QLineEdit *>("adminPasswordRepeated")->setText(repeated);
}

// A login as a cashier makes it: the login dialog with the name and password typed.
bool logsIn(const QString &username, const QString &password)
{
    Prijava login;
    login.makeCurrent = false;
    login.show();
    login.findChild<QLineEdit *>("Korisnik")->setText(username);
    login.findChild<QLineEdit *>("Lozinka")->setText(password);
    login.findChild<QPushButton *>("Prijavi")->click();
    return login.prijavljen && login.korisnik.id != 0;
}
} // namespace

class TestCorvalenInstaller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { JobCenter::createInstance(); }
    void cleanup()
    {
        Baza::setDialogRunner(nullptr);
        Baza::installer.clear();
    }

    void offersTheBuiltInScenarios()
    {
        Baza::dbType = QStringLiteral("QSQLITE");
        QVERIFY(CorvalenInstaller::builtInScenarios().contains("kelvora"));
        CorvalenInstaller wizard;
        QCOMPARE(wizard.findChild<QListWidget *>("scenarios")->currentItem()->text(), QStringLiteral("kelvora"));
    }

    void finishingSeedsTheDatabase_data() { TestDatabase::addDriverRows(); }
    void finishingSeedsTheDatabase()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase::pointAt(db);
        QVERIFY(Baza::instance()->threadConnection().isOpen());
        if (!Baza::instance()->threadConnection().tables().contains(QStringLiteral("object")))
            QVERIFY(Baza::instance()->dbExecFile(QStringLiteral(":/sql/sql/%1.sql").arg(db.driverName())));
        QStringList forms;
        Baza::setDialogRunner([&forms](QDialog *dialog) {
            forms << dialog->windowTitle();
            return int(QDialog::Accepted); // the defaults as they stand
        });
        Baza::installer.insert(QStringLiteral("Naziv preduzeca"), QStringLiteral("Kafe D'Or"));

        CorvalenInstaller wizard;
        wizard.show();
        typePasswords(wizard, QStringLiteral("Sef-2026 č"), QStringLiteral("Sef-2026 č"));
        wizard.button(QWizard::FinishButton)->click();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(wizard.scenario(), QStringLiteral("kelvora"));
        QCOMPARE(forms, QStringList { "Konfiguracija aplikacije" });
        QCOMPARE(scalar("SELECT class FROM object WHERE path = '/log'").toString(), QStringLiteral("MessageHandler"));
        QCOMPARE(scalar("SELECT name FROM subject WHERE id = 1").toString(), QStringLiteral("Kafe D'Or"));
        // Both accounts of the scenario log in with the password typed, and only with it.
        QVERIFY(logsIn(QStringLiteral("kelvora"), QStringLiteral("Sef-2026 č")));
        QVERIFY(logsIn(QStringLiteral("admin"), QStringLiteral("Sef-2026 č")));
        QVERIFY(!logsIn(QStringLiteral("admin"), QStringLiteral("Sef-2026")));
        QVERIFY(!logsIn(QStringLiteral("admin"), QString()));
        QVERIFY(Baza::installer.isEmpty());
        Baza::instance()->closeThreadConnection();
    }

    // An empty password or two that differ are refused on the page; nothing is installed.
    void aRefusedPasswordInstallsNothing_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << QString() << "Lozinka ne moze biti prazna.";
        QTest::newRow("differ") << "tajna1" << "tajna2" << "Ponovljena lozinka se razlikuje.";
    }
    void aRefusedPasswordInstallsNothing()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeated);
        QFETCH(QString, message);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase::pointAt(db);
        int forms = 0;
        Baza::setDialogRunner([&forms](QDialog *) { return ++forms, int(QDialog::Accepted); });
        CorvalenInstaller wizard;
        wizard.show();
        typePasswords(wizard, password, repeated);
        QCOMPARE(wizard.findChild<QLineEdit *>("adminPassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(wizard.findChild<QLineEdit *>("adminPasswordRepeated")->echoMode(), QLineEdit::Password);
        wizard.button(QWizard::FinishButton)->click();
        QVERIFY(wizard.isVisible());
        QCOMPARE(wizard.findChild<QLabel *>("passwordError")->text(), message);
        QCOMPARE(forms, 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM object").toInt(), 0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM user").toInt(), 0);
        wizard.reject();
        Baza::instance()->closeThreadConnection();
    }

    // A scenario that fails halfway leaves the database as empty as it was, also where a
    // statement committed on its own, and the wizard offers its scenarios again: the next
    // choice installs on the same database.
    void aFailedScenarioLeavesAnEmptyDatabase_data() { TestDatabase::addDriverRows(); }
    void aFailedScenarioLeavesAnEmptyDatabase()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase::pointAt(db);
        if (!Baza::instance()->threadConnection().tables().contains(QStringLiteral("object")))
            QVERIFY(Baza::instance()->dbExecFile(QStringLiteral(":/sql/sql/%1.sql").arg(db.driverName())));
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Accepted); });

        CorvalenInstaller wizard;
        wizard.show();
        auto *list = wizard.findChild<QListWidget *>("scenarios");
        list->setCurrentItem(list->findItems(QStringLiteral("broken"), Qt::MatchExactly).value(0));
        QVERIFY(list->currentItem());
        typePasswords(wizard, QStringLiteral("tajna"), QStringLiteral("tajna"));
        wizard.button(QWizard::FinishButton)->click();
        QVERIFY(wizard.isVisible());
        for (const char *table : {"object", "object_property", "object_connection", "user"})
            QVERIFY2(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt() == 0, table);

        wizard.back();
        list->setCurrentItem(list->findItems(QStringLiteral("kelvora"), Qt::MatchExactly).value(0));
        wizard.button(QWizard::NextButton)->click();
        wizard.button(QWizard::FinishButton)->click();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(scalar("SELECT COUNT(*) FROM user").toInt(), 2);
        QCOMPARE(scalar("SELECT class FROM object WHERE path = '/tables'").toString(), QStringLiteral("TableAdministrationMenu"));
        Baza::instance()->closeThreadConnection();
    }

    void aRejectedFormLeavesTheWizardOpen()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase::pointAt(db);
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        CorvalenInstaller wizard;
        wizard.show();
        typePasswords(wizard, QStringLiteral("tajna"), QStringLiteral("tajna"));
        wizard.button(QWizard::FinishButton)->click();
        QVERIFY(wizard.isVisible());
        QCOMPARE(scalar("SELECT COUNT(*) FROM object").toInt(), 0);
        wizard.reject();
        Baza::instance()->closeThreadConnection();
    }
};

QTEST_MAIN(TestCorvalenInstaller)
#include "tst_corvaleninstaller.moc"
