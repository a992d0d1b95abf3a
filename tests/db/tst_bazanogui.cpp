// Without widgets ("--no-gui") nothing that needs a dialog may try to show one.
#include "bazafixture.h"
#include "db/baza.h"
#include "logcapture.h"
#include "testdatabase.h"

#include <QFile>

// Checks that root login, a script holding an {{Ime}} placeholder and a database drop each return
// false here, leaving the SQLite file in place.
class TestBazaNoGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(BazaFixture::useSchema(QStringLiteral("good")));
    }

    void dialogsAreRefusedWithoutWidgets()
    {
        // The fixture is set to accept dialogs, so a false result below cannot be put down to a
        // cancelled one.
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        baza.answer = [](QDialog *) { return int(QDialog::Accepted); };
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(Baza::instance()->threadConnection().isOpen());

        // For the script, no table t may remain, although its CREATE TABLE comes before the
        // placeholder.
        QVERIFY(!Baza::instance()->dbConnectRoot());
        QVERIFY(log.contains(QtCriticalMsg, "Prijava root korisnika trazi dijalog"));
        QVERIFY(!Baza::instance()->dbExec(QStringLiteral("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('{{Ime}}')")));
        QVERIFY(!Baza::instance()->threadConnection().tables().contains(QStringLiteral("t")));
        QVERIFY(!Baza::instance()->dbDrop());
        QVERIFY(QFile::exists(database.name()));
        QVERIFY(baza.dialogs.isEmpty());
    }
};

// Runs under QCoreApplication, not QApplication, which widgets need.
QTEST_GUILESS_MAIN(TestBazaNoGui)
#include "tst_bazanogui.moc"
