// The first-run wizard seeds an empty database with a built-in scenario.
#include "app/mainapp.h"
#include "bazatestdatabase.h"
#include "core/job.h"
#include "core/object.h"
#include "db/baza.h"
#include "db/placeholderform.h"
#include "installer/corvaleninstaller.h"
#include "trade/users/prijava.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>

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

// Picks `name` on the scenario page, as a click on its row does.
bool pickScenario(CorvalenInstaller &wizard, const QString &name)
{
    auto *list = wizard.findChild<QTreeWidget *>("scenarios");
    list->setCurrentItem(list->findItems(name, Qt::MatchExactly).value(0));
    return list->currentItem() && list->currentItem()->text(0) == name;
}

// Answers every dialog: the placeholder form as it stands; a message box's text is noted.
std::function<int(QDialog *)> noteMessages(QStringList *messages)
{
    return [messages](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            *messages << box->text();
        return int(QDialog::Accepted);
    };
}

// Runs the test's broken scenario through the wizard, up to the click on Finish.
bool installBroken(CorvalenInstaller &wizard)
{
    wizard.show();
    if (!pickScenario(wizard, QStringLiteral("broken")))
        return false;
    typePasswords(wizard, QStringLiteral("tajna"), QStringLiteral("tajna"));
    wizard.button(QWizard::FinishButton)->click();
    return true;
}

int s_installerOffered = 0;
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

    // Each shipped scenario says in one line what it sets up, the same for both drivers,
    // and the scenario page shows that line beside the name.
    void everyScenarioShowsItsDescription_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::newRow("SQLite") << "QSQLITE";
        QTest::newRow("MariaDB") << "QMYSQL";
    }
    void everyScenarioShowsItsDescription()
    {
        QFETCH(QString, driver);
        Baza::dbType = driver;
        const QStringList names = CorvalenInstaller::builtInScenarios();
        QVERIFY(names.contains("kelvora"));
        CorvalenInstaller wizard;
        auto *list = wizard.findChild<QTreeWidget *>("scenarios");
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("kelvora"));
        QCOMPARE(list->topLevelItemCount(), names.size());
        for (const QString &name : names) {
            if (name == QLatin1String("broken"))
                continue; // this test's own, not shipped
            const QString description = CorvalenInstaller::scenarioDescription(name);
            QVERIFY2(description.size() > 20 && !description.contains('\n'), qPrintable(name + ": " + description));
            QTreeWidgetItem *row = list->findItems(name, Qt::MatchExactly).value(0);
            QVERIFY2(row, qPrintable(name));
            QCOMPARE(row->text(1), description);
            const QString other = driver == QLatin1String("QSQLITE") ? "QMYSQL" : "QSQLITE";
            QFile twin(QStringLiteral(":/sql/sql/%1/%2.sql").arg(other, name));
            if (twin.open(QIODevice::ReadOnly))
                QCOMPARE(QString::fromUtf8(twin.readLine()).trimmed(), QStringLiteral("-- Opis: ") + description);
        }
    }

    // A serial port question lists the machine's serial devices, adapters first, and
    // proposes the scenario's default (the printer on COM1, the reader on COM2); the operator
    // may still pick a device or type another name. A device two questions name is proposed
    // for the first only, and a port that is no serial one stays a plain field.
    void aSerialPortQuestionListsTheDevices()
    {
        QTemporaryDir dev;
        for (const char *name : {"ttyS10", "ttyS2", "ttyACM1", "ttyUSB0", "lp0", "tty"}) {
            QFile f(dev.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QStringList expected { dev.filePath("ttyUSB0"), dev.filePath("ttyACM1"), dev.filePath("ttyS2"),
                                     dev.filePath("ttyS10") };
        QCOMPARE(PlaceholderForm::serialDevices(dev.path()), expected);

        QTemporaryDir empty;
        for (const QString &folder : {dev.path(), empty.path()}) {
            const bool devices = folder == dev.path();
            PlaceholderForm::setDeviceFolder(folder);
            PlaceholderForm form;
            form.addRow(QStringLiteral("Port fiskalnog stampaca"), QStringLiteral("COM1"));
            form.addRow(QStringLiteral("Port barkod citaca"), QStringLiteral("COM2"));
            form.addRow(QStringLiteral("Port displeja"), QStringLiteral("COM1"));
            form.addRow(QStringLiteral("Port stampaca racuna"), QStringLiteral("/dev/usb/lp0"));
            form.addRow(QStringLiteral("TCP port"), QStringLiteral("2701"));
            form.finish();
            PlaceholderForm::setDeviceFolder(QStringLiteral("/dev"));
            auto offered = [&form](const QString &label) {
                auto *list = qobject_cast<QComboBox *>(form.edit(label)->parentWidget());
                QStringList items;
                for (int i = 0; list && i < list->count(); ++i)
                    items << list->itemText(i);
                return items;
            };
            auto *list = qobject_cast<QComboBox *>(form.edit("Port fiskalnog stampaca")->parentWidget());
            QVERIFY(list);
            QVERIFY(list->isEditable());
            QCOMPARE(offered("Port fiskalnog stampaca"), QStringList { "COM1" } + (devices ? expected : QStringList()));
            QCOMPARE(form.value("Port fiskalnog stampaca"), QStringLiteral("COM1"));
            QCOMPARE(form.value("Port barkod citaca"), QStringLiteral("COM2"));
            QCOMPARE(form.value("Port displeja"), devices ? expected.first() : QString());
            list->setCurrentIndex(list->count() - 1);
            QCOMPARE(form.value("Port fiskalnog stampaca"), devices ? expected.last() : QStringLiteral("COM1"));
            form.edit("Port fiskalnog stampaca")->setText(QStringLiteral("/dev/ttyX9"));
            QCOMPARE(form.value("Port fiskalnog stampaca"), QStringLiteral("/dev/ttyX9"));
            QVERIFY(!qobject_cast<QComboBox *>(form.edit("Port stampaca racuna")->parentWidget()));
            QCOMPARE(form.value("Port stampaca racuna"), QStringLiteral("/dev/usb/lp0"));
            QCOMPARE(form.value("TCP port"), QStringLiteral("2701"));
        }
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
        QStringList messages;
        Baza::setDialogRunner(noteMessages(&messages));

        CorvalenInstaller wizard;
        QVERIFY(installBroken(wizard));
        QVERIFY(wizard.isVisible());
        for (const char *table : {"object", "object_property", "object_connection", "user"})
            QVERIFY2(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt() == 0, table);
        // The operator reads which statement failed and what the database said, in words.
        QCOMPARE(messages.size(), 1);
        const QStringList lines = messages.first().split('\n');
        QVERIFY2(lines.contains(QStringLiteral("INSERT INTO `no_such_table` (`id`) VALUES (1)")), qPrintable(messages.first()));
        QVERIFY2(lines.last().startsWith(QStringLiteral("Greška baze: ")) && lines.last().contains("no_such_table"),
                 qPrintable(messages.first()));
        QVERIFY2(!messages.first().contains(QStringLiteral("\"\"")) && !messages.first().contains("Error executing"),
                 qPrintable(messages.first()));

        wizard.back();
        QVERIFY(pickScenario(wizard, QStringLiteral("kelvora")));
        wizard.button(QWizard::NextButton)->click();
        wizard.button(QWizard::FinishButton)->click();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(scalar("SELECT COUNT(*) FROM user").toInt(), 2);
        QCOMPARE(scalar("SELECT class FROM object WHERE path = '/tables'").toString(), QStringLiteral("TableAdministrationMenu"));
        Baza::instance()->closeThreadConnection();
    }

    // After a scenario failed, the next start of the program finds no configuration and
    // offers the installer again.
    void aFailedScenarioIsOfferedAgainAtTheNextStart()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase::pointAt(db);
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Accepted); });
        {
            CorvalenInstaller wizard;
            QVERIFY(installBroken(wizard));
            QVERIFY(wizard.isVisible());
            wizard.reject();
        }
        MainApp::setInstallerRunner([] { return ++s_installerOffered, false; });
        Object::objectMap.clear();
        MainApp::one = nullptr;
        {
            MainApp app(nullptr);
            app.init();
            QCOMPARE(s_installerOffered, 1);
            QVERIFY(app.property("error").toString().startsWith(QStringLiteral("Greska instalacije")));
        }
        MainApp::one = nullptr;
        Object::objectMap.clear();
        MainApp::setInstallerRunner(nullptr);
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
