// Faults the program sells on with, said at the start as a shop sees it: the built program,
// started with its screens (offscreen) on the minimal installation ("kelvora": the log, the
// updater and the main window) as the installer leaves it, shows the start-up message over
// a log folder it cannot write and over a database a newer program has migrated, and goes
// on running.
#include "net/updater.h"
#include "scenarioinstall.h"
#include "tempworkdir.h"
#include "testdatabase.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {
const QString kProgram = QStringLiteral(KELVORA_BINARY);

QProcessEnvironment offscreen(const TempWorkDir &dir)
{
    QProcessEnvironment env = ScenarioInstall::programEnvironment();
    // The till's own settings stay in the test's folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    return env;
}
} // namespace

class TestStartupNotices : public QObject
{
    Q_OBJECT

private slots:
    void theStartSaysWhatTheShopMustMend_data()
    {
        QTest::addColumn<bool>("logFolderBlocked");
        QTest::addColumn<bool>("newerDatabase");
        QTest::addColumn<QString>("words");
        QTest::newRow("a log folder it cannot write") << true << false << "Dnevnik programa se ne moze pisati (";
        QTest::newRow("a database from a newer program")
            << false << true << "Baza je novija od programa (verzija 20990101000000): a";
    }
    void theStartSaysWhatTheShopMustMend()
    {
        QFETCH(bool, logFolderBlocked);
        QFETCH(bool, newerDatabase);
        QFETCH(QString, words);
        KELVORA_TEST_DATABASE(database, TestDatabase::SQLite);
        TempWorkDir dir;
        // Installed as a shop installs it: the wizard on a fresh database, every question at
        // the scenario's default.
        QVERIFY(ScenarioInstall::prepareDatabase(database));
        QString error;
        QVERIFY2(ScenarioInstall::install(
                     QStringLiteral("kelvora"), QStringLiteral("Sef-2026"),
                     [](const QString &, const QString &offered) { return offered; }, nullptr, &error),
                 qPrintable(error));
        // A newer program has been here: its version is recorded as the updater records one.
        if (newerDatabase) {
            Updater newer;
            newer.setDbVersion(QStringLiteral("20990101000000"));
            QVERIFY(newer.isApplied(QStringLiteral("20990101000000")));
        }
        if (logFolderBlocked) {
            // A file where the folder should be: no folder can be made and no file opened in
            // it, whoever the program runs as.
            QFile blocker(dir.path() + QStringLiteral("/log"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProcessEnvironment(offscreen(dir));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(kProgram, ScenarioInstall::programArguments(database));
        QVERIFY(program.waitForStarted(10000));
        QString printed;
        QString shown;
        QElapsedTimer timer;
        timer.start();
        while (shown.isEmpty() && program.state() == QProcess::Running && timer.elapsed() < 60000) {
            program.waitForReadyRead(200);
            printed += QString::fromLatin1(program.readAll());
            for (const QString &line : printed.split(QLatin1Char('\n')))
                if (line.contains(QLatin1String("Poruka pri pokretanju:")))
                    shown = line;
        }
        const bool running = program.state() == QProcess::Running;
        program.terminate();
        if (!program.waitForFinished(15000))
            program.kill();
        QVERIFY2(shown.contains(words), qPrintable(printed.right(3000)));
        // Shown, and the program sells on.
        QVERIFY(running);
    }
};

QTEST_MAIN(TestStartupNotices)
#include "tst_startupnotices.moc"
