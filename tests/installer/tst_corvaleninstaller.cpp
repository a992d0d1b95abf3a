// The first-run wizard seeds an empty database with a built-in scenario.
#include "bazatestdatabase.h"
#include "core/job.h"
#include "db/baza.h"
#include "installer/corvaleninstaller.h"

#include <QAbstractButton>
#include <QDialog>
#include <QListWidget>
#include <QSqlQuery>

namespace {
QVariant scalar(const QString &sql)
{
    QSqlQuery q(Baza::instance()->threadConnection());
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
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
        wizard.button(QWizard::FinishButton)->click();
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        QCOMPARE(wizard.scenario(), QStringLiteral("kelvora"));
        QCOMPARE(forms, QStringList { "Konfiguracija aplikacije" });
        QCOMPARE(scalar("SELECT class FROM object WHERE path = '/log'").toString(), QStringLiteral("MessageHandler"));
        QCOMPARE(scalar("SELECT name FROM subject WHERE id = 1").toString(), QStringLiteral("Kafe D'Or"));
        Baza::instance()->closeThreadConnection();
    }

    void aRejectedFormLeavesTheWizardOpen()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase::pointAt(db);
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        CorvalenInstaller wizard;
        wizard.show();
        wizard.button(QWizard::FinishButton)->click();
        QVERIFY(wizard.isVisible());
        QCOMPARE(scalar("SELECT COUNT(*) FROM object").toInt(), 0);
        wizard.reject();
        Baza::instance()->closeThreadConnection();
    }
};

QTEST_MAIN(TestCorvalenInstaller)
#include "tst_corvaleninstaller.moc"
